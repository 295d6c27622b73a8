// The generator's random numbers against the published reference outputs, and the exact reading
// of densities.
#include "gen/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gen/options.h"

namespace {

// SplitMix64 takes its state by reference and advances it, so the three calls on one x give
// successive outputs, not the same one three times.
TEST(RandomTest, SplitMix64AndPcg32GiveTheReferenceOutputs) {
  uint64_t x = 0;
  EXPECT_EQ(SplitMix64(x), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(SplitMix64(x), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(SplitMix64(x), 0x06c45d188009454fULL);

  // The reference pcg32-demo, seeded pcg32_srandom(42, 54).
  TRandom r(42, 54);
  for (const uint32_t want :
       {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
    EXPECT_EQ(r.Next(), want);
}

TEST(RandomTest, SeedsAndStreamsGiveIndependentSequences) {
  // The generator is taken by value, so the draws advance a copy and the four numbers are the
  // first of the sequence.
  auto first = [](TRandom r) {
    std::vector<uint32_t> v;
    for (int i = 0; i < 4; ++i) v.push_back(r.Next());
    return v;
  };
  EXPECT_EQ(first(TRandom(7)), first(TRandom(7)));
  EXPECT_NE(first(TRandom(7)), first(TRandom(8)));
  EXPECT_EQ(first(TRandom::Stream(7, 2)), first(TRandom::Stream(7, 2)));
  EXPECT_NE(first(TRandom::Stream(7, 1)), first(TRandom::Stream(7, 2)));
}

TEST(RandomTest, BelowStaysInRangeAndIsEven) {
  TRandom r(1);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(r.Below(1), 0u);
  // A bound just above 2^31: taking the 32-bit output modulo n would give the lower half of
  // the range twice as often as the upper.
  const uint32_t big = 0x80000001u;
  int low = 0;
  for (int i = 0; i < 20000; ++i) {
    const uint32_t v = r.Below(big);
    ASSERT_LT(v, big);
    low += v < big / 2;
  }
  EXPECT_NEAR(low, 10000, 400);
  // With 60000 draws over six values, 10000 of each are expected with a standard deviation of
  // about 91, so 400 is a margin of more than four deviations. The seed is fixed, so a run that
  // passes passes again.
  int counts[6] = {};
  for (int i = 0; i < 60000; ++i) ++counts[r.Below(6)];
  for (const int c : counts) EXPECT_NEAR(c, 10000, 400);
}

TEST(RandomTest, ShuffleIsAPermutation) {
  std::vector<int> v = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TRandom r(3);
  r.Shuffle(v);
  // Sorting a copy and comparing it with 0 to 9 shows that nothing was lost or doubled, while v
  // keeps the shuffled order for the last check. That check relies on seed 3 not giving the
  // identity, one order in 3628800.
  std::vector<int> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_NE(v, sorted);
}

TEST(RandomTest, FractionsAreReadExactly) {
  struct TCase {
    const char* text;
    int32_t millionths;  // -1: rejected
  };
  const std::vector<TCase> cases = {
      {"0", 0},
      {"1", 1000000},
      {"0.25", 250000},
      {".5", 500000},
      {"1.", 1000000},
      {"1.000000", 1000000},
      {"0.1", 100000},
      {"0.000001", 1},
      {"0.1000000", 100000},  // zeros beyond the sixth decimal change nothing
      {"00.5", 500000},
      {"0.0000001", -1},
      {"1.5", -1},
      {"1.000001", -1},
      {"2", -1},
      {"-0.1", -1},
      {"", -1},
      {".", -1},
      {"0,5", -1},
      {"1e-1", -1},
      {" 0.5", -1},
  };
  for (const TCase& c : cases) {
    // The start value -7 matches no row, so a parse that reported success without setting f would
    // fail the comparison below.
    TFraction f{-7};
    const bool ok = ParseFraction(c.text, f);
    EXPECT_EQ(ok, c.millionths >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(f.millionths, c.millionths) << c.text;
    }
  }
  // Formatting and reading back must lose nothing: 1 needs the zeros after the point, 333333 needs
  // all six decimals.
  for (const int32_t m : {0, 1, 100000, 125000, 333333, 999999, 1000000}) {
    TFraction back;
    ASSERT_TRUE(ParseFraction(FormatFraction(TFraction{m}), back)) << m;
    EXPECT_EQ(back.millionths, m);
  }
  EXPECT_EQ(FormatFraction(TFraction{250000}), "0.25");
  EXPECT_EQ(FormatFraction(TFraction{1000000}), "1");
}

TEST(RandomTest, AShareOfACountRoundsHalvesUp) {
  EXPECT_EQ(TFraction{500000}.Of(3), 2);  // 1.5
  EXPECT_EQ(TFraction{250000}.Of(3), 1);  // 0.75
  EXPECT_EQ(TFraction{100000}.Of(4), 0);  // 0.4
  // The product of millionths and count here is 9801000000, beyond 32 bits, so arithmetic in
  // int32_t would not give 9801 back.
  EXPECT_EQ(TFraction{1000000}.Of(9801), 9801);
  EXPECT_EQ(TFraction{0}.Of(9801), 0);
}

}  // namespace
