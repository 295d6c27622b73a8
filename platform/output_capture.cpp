/*
 * Copies what arrives on a set of pipes into their sinks from one background thread, and counts
 * what the shared budget leaves no room for. Start builds the pipes, the wake event and the
 * thread; Drain polls the read ends and passes each chunk to Take, which splits it into a kept and
 * a dropped part. Finish sets a deadline, wakes and joins the thread, and only then writes the
 * last note and frees the streams.
 */
#include "platform/output_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr size_t ChunkBytes = 64 * 1024;

// Monotonic, so that setting the system's clock does not move the deadline Finish computes.
long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Writes all of "data" to "fd"; false when a write failed.
bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

TOutputCapture::~TOutputCapture() { Finish(0); }

bool TOutputCapture::Start(const std::vector<int>& sinks, int64_t budgetBytes, std::string& why) {
  cap = std::max<int64_t>(0, budgetBytes);
  streams.resize(sinks.size());
  for (size_t i = 0; i < sinks.size(); ++i) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      why = std::string("making the output's pipe: ") + std::strerror(errno);
      streams.clear();
      return false;
    }
    streams[i].read.Reset(fds[0]);
    streams[i].write.Reset(fds[1]);
    streams[i].sink = sinks[i];
  }
  wake.Reset(eventfd(0, EFD_CLOEXEC));
  if (!wake.Valid()) {
    why = std::string("making the output's event: ") + std::strerror(errno);
    streams.clear();
    return false;
  }
  try {
    // Started last: the thread walks "streams" without a lock, so the vector must have its final
    // size by now and keep it until the join.
    drainer = std::thread([this] { Drain(); });
  } catch (const std::system_error& e) {
    why = std::string("starting the output's reader: ") + e.what();
    streams.clear();
    return false;
  }
  return true;
}

int TOutputCapture::WriteEnd(size_t i) const {
  return i < streams.size() ? streams[i].write.Get() : -1;
}

void TOutputCapture::CloseWriteEnds() {
  for (TStream& s : streams) s.write.Reset();
}

void TOutputCapture::Take(size_t stream, const char* data, size_t n) {
  TStream& s = streams[stream];
  std::lock_guard<std::mutex> lock(budget);
  // With cap 100, 90 kept and a chunk of 30, room is 10: 10 bytes go to the sink and 20 count as
  // dropped.
  const size_t room = size_t(std::max<int64_t>(0, cap - kept.load()));
  const size_t keep = s.failed ? 0 : std::min(room, n);
  if (keep > 0 && !WriteAll(s.sink, data, keep)) s.failed = true;
  kept += int64_t(keep);
  dropped += int64_t(n - keep);
}

void TOutputCapture::Drain() {
  std::vector<char> buf(ChunkBytes);
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < streams.size(); ++i)
      if (streams[i].open) {
        fds.push_back({streams[i].read.Get(), POLLIN, 0});
        which.push_back(i);
      }
    if (fds.empty()) return;
    // Once asked to stop, the writers have until stopAtMs to close their ends.
    const long stop = stopAtMs.load();
    // Pushed last, so that fds[k] still matches which[k]. The event is never read and stays
    // readable, so polling it after the stop would end every wait at once.
    if (stop < 0) fds.push_back({wake.Get(), POLLIN, 0});
    const int timeout = stop < 0 ? -1 : int(std::max(0L, stop - NowMs()));
    const int ready = poll(fds.data(), nfds_t(fds.size()), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    for (size_t k = 0; k < which.size(); ++k) {
      // A hang-up may leave bytes in the pipe, so the stream is closed only when read() returns no
      // more.
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[k].fd, buf.data(), buf.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        streams[which[k]].open = false;
        continue;
      }
      Take(which[k], buf.data(), size_t(n));
    }
    // A writer that never pauses keeps poll() from timing out; this check ends the loop anyway.
    if (stop >= 0 && NowMs() >= stop) return;
  }
}

void TOutputCapture::WriteNote() {
  if (dropped.load() == 0 || streams.empty() || streams[0].failed) return;
  const std::string note = "\ntavrik: output cut after " + std::to_string(kept.load()) +
                           " bytes; " + std::to_string(dropped.load()) + " more bytes dropped\n";
  WriteAll(streams[0].sink, note.data(), note.size());
}

void TOutputCapture::NewBudget() {
  // Held across note and reset, so that no chunk is counted between them and lost.
  std::lock_guard<std::mutex> lock(budget);
  WriteNote();
  kept = 0;
  dropped = 0;
}

void TOutputCapture::Finish(int ms) {
  if (!drainer.joinable()) return;
  CloseWriteEnds();
  // Set before the event is written, so that the woken thread finds the deadline on its next pass.
  stopAtMs = NowMs() + std::max(0, ms);
  const uint64_t one = 1;
  (void)!write(wake.Get(), &one, sizeof one);
  drainer.join();
  std::lock_guard<std::mutex> lock(budget);
  WriteNote();
  streams.clear();
}

}  // namespace platform
