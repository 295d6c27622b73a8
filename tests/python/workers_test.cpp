// The worker threads of the batched environment: every index once per run, run after run, with
// failures carried back to the caller.
#include "python/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

}  // namespace
