// The worker threads of the batched environment: every index once per run, run after run, with
// failures carried back to the caller.
#include "python/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Workers, EveryIndexRunsOncePerRun) {
  for (int threads : {1, 2, 3, 8}) {
    TWorkers workers(threads);
    EXPECT_EQ(workers.Threads(), threads);
    // Back-to-back runs of every size, smaller and larger than the number of threads: a worker
    // that is late for one run must neither miss nor repeat an index of the next.
    for (int round = 0; round < 300; ++round) {
      const int n = round % 37;
      std::vector<std::atomic<int>> calls(size_t(n) + 1);
      workers.ForEach(n, [&](int i) { calls[size_t(i)]++; });
      for (int i = 0; i < n; ++i) ASSERT_EQ(calls[size_t(i)].load(), 1) << threads << " " << n;
      ASSERT_EQ(calls[size_t(n)].load(), 0);
    }
  }
}

// The ranges of a run are disjoint, inside 0 .. n - 1 and cover it, also when one index takes
// long and the others' threads take the rest of its block.
TEST(Workers, RangesCoverEveryIndexOnce) {
  TWorkers workers(4);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + round % 97;
    const int slow = round % 10 == 0 ? round % n : -1;
    std::vector<std::atomic<int>> calls(static_cast<size_t>(n));
    std::atomic<int> outside{0};
    workers.Run(n, [&](int lo, int hi) {
      if (lo < 0 || hi > n || lo >= hi) ++outside;
      for (int i = std::max(lo, 0); i < std::min(hi, n); ++i) {
        if (i == slow) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        calls[size_t(i)]++;
      }
    });
    ASSERT_EQ(outside.load(), 0) << n;
    for (int i = 0; i < n; ++i) ASSERT_EQ(calls[size_t(i)].load(), 1) << n << " " << i;
  }
}

TEST(Workers, AFailureReachesTheCallerAndTheOthersStillRun) {
  TWorkers workers(4);
  std::atomic<int> ran{0};
  EXPECT_THROW(workers.ForEach(100,
                               [&](int i) {
                                 ++ran;
                                 if (i == 37) throw std::runtime_error("game 37");
                               }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 100);
  ran = 0;
  workers.ForEach(50, [&](int) { ++ran; });
  EXPECT_EQ(ran.load(), 50);
}

// A pool whose threads have gone to sleep between two runs is woken for the next.
TEST(Workers, SleepingThreadsWakeForTheNextRun) {
  TWorkers workers(3);
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::atomic<int> ran{0};
    workers.ForEach(30, [&](int) { ++ran; });
    EXPECT_EQ(ran.load(), 30);
  }
}

}  // namespace
