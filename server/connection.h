// The test server's connection to its one client: the listening socket on the loopback
// interface, the accepted client, and the line transport with the optional echo of the traffic.
// Single-threaded; every call blocks.
#ifndef TAVRIK_SERVER_CONNECTION_H
#define TAVRIK_SERVER_CONNECTION_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/peer.h"
#include "protocol/protocol.h"
#include "referee/seat.h"
#include "referee/wire.h"

// Thrown by value when a send or a receive call fails, after the failure has been reported on
// standard error.
class TMyException {};

// What ReadLine gives when the client has closed the connection, and when it sent a line longer
// than MaxLineLength.  Neither holds a line feed or begins with a protocol keyword, so the next
// check of the protocol rejects it.
constexpr char ClosedLineText[] = "(povezava je prekinjena)";
constexpr char LongLineText[] = "(vrstica je predolga)";

// Operations give 0 for success and 1 after a failure whose message they have printed on
// standard error; Send and Receive throw TMyException instead.  As the referee's wire to the
// robot, it echoes the traffic, gives the placeholder lines for a connection that closed or a
// line that was too long, and throws TMyException when a send or receive call fails.
class TConnection : public IRobotWire {
 public:
  // Reports and the echo go to "out", which is not owned and must outlive the connection.
  explicit TConnection(FILE* out = stdout);
  // Closes the client socket, then the listening socket.
  ~TConnection() override = default;
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // Listens on 127.0.0.1:port (its low 16 bits) and accepts one client.  Reports "Poslusam na
  // portu" with the full port value before it listens, then the peer, on "out".  A connection
  // that does not pass "rule" (referee/seat.h) is closed at once, unread, with one line on "out"
  // that names its process and user, and the next one is awaited.  With a program in "rule", the
  // wait ends as a failure once that program has ended, since nobody it admits can connect then. 0,
  // or 1 after a failure.
  int AcceptClient(int port, const TPeerRule& rule = TPeerRule());
  // Makes AcceptClient accept on "fd", a listening socket bound already inside the client's box,
  // where only the box's processes can connect: every connection passes.  Owns "fd".
  void UseBoxListener(int fd);
  // The client's program, whose end ends the wait for its connection (instead of the end of the
  // rule's process); not owned, may be null.
  void WatchProgram(const IRobotProgram* p) { program = p; }
  // Takes an already connected socket as the client connection, as AcceptClient would leave it.
  // Owns "fd" from now on.
  void UseConnectedSocket(int fd);
  bool Connected() const { return sockClient.Valid(); }

  // Shows the traffic on "out" from now on: ">> " before every message sent and "<< " before
  // every line received, each trimmed.
  void SetEcho(bool on) { echo = on; }

  // Echoes the text, then sends it.  The text carries its own terminator.  True (a failure
  // throws, see SendRaw).
  bool Send(std::string_view text) override;
  // The text up to its first NUL.
  void Send(const char* text) { Send(std::string_view(text)); }
  void Send(const std::string& text) { Send(text.c_str()); }
  // Sends every byte of "text"; throws TMyException when a send call fails.
  void SendRaw(std::string_view text);

  // The next line from the client, line feed (and any carriage return before it) included, or
  // ClosedLineText / LongLineText.  Receives at most 128 bytes per call; bytes after the line
  // stay buffered for the next call.  Once a line was too long, every later call gives
  // LongLineText without reading.  Throws TMyException when a receive call fails.
  std::string ReadLine();
  // ReadLine, echoed.
  std::string Receive();
  // The wire besides Send: the reader of the lines from the client; the echo of every line
  // taken; ClosedLineText and LongLineText in place of a closed connection and a line too long,
  // and TMyException, reported, for a failed receive call.
  platform::TLineReader& Lines() override { return reader; }
  void Received(const std::string& line) override { EchoReceived(line); }
  std::optional<std::string> InPlaceOf(platform::TLineStatus status) override;

  // The error number saved at the last failing socket call; 0 when none failed.
  int LastSocketError() const { return sockError; }
  // The bytes received after the last line handed out.
  std::string_view PendingInput() const { return reader.Pending(); }
  // The listening descriptor, -1 before AcceptClient; lets a test wake an accept that waits.
  int ListeningSocket() const { return sockListen.Get(); }

 private:
  // Shows a received line on "out" when the echo is on.
  void EchoReceived(const std::string& line);
  // Saves errno as the socket error and prints "message" on standard error; gives 1.
  int Fail(const char* message);
  // True when the accepted connection "fd" passes "rule"; otherwise it has been reported.
  bool Admit(int fd, const TPeerRule& rule, const std::string& peer, int peerPort);
  // Waits until a connection is there to accept: true then (or when the wait failed), false
  // when the rule's program has ended first.
  bool AwaitConnection(const TPeerRule& rule) const;

  FILE* out;                               // reports and echo, not owned
  bool boxListener = false;                // the listening socket is in the client's box
  const IRobotProgram* program = nullptr;  // the client's program, not owned; may be null
  bool echo = false;                       // show the traffic on "out"
  platform::TFd sockListen;                // listening socket
  platform::TFd sockClient;                // the connected client
  platform::TLineReader reader{-1, MaxLineLength, 128};  // lines from sockClient
  int sockError = 0;                                     // errno of the last failing socket call
};

#endif  // TAVRIK_SERVER_CONNECTION_H
