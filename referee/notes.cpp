#include "referee/notes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Writes all of "n" bytes to "fd", as far as it takes them.
void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= size_t(w);
  }
}

}  // namespace

bool TRobotNotes::Open(std::string& why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::string("no pipe for the robot's notes: ") + std::strerror(errno);
    return false;
  }
  read.Reset(fds[0]);
  write.Reset(fds[1]);
  // The program's end of the pipe blocks as a terminal would; only ours does not.
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) & ~O_NONBLOCK);
  return true;
}

void TRobotNotes::NewGame(FILE* s, int64_t c, int cp) {
  sink = s;
  cap = c;
  copy = cp;
  kept = dropped = 0;
  pending.clear();
}

void TRobotNotes::Keep(int move, const char* line, size_t n) {
  if (n > 0 && line[n - 1] == '\r') --n;
  if (!sink) return;
  std::fprintf(sink, "%d ", move);
  std::fwrite(line, 1, n, sink);
  std::fputc('\n', sink);
  std::fflush(sink);
}

void TRobotNotes::Take(int move) {
  if (!read.Valid()) return;
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(read.Get(), buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // nothing more now, or the program's end has gone
    // The game's budget: what is over it is counted, not kept.
    const int64_t room = cap > kept ? cap - kept : 0;
    const size_t keep = size_t(std::min<int64_t>(room, got));
    kept += int64_t(keep);
    dropped += got - int64_t(keep);
    if (copy >= 0) WriteAll(copy, buf, keep);
    pending.append(buf, keep);
  }
  size_t start = 0;
  for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
    Keep(move, pending.data() + start, lf - start);
  pending.erase(0, start);
}

void TRobotNotes::EndGame(int move) {
  Take(move);
  if (!pending.empty()) Keep(move, pending.data(), pending.size());
  pending.clear();
  if (dropped > 0 && sink) {
    std::fprintf(sink, "%d tavrik: notes cut after %lld bytes; %lld more bytes dropped\n", move,
                 (long long)kept, (long long)dropped);
    std::fflush(sink);
  }
  dropped = 0;
}

IMatchObserver& TRobotNotes::Observer(std::function<int()> moveOf) {
  observer.moveOf = std::move(moveOf);
  return observer;
}
