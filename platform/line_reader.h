// The bounded line reader that both ends of the game protocol read with, and the replay reads
// game logs with: lines split at line feeds out of a stream socket, a pipe or a file, with a
// bound on a line's length, a status for every way a read can end, and an optional time limit
// on the wait.
#ifndef TAVRIK_PLATFORM_LINE_READER_H
#define TAVRIK_PLATFORM_LINE_READER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How a read ended.
enum class TLineStatus {
  line,      // a whole line was read
  closed,    // the peer closed its side (the file ended) before a line feed; a partial line is
             // not handed out as a line (Unfinished() holds it)
  tooLong,   // more than maxLine bytes came before a line feed; the reader reads no more
  error,     // a receive call failed; errno says why
  timedOut,  // the time limit ran out first; the bytes of a partial line stay buffered
};

// Reads lines from one descriptor (a connected socket, a pipe, a file), which it does not own.  A
// line is every byte up to and including a line feed; what is received after it stays buffered for
// the next read, so lines that arrive together are handed out one by one without another receive
// call.  Every byte is data, NUL included.  The buffer never holds more than maxLine plus one
// receive.
class TLineReader {
 public:
  // "chunk" is the most bytes one receive call asks for (at least 1 is asked for).
  TLineReader(int fd, size_t maxLine, size_t chunk);
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // The next line, line feed included, into "line" (which is meaningful only with
  // TLineStatus::line).  A line of more than maxLine bytes before its line feed gives tooLong
  // however it arrives, and from then on every read gives tooLong without receiving.  With
  // timeoutMs >= 0 the read waits at most that many milliseconds in all for the bytes it needs;
  // negative means no limit.
  TLineStatus Read(std::string& line, int timeoutMs = -1);

  // Starts over on another descriptor (not owned), with nothing buffered.
  void Reset(int newFd);

  // The bytes received and not yet handed out.
  std::string_view Pending() const { return std::string_view(buf).substr(pos); }

  // After a read that gave TLineStatus::closed: the bytes after the last line feed that the
  // stream ended with (a file's last line without its line feed, at most maxLine bytes); empty
  // otherwise.
  const std::string& Unfinished() const { return unfinished; }

 private:
  // Hands out the line that ends at the line feed "lf" of buf.
  TLineStatus TakeLine(size_t lf, std::string& line);
  // Drops what is buffered and refuses every later read.
  TLineStatus GiveUp();
  // One receive call into buf; the status that ends the read, or TLineStatus::line to go on.
  TLineStatus Receive(int timeoutMs);

  int fd;           // the connection, not owned
  size_t maxLine;   // bound on the bytes of one line before its line feed
  size_t chunk;     // bound on one receive call
  std::string buf;  // received bytes; those from index pos on are not handed out yet
  size_t pos = 0;
  bool tooLong = false;    // a line was too long: nothing more is read
  std::string unfinished;  // what the stream ended with after its last line feed
};

}  // namespace platform

#endif  // TAVRIK_PLATFORM_LINE_READER_H
