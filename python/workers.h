// A fixed set of threads that run a task over the indices 0 .. n - 1, call after call: the loop
// of a batch of games that an agent steps thousands of times per second.
#ifndef TAVRIK_PYTHON_WORKERS_H
#define TAVRIK_PYTHON_WORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Runs tasks over the indices 0 .. n - 1 on nThreads threads, the calling one included.
//
// The indices are cut into one contiguous block per thread, and each thread works through its own
// block from the front, so that an index (a game) runs on the same thread call after call and its
// memory stays in that core's cache.  A thread that is done with its own block takes what is left
// of the others from their back ends, one index at a time: a thread that the system schedules
// late, or takes away in the middle of a call, holds up no more than the one index it has begun.
// A call publishes its job with one store and wakes the threads that sleep with one notification;
// threads that were busy a moment ago are still looking and need none.  No lock is taken while
// the threads are busy, and the only shared counter is written once per thread and call.
class TWorkers {
 public:
  // REQUIRES: nThreads >= 1.
  explicit TWorkers(int nThreads);
  ~TWorkers();
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  int Threads() const { return nThreads; }

  // Calls ranges(lo, hi) on disjoint ranges that cover 0 .. n - 1 and returns when all have
  // returned.  When a call throws, the other ranges still run and the first exception is
  // rethrown here.  One Run at a time.  REQUIRES: n / Threads() < 65536.
  void Run(int n, const std::function<void(int lo, int hi)>& ranges);

  // Calls task(i) once for every i in 0 .. n - 1, as Run does; when a call throws, every other
  // index still runs and the first exception is rethrown here.
  template <class TTask>
  void ForEach(int n, TTask task) {
    Run(n, [&](int lo, int hi) {
      for (int i = lo; i < hi; ++i) try {
          task(i);
        } catch (...) {
          Fail(std::current_exception());
        }
    });
  }

 private:
  // A snapshot of the job of one call.
  struct TJob {
    uint32_t id = 0;  // the call's number, also in the high half of each cursor
    int n = 0;
    const std::function<void(int, int)>* task = nullptr;
  };
  // A block's cursor, alone on its cache line: the call's number in the high 32 bits, then the
  // offsets of the first index not yet taken and of the end of those not yet taken, 16 bits each.
  struct alignas(64) TCursor {
    std::atomic<uint64_t> v{0};
  };

  void Loop(int self);
  // The job of a call later than "seen", when one is published; false otherwise.
  bool NewJob(uint32_t seen, TJob& j) const;
  // Waits until a call later than "seen" is published or the pool stops; false when it stops.
  bool AwaitJob(uint32_t seen, TJob& j);
  // Takes indices of the job, from its own block first, until none is left.
  void Work(const TJob& j, int self);
  // Counts "ran" indices of the job as done.
  void Done(const TJob& j, int ran);
  // Runs the indices of block b that are still to take, from the front or from the back; adds
  // their number to "ran".  False when a later call has begun.
  bool WorkBlock(const TJob& j, int b, bool front, int& ran);
  void Fail(std::exception_ptr e);

  const int nThreads;
  // The job, written by the caller as a sequence lock: "seq" is odd while the fields change,
  // and even and twice the call's number when they hold.  The fields are atomics only so that a
  // worker may read them while a later call rewrites them; it then sees "seq" change and reads
  // again.
  std::atomic<uint64_t> seq{0};
  std::atomic<int> jobN{0};
  std::atomic<const std::function<void(int, int)>*> jobTask{nullptr};
  std::unique_ptr<TCursor[]> cursor;         // per block
  alignas(64) std::atomic<int> finished{0};  // indices of the current call that are done
  alignas(64) std::atomic<bool> quitting{false};

  // Only for sleeping and for failures.
  std::mutex mu;
  std::condition_variable wake;           // a worker: a call is published, or the pool stops
  std::condition_variable done;           // the caller: the call's last index is done
  std::atomic<int> sleeping{0};           // workers waiting on "wake"; changed under mu
  std::atomic<bool> callerAsleep{false};  // the caller waits on "done"; changed under mu
  std::exception_ptr failure;             // the first exception of the current call, under mu

  std::vector<std::thread> threads;  // last, so that they start when all else is ready
};

#endif  // TAVRIK_PYTHON_WORKERS_H
