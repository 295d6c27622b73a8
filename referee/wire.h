// The robot's end of a connection, as the referee speaks over it: sending the server's lines and
// reading the robot's.  The test server's connection is one (with its echo, and its placeholder
// lines for a connection that closed); TRobotSocket is the plain one.
#ifndef TAVRIK_REFEREE_WIRE_H
#define TAVRIK_REFEREE_WIRE_H

#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/line_reader.h"

class IRobotWire {
 public:
  virtual ~IRobotWire() = default;
  // Sends every byte of "text".  False when that failed: the robot can no longer be reached.  A
  // wire may throw instead; the exception then leaves the referee to its caller.
  virtual bool Send(std::string_view text) = 0;
  // The reader of the robot's lines.
  virtual platform::TLineReader& Lines() = 0;
  // Told of every line taken from Lines(), as it came (line end included): the answers, the late
  // answers that are dropped, and the text given by InPlaceOf.
  virtual void Received(const std::string& /*line*/) {}
  // A read ended without a line, with "status" (closed, tooLong or error): the text to judge in
  // its place as the robot's line, or nothing, so that the game ends as the robot's crash (closed,
  // error) or breach of the protocol (tooLong).  A wire may throw instead.
  virtual std::optional<std::string> InPlaceOf(platform::TLineStatus /*status*/) {
    return std::nullopt;
  }
};

// A wire over one connected socket, which it owns, with lines of at most MaxLineLength bytes.
class TRobotSocket : public IRobotWire {
 public:
  // "fd" may be -1 until Reset gives the connection.
  explicit TRobotSocket(int fd = -1);
  TRobotSocket(const TRobotSocket&) = delete;
  TRobotSocket& operator=(const TRobotSocket&) = delete;

  // Takes "fd" as the connection (closing the one before), with nothing buffered.
  void Reset(int fd);
  bool Connected() const { return fd.Valid(); }

  bool Send(std::string_view text) override;
  platform::TLineReader& Lines() override { return reader; }

 private:
  platform::TFd fd;              // the connection
  platform::TLineReader reader;  // its lines
};

#endif  // TAVRIK_REFEREE_WIRE_H
