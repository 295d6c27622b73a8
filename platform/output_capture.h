// What a program writes to its standard output and error, kept up to a cap and the rest counted
// and dropped, so that a program that floods its output fills neither a disk nor a terminal, and
// is never stopped by a full pipe either: the capture reads whatever comes.
//
// Each stream is a pipe whose write end the program gets (WriteEnd) and whose read end a thread
// of the capture drains into the stream's sink.  The streams share one budget of bytes; the
// caller may renew it (NewBudget, say at every game).  When bytes were dropped, a line
//   tavrik: output cut after N bytes; M more bytes dropped
// follows the kept ones in the first stream's sink, at NewBudget and at Finish.
//
// Usage:
//   TOutputCapture capture;
//   if (!capture.Start({logFd}, 1 << 20, why)) ...
//   program.Start(args, {.outputFd = capture.WriteEnd(0)}, ...);
//   capture.CloseWriteEnds();       // only the program holds them now
//   ... the game ...
//   program.End();
//   capture.Finish();
#ifndef TAVRIK_PLATFORM_OUTPUT_CAPTURE_H
#define TAVRIK_PLATFORM_OUTPUT_CAPTURE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"

namespace platform {

// The default budget of a robot's output per game: 1 MiB.
constexpr int64_t DefaultOutputCap = 1 << 20;

class TOutputCapture {
 public:
  TOutputCapture() = default;
  // Finishes, with no wait for the writers.
  ~TOutputCapture();
  TOutputCapture(const TOutputCapture&) = delete;
  TOutputCapture& operator=(const TOutputCapture&) = delete;

  // Makes one stream per sink (descriptors, not owned, which must outlive the capture) and
  // starts draining them; "cap" bytes may be kept until the budget is renewed (0 or less: none).
  // False, with "why" set, when the pipes or the thread cannot be made.
  // REQUIRES: not started.
  bool Start(const std::vector<int>& sinks, int64_t cap, std::string& why);

  // The write end of stream "i" for the program (close-on-exec here); -1 once closed.
  int WriteEnd(size_t i) const;
  // Closes this process's copies of the write ends, so that the streams end when the program's
  // copies are gone.  Call it once the program has started.
  void CloseWriteEnds();

  // Renews the budget: the note of what was dropped since the last one is written, and "cap"
  // bytes more may be kept.
  void NewBudget();

  // Waits up to "ms" for every writer to be gone (each stream closed) and drains what is left,
  // then stops the thread and writes the note of what was dropped.  Does nothing when not started
  // or finished already.
  void Finish(int ms = 1000);

  // The bytes kept and dropped under the current budget so far.
  int64_t Kept() const { return kept.load(); }
  int64_t Dropped() const { return dropped.load(); }

 private:
  void Drain();
  void Take(size_t stream, const char* data, size_t n);
  void WriteNote();

  struct TStream {
    TFd read, write;      // the pipe; the write end until closed
    int sink = -1;        // where the kept bytes go; not owned
    bool open = true;     // the read end has not seen its end yet
    bool failed = false;  // the sink refused a write: the rest of this stream is dropped
  };
  std::vector<TStream> streams;
  int64_t cap = 0;
  std::atomic<int64_t> kept{0}, dropped{0};
  std::mutex budget;  // guards the counts against NewBudget while the thread takes bytes
  TFd wake;           // an event that tells the thread to stop
  std::atomic<long> stopAtMs{-1};  // when the thread stops waiting for the writers; -1: never
  std::thread drainer;
};

}  // namespace platform

#endif  // TAVRIK_PLATFORM_OUTPUT_CAPTURE_H
