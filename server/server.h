// The test server: plays the labyrinth game with one external robot program over one TCP
// connection on the loopback interface, for one game or many, with a move limit, an optional
// processor-time limit of the client, per-game logs and statistics.
//
// Layers: the connection and line transport (server/connection.h), the conversation with its
// games (this file), and the entry routine with its command line (server/servermain.h).  The
// messages themselves are those of protocol/protocol.h.  Single-threaded; all socket calls block.
#ifndef TAVRIK_SERVER_SERVER_H
#define TAVRIK_SERVER_SERVER_H

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/match.h"
#include "game/move_timings.h"
#include "game/tavrik.h"
#include "platform/file.h"
#include "protocol/answer_reader.h"
#include "protocol/protocol.h"
#include "server/connection.h"

// The settings of one run, as the command line gives them.
struct TServerSettings {
  int port = -1;        // TCP port
  bool echo = false;    // echo all traffic on the server's report stream
  bool slike = false;   // draw the labyrinth after every move
  std::string fnLog;    // log file name template; "" for no logs
  int hClient = -1;     // process id of the spawned client; -1 when none
  int maxPotez = 1000;  // most moves per game
  int maxCpu = -1;      // most CPU seconds of the client per game; < 1: no limit
  int maxMs = -1;       // most milliseconds from a view to its move; < 1: no limit
  int firstMs = -1;     // most milliseconds from a wake-up to the game's first move; < 1: as
                        // maxMs
  int maxMem = 0;       // address-space limit of the spawned client in MiB; < 1: none
  int peerUid = -1;     // accept only a client of this user id; < 0: any
  bool timing = false;  // report the moves' wall-clock times
};

// The log file name of game "g" (0 for the first): "tmpl" with its first "%d" replaced by g in
// decimal, or "tmpl" itself when it holds none.  Nothing else in "tmpl" is interpreted.
std::string LogFileName(const std::string& tmpl, int g);

// Prints the game's labyrinth with the robot's arrow, four spaces before every row; "f" null
// means standard output.
void DrawState(const TGame& game, FILE* f);

// One server run: the connection, then the games one after another on it.  Each game is a match
// (game/match.h) that the server watches for its console and its statistics.
class TServer : private IMatchObserver {
 public:
  // "out" receives the connection's reports and the echo; it is not owned.
  explicit TServer(const TServerSettings& settings, FILE* out = stdout);
  // Closes the connection.  The client process is neither waited for nor ended; it is only
  // collected when it has already ended.
  ~TServer() override;
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  // Accepts the client (unless one was handed over with UseConnectedSocket), greets it, takes
  // its login and plays "nGames" games (no limit when negative) on copies of "lab", then says
  // farewell.  0 after the farewell; 1 after a connection failure or a protocol error (nothing
  // more is sent then).  Throws TMyException when a send or receive call fails.
  // REQUIRES: lab has a start.
  int Run(const TBoard& lab, int nGames);

  // Takes an already connected socket as the client, instead of accepting one.  Owns "fd".
  void UseConnectedSocket(int fd) { conn.UseConnectedSocket(fd); }
  // The error number saved at the last failing socket call; 0 when none failed.
  int LastSocketError() const { return conn.LastSocketError(); }
  // The bytes received from the client after the last line it was given.
  std::string_view PendingInput() const { return conn.PendingInput(); }

 private:
  // Plays one game on "board": wake-up, ready, views and moves, verdict, statistics.  0 when the
  // game ended with a verdict; 1 after a protocol error.
  int PlayGame(const std::string& playerName);
  // Which connections are the client's: with a spawned client only its own, and with -peerUid
  // only that user's.
  TPeerRule PeerRule() const;
  // How waiting for the client's answer ended.
  enum class TAnswer {
    ok,           // it came in time and is well formed
    late,         // the time for it ran out
    cpuExceeded,  // the client used up its processor time meanwhile
    bad,          // a protocol error, reported
  };
  // Reads the answer to the request just sent into "line": ok when a line came, else why not.
  TAnswer AwaitLine(const TAnswerReader::TCheck& check, std::string& line);
  // Sends the wake-up and reads the client's ready line; "check" is polled while it is awaited.
  TAnswer ReceiveReady(const TAnswerReader::TCheck& check);
  // Sends the view and reads the client's move; "check" is polled while it is awaited.
  TAnswer ReceiveMove(TMove_& move, const TAnswerReader::TCheck& check);
  // The game's counters beyond the nine of the match: processor time, move times.
  std::vector<TExtraStat> ExtraStats() const;
  // The move trace (and the picture) after every legal move.
  void OnApplied(const TMatch& match, TMove_ move, bool legal) override;
  // The verdict to the client, then the statistics.
  void OnVerdict(const TMatch& match, const TVerdict& verdict) override;
  // Opens game g's log, when logs are asked for; without one the game is played without a log.
  void OpenGameLog(int g);
  // Closes it; a failure is reported unless the log reported one already.
  void CloseGameLog();
  void ReportLogFailure(int error) const;
  void PrintStatistics(const TGameStats& game) const;

  const TServerSettings settings;                // the command line's settings
  TConnection conn;                              // the client connection
  TAnswerReader answers;                         // the client's answers, within -maxMs and -firstMs
  platform::TFile log;                           // the current game's log file, or none
  std::unique_ptr<TGameLog> gameLog;             // writes the current game's log, or null
  std::unique_ptr<TBoard> board;                 // the current game's copy of the labyrinth
  std::unique_ptr<TGame> game;                   // the current game
  std::string word;                              // the last move word as the client wrote it
  TViewWriter views;                             // writes the view lines
  std::string trace;                             // room for the console line of a move
  double cpu = 0;                                // the client's CPU seconds in the current game
  TMoveTimings gameTimes;                        // the current game's move times, with -timing
  TMoveTimings runTimes;                         // those of the finished games and the current one
  TGameStats totalStats;                         // counters summed over the finished games
  int nWon = 0, nTooManyMoves = 0, nErrors = 0;  // game outcomes so far
  std::string fnCurrentLog;                      // the name of the open log, for its failure report
};

#endif  // TAVRIK_SERVER_SERVER_H
