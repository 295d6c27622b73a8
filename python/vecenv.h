// N environments stepped by one call, on a fixed set of worker threads.
#ifndef TAVRIK_PYTHON_VECENV_H
#define TAVRIK_PYTHON_VECENV_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "python/env.h"
#include "python/workers.h"

// What one step of the batch gives, per game: arrays of N (obs: N * ObsRows * ObsCols) that the
// caller owns.
struct TVecStepOut {
  uint8_t* obs;
  double* reward;
  bool* terminated;
  bool* truncated;
  bool* won;
  int32_t* moves;  // the moves of the game that the step belonged to
  int32_t* cost;   // its total cost
};

// The games are stepped in contiguous blocks, one per thread (see TWorkers), and each writes
// its results straight into the caller's arrays: nothing is allocated and no lock is taken per
// game or per step.
class TVecEnv {
 public:
  // REQUIRES: at least one game, all of the same visibility range; nThreads >= 1.
  TVecEnv(std::vector<std::unique_ptr<TEnvGame>> games, int nThreads);

  int Size() const { return int(games.size()); }
  int Vis() const { return games[0]->Vis(); }
  TEnvGame& Game(int i) { return *games[size_t(i)]; }

  // Resets every game and writes the observations.
  void Reset(uint8_t* obs);
  // Steps game i with actions[i]; a game that ends is reset at once, and its observation is
  // then the new game's first.  Calls from several threads are taken one at a time.
  // REQUIRES: every action in 0 .. ActionCount - 1.
  void Step(const int64_t* actions, const TVecStepOut& out);
  // The verdict of the last episode of game i that ended; for the games that the last Step
  // ended (terminated or truncated), the verdict of that step.
  const std::string& Verdict(int i) const { return verdicts[size_t(i)]; }

 private:
  std::vector<std::unique_ptr<TEnvGame>> games;
  std::vector<std::string> verdicts;  // written only when a game ends
  TWorkers workers;
  std::mutex callMu;  // one Reset or Step at a time
};

#endif  // TAVRIK_PYTHON_VECENV_H
