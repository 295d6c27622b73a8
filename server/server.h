// The test server: plays the labyrinth game with one external robot program over one TCP
// connection on the loopback interface, for one game or many, with a move limit, an optional
// processor-time limit of the client, per-game logs and statistics.
//
// Layers: the connection and line transport (transport.cpp), the game protocol (games.cpp) and
// the entry routine with its command line (servermain.h).  Single-threaded; all socket calls
// block.
#ifndef TAVRIK_SERVER_SERVER_H
#define TAVRIK_SERVER_SERVER_H

#include <cstdio>
#include <memory>
#include <string>

#include "game/tavrik.h"
#include "platform/file.h"

// Thrown by value when a send or a receive call fails, after the failure has been reported on
// standard error.
class TMyException {};

// A copy of "s" without its leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string Trim(const std::string& s);

// The log file name of game "g" (0 for the first): "tmpl" with its first "%d" replaced by g in
// decimal, or "tmpl" itself when it holds none.  Nothing else in "tmpl" is interpreted.
std::string LogFileName(const std::string& tmpl, int g);

// The longest line a client may send, line feed not counted.  A longer line is abandoned.
constexpr size_t MaxLineLength = 65536;

// What ReadLine gives when the client has closed the connection, and when it sent a line longer
// than MaxLineLength.  Neither holds a line feed or begins with a protocol keyword, so the next
// check of the protocol rejects it.
constexpr char ClosedLineText[] = "(povezava je prekinjena)";
constexpr char LongLineText[] = "(vrstica je predolga)";

// One server run: the settings of the command line, the connection, and the games.
//
// Operations give 0 for success and 1 after a failure whose message they have printed; Send and
// Receive throw TMyException instead.
class TServer {
 public:
  TServer() = default;
  // Closes the client socket, then the listening socket.  The client process is neither waited
  // for nor ended; it is only collected when it has already ended.
  ~TServer();
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  // -- Connection and line transport

  // Listens on 127.0.0.1:port (its low 16 bits) and accepts one client.  Reports "Poslusam na
  // portu" and the peer on "out".  0, or 1 after a failure (printed on standard error).
  int AcceptClient();
  // Takes an already connected socket as the client connection, as AcceptClient would leave it;
  // for tests.  Owns "fd" from now on.
  void UseConnectedSocket(int fd);

  // Echoes the text trimmed (">> ") when echo is on, then sends it.  The text carries its own
  // terminator.
  void Send(const char* text);
  void Send(const std::string& text) { Send(text.c_str()); }
  // Sends every byte of "text" up to its NUL; throws TMyException when a send call fails.
  void SendRaw(const char* text);

  // The next line from the client, line feed (and any carriage return before it) included, or
  // ClosedLineText / LongLineText.  Receives at most 128 bytes per call; bytes after the line
  // stay in inBuf for the next call.  Once a line was too long, every later call gives
  // LongLineText without reading.  Throws TMyException when a receive call fails.
  std::string ReadLine();
  // ReadLine, echoed trimmed ("<< ") when echo is on.
  std::string Receive();

  // The error number saved at the last failing socket call; 0 when none failed.
  int LastSocketError() const { return sockError; }

  // -- Game protocol

  // Accepts the client (unless one was handed over with UseConnectedSocket), greets it, takes
  // its login and plays "nGames" games (no limit when negative) on copies of "lab", then says
  // farewell.  0 after the farewell; 1 after a
  // connection failure or a protocol error (nothing more is sent then).
  // REQUIRES: lab has a start.
  int Run(const TBoard& lab, int nGames);
  // Plays one game on "board": wake-up, ready, views and moves, verdict, statistics.  0 when the
  // game ended with a verdict; 1 after a protocol error.  REQUIRES: board is set.
  int PlayGame();
  // Prints the current game's labyrinth with the robot's arrow; "f" null means standard output.
  // REQUIRES: a game in progress.
  void DrawState(FILE* f) const;

  // -- Settings (the command line fills them) and state, in this order

  platform::TFile out{stdout};     // the server's reports and the traffic echo
  platform::TFile log;             // the current game's log, or none
  platform::TFd sockListen;        // listening socket
  platform::TFd sockClient;        // the connected client
  std::unique_ptr<TBoard> board;   // the current game's copy of the labyrinth
  std::unique_ptr<TGame> game;     // the current game
  bool echo = false;               // echo all traffic on "out"
  bool slike = false;              // draw the labyrinth after every move
  std::string fnLog;               // log file name template; "" for no logs
  int hClient = -1;                // process id of the spawned client; -1 when none
  int maxPotez = 1000;             // most moves per game
  int maxCpu = -1;                 // most CPU seconds of the client per game; < 1: no limit
  int port = -1;                   // TCP port
  TGameStats totalStats;           // counters summed over the finished games
  int nWon = 0, nTooManyMoves = 0, nErrors = 0;  // game outcomes so far
  std::string inBuf;               // bytes received after the last line handed out

 private:
  void OpenGameLog(int g, const std::string& playerName);
  void CloseGameLog();
  // printf to the game log, then flush; a failure is reported once per log file.
  void LogPrintf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void CheckLog();
  void WriteLogStats(bool won, const std::string& err, double cpu);
  void PrintStatistics(double cpu) const;

  std::string fnCurrentLog;  // the name of the open log, for its failure report
  bool logFailed = false;    // a write to the open log has failed and was reported
  bool inTooLong = false;    // a line was too long; the connection is read no more
  int sockError = 0;         // errno of the last failing socket call
};

#endif  // TAVRIK_SERVER_SERVER_H
