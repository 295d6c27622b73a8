// Line transport of a robot program: lines in both directions over one connected stream socket.
#ifndef TAVRIK_CLIENT_LINE_CHANNEL_H
#define TAVRIK_CLIENT_LINE_CHANNEL_H

#include <cstddef>
#include <string>

// Reads lines that end with "\n" or "\r\n" and sends lines that end with "\n".  The descriptor
// is not owned.  Bytes after a line stay buffered for the next read, so lines that arrive
// together are handed out one by one.
class TLineChannel {
 public:
  enum class TStatus {
    ok,       // a whole line was read
    closed,   // the peer closed the connection (a partial last line is dropped)
    error,    // the receive call failed; errno says why
    tooLong,  // more than maxLine bytes without a line feed
  };

  // The longest line accepted; the largest view of a 100-row cone is about 100 KB.
  static constexpr size_t DefaultMaxLine = size_t(1) << 20;

  explicit TLineChannel(int fd, size_t maxLine = DefaultMaxLine) : fd(fd), maxLine(maxLine) {}
  TLineChannel(const TLineChannel&) = delete;
  TLineChannel& operator=(const TLineChannel&) = delete;

  // The next line, without its "\n" and without one "\r" before it.  A line of more than
  // maxLine bytes before its "\n" gives tooLong, however it arrives.  "line" is only meaningful
  // when the result is ok.
  TStatus ReadLine(std::string& line);

  // Sends "text" followed by "\n" in one piece.  False when a send call failed (errno says why;
  // a peer that has gone away gives EPIPE, never a signal).
  bool WriteLine(const std::string& text);

 private:
  int fd;              // the connected socket, not owned
  size_t maxLine;      // bound on the bytes of one line
  std::string buf;     // received bytes not yet handed out, from index "pos" on
  size_t pos = 0;      // start of the unread bytes in buf
  std::string outBuf;  // reused for the bytes of one outgoing line
};

#endif  // TAVRIK_CLIENT_LINE_CHANNEL_H
