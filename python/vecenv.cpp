/*
 * Drives a whole batch of games with each call: Reset and Step hand every game index to the worker
 * pool and return once all have run. Index i touches only its own game, its own verdict and its
 * own part of the caller's arrays, so the tasks need no locking among themselves.
 */
#include "python/vecenv.h"

TVecEnv::TVecEnv(std::vector<std::unique_ptr<TEnvGame>> games_, int nThreads)
    : games(std::move(games_)), verdicts(games.size()), workers(nThreads) {
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! games.empty());
  // clang-format on
  for (const auto& g : games) REQUIRE(g->Vis() == games[0]->Vis());
}

void TVecEnv::Reset(uint8_t* obs) {
  const std::lock_guard<std::mutex> lock(callMu);
  const size_t cells = size_t(ObsRows(Vis())) * size_t(ObsCols(Vis()));
  workers.ForEach(Size(), [&](int i) {
    TEnvGame& g = *games[size_t(i)];
    g.Reset();
    g.WriteObservation(obs + size_t(i) * cells);
  });
}

void TVecEnv::Step(const int64_t* actions, const TVecStepOut& out) {
  const std::lock_guard<std::mutex> lock(callMu);
  // The whole batch is checked before the first game moves, so a bad action cannot leave it half
  // stepped.
  for (int i = 0; i < Size(); ++i) REQUIRE(0 <= actions[i] && actions[i] < ActionCount);
  const size_t cells = size_t(ObsRows(Vis())) * size_t(ObsCols(Vis()));
  workers.ForEach(Size(), [&](int i) {
    TEnvGame& g = *games[size_t(i)];
    const TStepOutcome o = g.Step(int(actions[i]));
    out.reward[i] = -double(o.cost);
    out.terminated[i] = o.terminated;
    out.truncated[i] = o.truncated;
    out.won[i] = o.won;
    out.moves[i] = g.Moves();
    out.cost[i] = g.TotalCost();
    if (g.Ended()) {
      // Copied before Reset, which begins the next episode.
      verdicts[size_t(i)] = g.Message();
      g.Reset();
    }
    g.WriteObservation(out.obs + size_t(i) * cells);
  });
}
