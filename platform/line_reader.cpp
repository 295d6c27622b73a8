#include "platform/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/socket.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The milliseconds left until "deadline", rounded up, and never below 0.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

TLineReader::TLineReader(int fd, size_t maxLine, size_t chunk)
    : fd(fd), maxLine(maxLine), chunk(chunk > 0 ? chunk : 1) {}

void TLineReader::Reset(int newFd) {
  fd = newFd;
  buf.clear();
  unfinished.clear();
  pos = 0;
  tooLong = false;
}

TLineStatus TLineReader::Read(std::string& line, int timeoutMs) {
  if (tooLong) return TLineStatus::tooLong;
  // Without a limit the clock is not read at all: that is every read of a server without one.
  const Clock::time_point deadline =
      timeoutMs < 0 ? Clock::time_point() : Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t scanFrom = pos;
  for (;;) {
    const size_t lf = buf.find('\n', scanFrom);
    if (lf != std::string::npos) return TakeLine(lf, line);
    // Without its line feed the line is already too long: nothing that comes can save it.
    if (buf.size() - pos > maxLine) return GiveUp();
    // Keep only the unread tail, so that the buffer does not grow with the conversation.
    buf.erase(0, pos);
    pos = 0;
    scanFrom = buf.size();
    const TLineStatus s = Receive(timeoutMs < 0 ? -1 : MsLeft(deadline));
    if (s != TLineStatus::line) return s;
  }
}

TLineStatus TLineReader::TakeLine(size_t lf, std::string& line) {
  if (lf - pos > maxLine) return GiveUp();
  line.assign(buf, pos, lf + 1 - pos);
  pos = lf + 1;
  if (pos == buf.size()) {
    buf.clear();
    pos = 0;
  }
  return TLineStatus::line;
}

TLineStatus TLineReader::GiveUp() {
  buf.clear();
  buf.shrink_to_fit();
  pos = 0;
  tooLong = true;
  return TLineStatus::tooLong;
}

TLineStatus TLineReader::Receive(int timeoutMs) {
  if (timeoutMs >= 0) {
    const int r = WaitReadable(fd, timeoutMs);
    if (r == 0) return TLineStatus::timedOut;
    if (r < 0) {
      buf.clear();
      return TLineStatus::error;
    }
  }
  const size_t old = buf.size();
  buf.resize(old + chunk);
  // read() rather than recv(): the same for a socket, and it serves a pipe or a file too.
  ssize_t n;
  do {
    n = ::read(fd, &buf[old], chunk);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    // The partial line is no line; a file's unfinished last line is kept apart for who wants
    // it.  errno is left as the call set it.
    buf.resize(old);
    if (n == 0) unfinished.assign(buf, pos, std::string::npos);
    buf.clear();
    pos = 0;
    return n == 0 ? TLineStatus::closed : TLineStatus::error;
  }
  buf.resize(old + size_t(n));
  return TLineStatus::line;
}

}  // namespace platform
