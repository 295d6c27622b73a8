// The worker threads of a run: they work through one list of tasks after another (the
// labyrinths to make, the games to play, the pages to write), each task taken by the next free
// thread, while the calling thread waits and shows the progress.
#ifndef TAVRIK_ARENA_WORKERS_H
#define TAVRIK_ARENA_WORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace arena {

class TWorkers {
 public:
  // At most "limit" threads, started when a list first needs them.
  explicit TWorkers(size_t limit);
  // Ends the threads.  REQUIRES: no list is being worked on.
  ~TWorkers();
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  // Calls task(i) once for every i in [0, n) on the threads and returns when every call has
  // returned; once a call returns false, no further one begins.  Calls "tick" on this thread
  // about every 100 ms while it waits.  The task catches what it throws.
  void Run(
      size_t n, const std::function<bool(size_t)>& task, const std::function<void()>& tick = [] {});

 private:
  // Works on each list handed out after list number "done" (the last one before it started).
  void Loop(uint64_t done);

  const size_t limit;
  std::vector<std::thread> threads;
  std::atomic<size_t> next{0};    // the next task of the list to hand out
  std::atomic<bool> stop{false};  // a task failed: hand out no more
  std::mutex mutex;               // guards what follows
  std::condition_variable wake;   // a new list, or the end
  std::condition_variable idle;   // a thread is done with the list
  const std::function<bool(size_t)>* current = nullptr;
  size_t count = 0;    // tasks in the list
  uint64_t round = 0;  // lists handed out so far
  size_t busy = 0;     // threads not yet done with the list
  bool quit = false;
};

}  // namespace arena

#endif  // TAVRIK_ARENA_WORKERS_H
