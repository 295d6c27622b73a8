#include "arena/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace arena {
namespace {

// Runs "n" tasks on "workers" and checks that each ran once and none is still running.
void ExpectWholeList(TWorkers& workers, size_t n, const std::string& what) {
  std::atomic<int> running{0};
  std::vector<std::atomic<int>> calls(n);
  workers.Run(n, [&](size_t i) {
    ++running;
    if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    ++calls[i];
    --running;
    return true;
  });
  EXPECT_EQ(running.load(), 0) << what;
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(calls[i].load(), 1) << what << ", task " << i;
}

// List after list, some longer than any before, so that threads start while earlier ones wait
// for the next list (as a run's games follow its fewer labyrinths): every task runs once, and
// none is still running after Run has returned.
TEST(Workers, EachListIsWorkedThroughOnceAndWholeBeforeRunReturns) {
  for (int k = 0; k < 300 && !::testing::Test::HasFailure(); ++k) {
    TWorkers workers(8);
    const std::string round = ", round " + std::to_string(k);
    ExpectWholeList(workers, 1, "a first list of one" + round);
    ExpectWholeList(workers, 2 + size_t(k % 7), "a longer second list" + round);
    ExpectWholeList(workers, 8, "a third list of eight" + round);
  }
}

// A task that fails stops the handing out: the tasks begun finish, no later one begins; the next
// list is worked through whole.  With one worker that is exact; with more, the others may begin
// tasks until the failed one has returned (how many depends on the machine's load), but the list
// is not worked through.
TEST(Workers, AFailedTaskStopsItsListOnly) {
  for (const int threads : {1, 4}) {
    TWorkers workers(threads);
    std::atomic<int> begun{0};
    workers.Run(1000, [&](size_t i) {
      ++begun;
      if (threads > 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return i != 5;
    });
    if (threads == 1) {
      EXPECT_EQ(begun.load(), 6);
    }
    EXPECT_GE(begun.load(), 6) << threads << " workers";
    EXPECT_LT(begun.load(), 1000) << threads << " workers";
    ExpectWholeList(workers, 20, "after a failed list");
  }
}

}  // namespace
}  // namespace arena
