// The summary of move times: exact for short times, within the stated precision for long ones,
// the same whether the moves were counted one by one or merged.
#include "game/move_timings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Nanoseconds as the summary reports them.
double Ms(double ns) { return ns / 1e6; }

TMoveTimings Of(const std::vector<int64_t>& times) {
  TMoveTimings t;
  for (const int64_t ns : times) t.Add(ns);
  return t;
}

TEST(MoveTimings, NoMovesGiveZeros) {
  const TMoveTimingSummary s = TMoveTimings().Summary();
  EXPECT_EQ(0, s.count);
  EXPECT_EQ(0.0, s.meanMs);
  EXPECT_EQ(0.0, s.medianMs);
  EXPECT_EQ(0.0, s.p95Ms);
  EXPECT_EQ(0.0, s.maxMs);
}

TEST(MoveTimings, ShortTimesAreExact) {
  struct Case {
    std::vector<int64_t> ns;
    double mean, median, p95, max;  // in ns
  };
  std::vector<int64_t> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  const Case cases[] = {
      {{7}, 7, 7, 7, 7},
      {{4, 1, 3, 2}, 2.5, 2.5, 4, 4},  // even count: the two middle ones
      {{9, 1, 5}, 5, 5, 9, 9},
      {{-3, 0, 6}, 2, 0, 6, 6},        // a negative time counts as 0
      {hundred, 50.5, 50.5, 95, 100},  // 95 of the 100 are at most 95
      {{2047, 2047, 0}, 1364.6666666666667, 2047, 2047, 2047},
  };
  for (const Case& c : cases) {
    const TMoveTimingSummary s = Of(c.ns).Summary();
    EXPECT_EQ(int64_t(c.ns.size()), s.count);
    EXPECT_DOUBLE_EQ(Ms(c.mean), s.meanMs) << c.ns.size();
    EXPECT_DOUBLE_EQ(Ms(c.median), s.medianMs) << c.ns.size();
    EXPECT_DOUBLE_EQ(Ms(c.p95), s.p95Ms) << c.ns.size();
    EXPECT_DOUBLE_EQ(Ms(c.max), s.maxMs) << c.ns.size();
  }
}

TEST(MoveTimings, LongTimesAreWithinTheirPrecision) {
  // Times from 2 microseconds to 20 seconds, spread over many octaves.
  std::vector<int64_t> ns;
  uint64_t x = 12345;
  for (int i = 0; i < 5001; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const int octave = 11 + int((x >> 33) % 24);
    ns.push_back(int64_t(1) << octave | int64_t((x >> 7) & ((uint64_t(1) << octave) - 1)));
  }
  const TMoveTimingSummary s = Of(ns).Summary();
  std::vector<int64_t> sorted = ns;
  std::sort(sorted.begin(), sorted.end());
  long double sum = 0;
  for (const int64_t v : ns) sum += v;
  const auto near = [](double expectedNs, double gotMs) {
    return std::abs(Ms(expectedNs) - gotMs) <= Ms(expectedNs) / 2048;
  };
  EXPECT_DOUBLE_EQ(Ms(double(sum / ns.size())), s.meanMs);
  EXPECT_DOUBLE_EQ(Ms(double(sorted.back())), s.maxMs);
  EXPECT_TRUE(near(double(sorted[2500]), s.medianMs)) << sorted[2500] << " " << s.medianMs;
  EXPECT_TRUE(near(double(sorted[4750]), s.p95Ms)) << sorted[4750] << " " << s.p95Ms;
  // One long move alone is its own median; beyond the histogram's range only the mean and the
  // maximum stay exact.
  const int64_t hour = int64_t(3600) * 1000000000;
  EXPECT_DOUBLE_EQ(Ms(double(hour)), Of({hour}).Summary().medianMs);
  const TMoveTimingSummary two = Of({hour, hour}).Summary();
  EXPECT_DOUBLE_EQ(Ms(double(hour)), two.maxMs);
  EXPECT_DOUBLE_EQ(Ms(double(hour)), two.meanMs);
}

TEST(MoveTimings, MergingCountsEveryMoveAndClearForgets) {
  const std::vector<int64_t> a = {5, 3000000, 17, 250000000}, b = {1, 2, 999999999};
  TMoveTimings merged = Of(a);
  merged.Add(Of(b));
  merged.Add(TMoveTimings());
  std::vector<int64_t> all = a;
  all.insert(all.end(), b.begin(), b.end());
  const TMoveTimingSummary m = merged.Summary(), direct = Of(all).Summary();
  EXPECT_EQ(direct.count, m.count);
  EXPECT_DOUBLE_EQ(direct.meanMs, m.meanMs);
  EXPECT_DOUBLE_EQ(direct.medianMs, m.medianMs);
  EXPECT_DOUBLE_EQ(direct.p95Ms, m.p95Ms);
  EXPECT_DOUBLE_EQ(direct.maxMs, m.maxMs);
  // Merged into an empty one, the extremes come along.
  TMoveTimings empty;
  empty.Add(Of({40, 60}));
  EXPECT_DOUBLE_EQ(Ms(50), empty.Summary().medianMs);
  merged.Clear();
  EXPECT_EQ(0, merged.Count());
  EXPECT_EQ(0.0, merged.Summary().maxMs);
  merged.Add(9);
  EXPECT_DOUBLE_EQ(Ms(9), merged.Summary().p95Ms);
}

}  // namespace
