#include "python/workers.h"

#include <algorithm>
#include <chrono>

#include "game/contract.h"

namespace {

// How long a thread looks for the next thing to do before it sleeps.  A batch is stepped again
// within microseconds in an agent's loop, and waking a sleeping thread takes far longer than that
// on a busy machine.
constexpr auto SpinTime = std::chrono::microseconds(200);

// Calls "ready" until it is true or SpinTime has passed: at first back to back, then giving way
// to other threads between the calls, since on a busy machine the one that is awaited may be
// waiting for this core.
template <typename TReady>
bool SpinUntil(TReady ready) {
  for (int i = 0; i < 64; ++i) {
    if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  const auto until = std::chrono::steady_clock::now() + SpinTime;
  for (int i = 0;; ++i) {
    if (ready()) return true;
    if (i % 16 == 15 && std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
}

}  // namespace

TWorkers::TWorkers(int nThreads_) : nThreads(nThreads_) {
  REQUIRE(nThreads >= 1);
  cursor.reset(new TCursor[size_t(nThreads)]);
  for (int i = 1; i < nThreads; ++i) threads.emplace_back([this, i] { Loop(i); });
}

TWorkers::~TWorkers() {
  quitting.store(true);
  {
    const std::lock_guard<std::mutex> lock(mu);
    wake.notify_all();
  }
  for (std::thread& t : threads) t.join();
}

void TWorkers::Fail(std::exception_ptr e) {
  const std::lock_guard<std::mutex> lock(mu);
  if (!failure) failure = e;
}

bool TWorkers::NewJob(uint32_t seen, TJob& j) const {
  const uint64_t s = seq.load(std::memory_order_acquire);
  if ((s & 1) || uint32_t(s >> 1) == seen) return false;
  j.n = jobN.load(std::memory_order_relaxed);
  j.task = jobTask.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  // A later call has rewritten the fields meanwhile: they may be of two calls.
  if (seq.load(std::memory_order_relaxed) != s) return false;
  j.id = uint32_t(s >> 1);
  return true;
}

bool TWorkers::AwaitJob(uint32_t seen, TJob& j) {
  if (SpinUntil([&] { return quitting.load() || NewJob(seen, j); })) return !quitting.load();
  std::unique_lock<std::mutex> lock(mu);
  // The caller reads "sleeping" after it publishes a job; whichever of the two comes second
  // sees the other, so the job is either seen here or followed by a notification.
  sleeping.fetch_add(1);
  wake.wait(lock, [&] { return quitting.load() || NewJob(seen, j); });
  sleeping.fetch_sub(1);
  return !quitting.load();
}

void TWorkers::Loop(int self) {
  TJob j;
  while (AwaitJob(j.id, j)) Work(j, self);
}

namespace {

// The fields of a cursor.
constexpr uint64_t Cursor(uint32_t id, int front, int back) {
  return uint64_t(id) << 32 | uint64_t(front) << 16 | uint64_t(back);
}
inline int Front(uint64_t c) { return int(c >> 16 & 0xffff); }
inline int Back(uint64_t c) { return int(c & 0xffff); }

}  // namespace

bool TWorkers::WorkBlock(const TJob& j, int b, bool front, int& ran) {
  const int lo = int(int64_t(j.n) * b / nThreads);
  std::atomic<uint64_t>& c = cursor[size_t(b)].v;
  uint64_t cur = c.load();
  for (;;) {
    if (uint32_t(cur >> 32) != j.id) return false;
    const int f = Front(cur), k = Back(cur);
    if (f >= k) return true;
    const int i = lo + (front ? f : k - 1);
    if (!c.compare_exchange_weak(cur, front ? Cursor(j.id, f + 1, k) : Cursor(j.id, f, k - 1)))
      continue;
    try {
      (*j.task)(i, i + 1);
    } catch (...) {
      Fail(std::current_exception());
    }
    ++ran;
    cur = c.load();
  }
}

void TWorkers::Work(const TJob& j, int self) {
  for (int k = 0; k < nThreads; ++k) {
    int ran = 0;
    const bool same = WorkBlock(j, (self + k) % nThreads, k == 0, ran);
    // Counted as soon as a block is through, so that a thread that is taken away while it looks
    // at the others' blocks holds up nobody.
    if (ran > 0) Done(j, ran);
    if (!same) return;
  }
}

void TWorkers::Done(const TJob& j, int ran) {
  // The caller reads "callerAsleep" after it looks at "finished" for the last time.
  if (finished.fetch_add(ran) + ran == j.n && callerAsleep.load()) {
    const std::lock_guard<std::mutex> lock(mu);
    done.notify_all();
  }
}

void TWorkers::Run(int n, const std::function<void(int, int)>& ranges) {
  if (n <= 0) return;
  REQUIRE(n / nThreads < 65536);
  failure = nullptr;  // no worker touches it between calls
  // Step 1. Publish the job: the fields between two changes of "seq".
  const uint64_t s = seq.load(std::memory_order_relaxed);
  TJob j;
  j.id = uint32_t((s + 2) >> 1);
  j.n = n;
  j.task = &ranges;
  seq.store(s + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  jobN.store(j.n, std::memory_order_relaxed);
  jobTask.store(j.task, std::memory_order_relaxed);
  for (int b = 0; b < nThreads; ++b) {
    const int lo = int(int64_t(n) * b / nThreads), hi = int(int64_t(n) * (b + 1) / nThreads);
    cursor[size_t(b)].v.store(Cursor(j.id, 0, hi - lo), std::memory_order_relaxed);
  }
  finished.store(0, std::memory_order_relaxed);
  seq.store(s + 2);

  // Step 2. One notification for the workers that sleep; the others are looking.
  if (sleeping.load() > 0 && n > 1) {
    const std::lock_guard<std::mutex> lock(mu);
    wake.notify_all();
  }

  // Step 3. Work along, then wait for the chunks that others took.
  Work(j, 0);
  if (!SpinUntil([&] { return finished.load() == n; })) {
    std::unique_lock<std::mutex> lock(mu);
    callerAsleep.store(true);
    done.wait(lock, [&] { return finished.load() == n; });
    callerAsleep.store(false);
  }
  const std::lock_guard<std::mutex> lock(mu);
  if (failure) std::rethrow_exception(failure);
}
