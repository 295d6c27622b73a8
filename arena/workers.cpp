/*
 * Keeps a pool of threads across lists: Run publishes a list under the mutex, the threads in Loop
 * draw indices from an atomic counter, and the last one done lets Run return.
 */
#include "arena/workers.h"

#include <algorithm>
#include <chrono>

namespace arena {

TWorkers::TWorkers(size_t limit) : limit(std::max<size_t>(1, limit)) {}

TWorkers::~TWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
}

void TWorkers::Run(size_t n, const std::function<bool(size_t)>& task,
                   const std::function<void()>& tick) {
  if (n == 0) return;
  // A thread started now waits for the list handed out below, not for one already done.
  while (threads.size() < std::min(limit, n))
    threads.emplace_back([this, done = round] { Loop(done); });
  std::unique_lock<std::mutex> lock(mutex);
  current = &task;
  count = n;
  next = 0;
  stop = false;
  // Counts every thread, even one that will find no task left, so none still uses the caller's
  // task once Run returns.
  busy = threads.size();
  ++round;
  wake.notify_all();
  while (busy > 0) {
    idle.wait_for(lock, std::chrono::milliseconds(100));
    // Lets threads report themselves done during the tick.
    lock.unlock();
    tick();
    lock.lock();
  }
}

void TWorkers::Loop(uint64_t done) {
  for (;;) {
    const std::function<bool(size_t)>* task;
    size_t n;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return quit || round != done; });
      if (quit) return;
      done = round;
      task = current;
      n = count;
    }
    // If no task fails, n = 3 on two threads leaves next at 5: each draws one index past the end.
    for (size_t i; !stop && (i = next++) < n;)
      if (!(*task)(i)) stop = true;
    std::lock_guard<std::mutex> lock(mutex);
    if (--busy == 0) idle.notify_all();
  }
}

}  // namespace arena
