#include "python/vecenv.h"

#include <algorithm>

TWorkers::TWorkers(int nThreads) {
  REQUIRE(nThreads >= 1);
  for (int i = 1; i < nThreads; ++i) threads.emplace_back([this] { Loop(); });
}

TWorkers::~TWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mu);
    quit = true;
  }
  wake.notify_all();
  for (std::thread& t : threads) t.join();
}

void TWorkers::Work() {
  for (;;) {
    const int b = next.fetch_add(chunk);
    if (b >= n) return;
    const int e = std::min(n, b + chunk);
    for (int i = b; i < e; ++i) Call(i);
  }
}

void TWorkers::Call(int i) {
  try {
    (*task)(i);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mu);
    if (!failure) failure = std::current_exception();
  }
}

void TWorkers::Loop() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu);
      wake.wait(lock, [&] { return quit || generation != seen; });
      if (quit) return;
      seen = generation;
    }
    Work();
    {
      const std::lock_guard<std::mutex> lock(mu);
      if (--busy == 0) done.notify_one();
    }
  }
}

void TWorkers::Run(int count, const std::function<void(int)>& fn) {
  // Waking the workers costs more than a few games.
  const bool parallel = count > 1 && !threads.empty();
  {
    const std::lock_guard<std::mutex> lock(mu);
    failure = nullptr;
    task = &fn;
    n = count;
    // A few chunks per thread balance games of uneven cost without much contention.
    chunk = std::max(1, count / (4 * Threads()));
    next.store(0);
    busy = parallel ? int(threads.size()) : 0;
    if (parallel) ++generation;
  }
  if (parallel) wake.notify_all();
  Work();
  std::unique_lock<std::mutex> lock(mu);
  done.wait(lock, [&] { return busy == 0; });
  task = nullptr;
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
