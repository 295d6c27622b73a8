// The test server: plays the labyrinth game with one external robot program over one TCP
// connection on the loopback interface, for one game or many, with a move limit, an optional
// processor-time limit of the client, per-game logs and statistics.
//
// Layers: the connection and line transport (server/connection.h), the run of its games with
// their logs and the console (this file), and the entry routine with its command line
// (server/servermain.h).  The conversation with the robot is the referee's
// (referee/referee.h), its messages those of protocol/protocol.h.  Single-threaded; all socket
// calls block.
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
#include "platform/output_file.h"
#include "referee/notes.h"
#include "referee/referee.h"
#include "referee/seat.h"
#include "server/connection.h"

// The settings of one run, as the command line gives them.
struct TServerSettings {
  int port = -1;         // TCP port
  bool echo = false;     // echo all traffic on the server's report stream
  bool slike = false;    // draw the labyrinth after every move
  std::string fnLog;     // log file name template; "" for no logs
  std::string fnNotes;   // the robot's notes' file name template (as fnLog); "" for none
  int maxPotez = 1000;   // most moves per game
  int maxCpu = -1;       // most CPU seconds of the client per game; 0 or less: no limit
  int moveMs = -1;       // -maxMs: most milliseconds from a view to its move; 0 or less: no limit
  int firstMoveMs = -1;  // -firstMs: most milliseconds from a wake-up to the game's first move;
                         // 0 or less: as moveMs
  int maxMem = 0;        // address-space limit of the spawned client in MiB; 0 or less: none
  int peerUid = -1;      // accept only a client of this user id; < 0: any
  bool timing = false;   // report the moves' wall-clock times
};

// The log file name of game "g" (0 for the first): "tmpl" with its first "%d" replaced by g in
// decimal, or "tmpl" itself when it holds none.  Nothing else in "tmpl" is interpreted.
std::string LogFileName(const std::string& tmpl, int g);

// Prints the game's labyrinth with the robot's arrow, four spaces before every row; "f" null
// means standard output.
void DrawState(const TGame& game, FILE* f);

// One server run: the connection, then the games one after another on it, each refereed by the
// referee (referee/referee.h), which the server watches for its console and its statistics.
class TServer : private IMatchObserver {
 public:
  // "out" receives the connection's reports and the echo; it is not owned.  "client" is the
  // robot program that the server started (not owned; null when none): only it may connect, and
  // its processor time is judged and reported.
  explicit TServer(const TServerSettings& settings, FILE* out = stdout,
                   const IRobotProgram* client = nullptr);

  // Keeps the spawned client's notes (its standard error, read from "notes", which is not owned)
  // in a file per game named by settings.fnNotes.  REQUIRES: called before Run.
  void KeepNotes(TRobotNotes& notes);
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

  // Accepts the client on "fd", a listening socket in the client's box (platform/box.h), which
  // only the box's processes can reach: any of them is admitted.  Owns "fd".
  void UseBoxListener(int fd) { conn.UseBoxListener(fd); }
  // Takes an already connected socket as the client, instead of accepting one.  Owns "fd".
  void UseConnectedSocket(int fd) { conn.UseConnectedSocket(fd); }
  // The error number saved at the last failing socket call; 0 when none failed.
  int LastSocketError() const { return conn.LastSocketError(); }
  // The bytes received from the client after the last line it was given.
  std::string_view PendingInput() const { return conn.PendingInput(); }

 private:
  // Plays one game on a fresh copy of "lab" through the referee.  0 when the game ended with a
  // verdict; 1 after a protocol error, which is reported.
  int PlayGame(const TBoard& lab, int g, const std::string& playerName);
  // Which connections are the client's: with a spawned client only its own, and with -peerUid
  // only that user's.
  TPeerRule PeerRule() const;
  // Reports the robot's breach of the protocol on standard error; gives 1.
  int ReportBreach() const;
  // The move trace (and the picture) after every legal move.
  void OnApplied(const TMatch& match, TMove_ move, bool legal) override;
  // The verdict to the client, then the statistics.
  void OnVerdict(const TMatch& match, const TVerdict& verdict) override;
  // Opens game g's log, when logs are asked for; without one the game is played without a log.
  void OpenGameLog(int g);
  // Closes it; a failure is reported unless the log reported one already.
  void CloseGameLog();
  void ReportLogFailure(int error) const;
  // Game g's notes file, under its name from the start (each note flushed as it comes), then
  // its end.
  void OpenNotes(int g);
  void CommitNotes();
  void PrintStatistics(const TGameStats& game) const;

  const TServerSettings settings;                // the command line's settings
  const IRobotProgram* const client;             // the spawned client program, or null
  TConnection conn;                              // the client connection
  TReferee referee;                              // the conversation over conn
  platform::TFile log;                           // the current game's log file, or none
  std::unique_ptr<TGameLog> gameLog;             // writes the current game's log, or null
  std::string trace;                             // room for the console line of a move
  TMoveTimings runTimes;                         // those of the finished games and the current one
  TGameStats totalStats;                         // counters summed over the finished games
  int nWon = 0, nTooManyMoves = 0, nErrors = 0;  // game outcomes so far
  std::string fnCurrentLog;                      // the name of the open log, for its failure report
  TRobotNotes* notes = nullptr;                  // the client's notes, when they are kept
  platform::TOutputFile notesFile;               // the current game's notes
};

#endif  // TAVRIK_SERVER_SERVER_H
