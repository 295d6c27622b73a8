#include "python/vecenv.h"

#include <algorithm>
#include <chrono>

TWorkers::TWorkers(int nThreads) : cursor(new std::atomic<uint64_t>[size_t(nThreads)]) {
  REQUIRE(nThreads >= 1);
  for (int i = 0; i < nThreads; ++i) cursor[size_t(i)].store(0);
  for (int i = 1; i < nThreads; ++i) threads.emplace_back([this, i] { Loop(i); });
}

TWorkers::~TWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mu);
    quit = true;
    quitting.store(true);
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
}

void TWorkers::Call(const TJob& j, int i) {
  try {
    (*j.task)(i);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mu);
    if (!failure) failure = std::current_exception();
  }
}

bool TWorkers::WorkBlock(const TJob& j, int b) {
  const int blocks = Threads();
  const int lo = int(int64_t(j.n) * b / blocks), hi = int(int64_t(j.n) * (b + 1) / blocks);
  std::atomic<uint64_t>& c = cursor[size_t(b)];
  uint64_t cur = c.load();
  for (;;) {
    if (uint32_t(cur >> 32) != j.id) return false;
    const int first = lo + int(uint32_t(cur));
    if (first >= hi) return true;
    if (!c.compare_exchange_weak(cur, cur + uint64_t(j.chunk))) continue;
    const int last = std::min(hi, first + j.chunk);
    for (int i = first; i < last; ++i) Call(j, i);
    if (finished.fetch_add(last - first) + (last - first) == j.n) {
      const std::lock_guard<std::mutex> lock(mu);
      done.notify_all();
    }
    cur = c.load();
  }
}

void TWorkers::Work(const TJob& j, int self) {
  const int blocks = Threads();
  for (int k = 0; k < blocks; ++k)
    if (!WorkBlock(j, (self + k) % blocks)) return;
}

namespace {

// How long a thread looks for the next thing to do before it sleeps.  A batch is stepped again
// within microseconds in an agent's loop, and waking a sleeping thread takes far longer than that
// on a busy machine.
constexpr auto SpinTime = std::chrono::microseconds(200);

// Calls "ready" until it is true or SpinTime has passed, giving way to other threads meanwhile.
template <typename TReady>
bool SpinUntil(TReady ready) {
  const auto until = std::chrono::steady_clock::now() + SpinTime;
  for (int i = 0;; ++i) {
    if (ready()) return true;
    if (i % 16 == 15 && std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
}

}  // namespace

void TWorkers::Loop(int self) {
  uint32_t seen = 0;
  for (;;) {
    SpinUntil([&] { return current.load() != seen || quitting.load(); });
    TJob j;
    {
      std::unique_lock<std::mutex> lock(mu);
      ++sleeping;
      wake.wait(lock, [&] { return quit || job.id != seen; });
      --sleeping;
      if (quit) return;
      j = job;
      seen = j.id;
    }
    Work(j, self);
  }
}

void TWorkers::Run(int count, const std::function<void(int)>& fn) {
  TJob j;
  bool anyAsleep = false;
  {
    const std::lock_guard<std::mutex> lock(mu);
    failure = nullptr;
    job.id++;
    job.n = count;
    // A few chunks per block, so that a thread that is late leaves most of its block to others.
    job.chunk = std::max(1, count / (4 * Threads()));
    job.task = &fn;
    finished.store(0);
    for (int b = 0; b < Threads(); ++b) cursor[size_t(b)].store(uint64_t(job.id) << 32);
    current.store(job.id);
    j = job;
    anyAsleep = sleeping > 0;
  }
  if (anyAsleep && count > 1) wake.notify_all();
  Work(j, 0);
  if (!SpinUntil([&] { return finished.load() == count; })) {
    std::unique_lock<std::mutex> lock(mu);
    done.wait(lock, [&] { return finished.load() == count; });
  }
  const std::lock_guard<std::mutex> lock(mu);
  if (failure) std::rethrow_exception(failure);
}

TVecEnv::TVecEnv(std::vector<std::unique_ptr<TEnvGame>> games_, int nThreads)
    : games(std::move(games_)), messages(games.size()), workers(nThreads) {
  REQUIRE(! games.empty());
  for (const auto& g : games) REQUIRE(g->Vis() == games[0]->Vis());
}

void TVecEnv::Reset(uint8_t* obs) {
  const std::lock_guard<std::mutex> lock(callMu);
  const size_t cells = size_t(ObsRows(Vis())) * size_t(ObsCols(Vis()));
  workers.Run(Size(), [&](int i) {
    TEnvGame& g = *games[size_t(i)];
    g.Reset();
    messages[size_t(i)].clear();
    g.WriteObservation(obs + size_t(i) * cells);
  });
}

void TVecEnv::Step(const int64_t* actions, const TVecStepOut& out) {
  const std::lock_guard<std::mutex> lock(callMu);
  for (int i = 0; i < Size(); ++i) REQUIRE(0 <= actions[i] && actions[i] < ActionCount);
  const size_t cells = size_t(ObsRows(Vis())) * size_t(ObsCols(Vis()));
  workers.Run(Size(), [&](int i) {
    TEnvGame& g = *games[size_t(i)];
    const TStepOutcome o = g.Step(int(actions[i]));
    out.reward[i] = -double(o.cost);
    out.terminated[i] = o.terminated;
    out.truncated[i] = o.truncated;
    out.won[i] = o.won;
    out.moves[i] = g.Moves();
    out.cost[i] = g.Game().Stats().TotalCost();
    messages[size_t(i)].clear();
    if (g.Ended()) {
      messages[size_t(i)] = g.Message();
      g.Reset();
    }
    g.WriteObservation(out.obs + size_t(i) * cells);
  });
}
