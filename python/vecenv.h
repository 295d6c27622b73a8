// N environments stepped by one call, on a fixed set of worker threads.
#ifndef TAVRIK_PYTHON_VECENV_H
#define TAVRIK_PYTHON_VECENV_H

#include <atomic>
#include <condition_variable>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "python/env.h"

// Runs a task over the indices 0 .. n - 1 on nThreads threads, the calling one included.
//
// The indices are cut into one block per thread, and each thread starts on its own block, so that
// an index (a game) runs on the same thread run after run and its memory stays in that core's
// cache.  A thread that is done with its block takes what is left of the others, in small chunks,
// and a run is over when every index is done: a worker that the system schedules late holds up
// nobody, and it can never take an index of a later run.
class TWorkers {
 public:
  // REQUIRES: nThreads >= 1.
  explicit TWorkers(int nThreads);
  ~TWorkers();
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  int Threads() const { return int(threads.size()) + 1; }
  // Calls task(i) once for every i in 0 .. n - 1 and returns when all have returned.  When a
  // call throws, the others still run and the first exception is rethrown here.  One Run at a
  // time.
  void Run(int n, const std::function<void(int)>& task);

 private:
  // What a run is; copied by each thread that takes part, under the lock.
  struct TJob {
    uint32_t id = 0;  // the run's number, also in the high half of each cursor
    int n = 0, chunk = 1;
    const std::function<void(int)>* task = nullptr;
  };
  void Loop(int self);
  // Takes chunks of the job, from its own block first, until none is left.
  void Work(const TJob& job, int self);
  // Runs the chunks of block b that are still to take.  False when a later run has begun.
  bool WorkBlock(const TJob& job, int b);
  void Call(const TJob& job, int i);

  std::vector<std::thread> threads;
  std::mutex mu;
  std::condition_variable wake, done;
  TJob job;           // the current run, under mu
  bool quit = false;  // under mu
  int sleeping = 0;   // workers waiting on "wake", under mu
  std::atomic<bool> quitting{false};  // quit, for the workers that look without the lock
  std::atomic<uint32_t> current{0};   // job.id, for the workers that look without the lock
  // Per block: the run's number in the high 32 bits and the offset of the first index not yet
  // taken in the low 32.
  std::unique_ptr<std::atomic<uint64_t>[]> cursor;
  std::atomic<int> finished{0};  // indices of the current run that are done
  std::exception_ptr failure;    // the first exception of the current run, under mu
};

// What one step of the batch gives, per game.  Arrays are owned by the caller.
struct TVecStepOut {
  uint8_t* obs;        // N * ObsRows * ObsCols
  double* reward;      // N
  bool* terminated;    // N
  bool* truncated;     // N
  bool* won;           // N
  int32_t* moves;      // N: moves of the game the step belonged to
  int32_t* cost;       // N: its total cost
};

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
  // The verdict of game i when the last Step ended it, else "".
  const std::string& Message(int i) const { return messages[size_t(i)]; }

 private:
  std::vector<std::unique_ptr<TEnvGame>> games;
  std::vector<std::string> messages;
  TWorkers workers;
  std::mutex callMu;  // one Reset or Step at a time
};

#endif  // TAVRIK_PYTHON_VECENV_H
