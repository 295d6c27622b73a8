// Exact angles, cell extents and the covered-range list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "game/angles.h"

namespace {

// The ranges of a list as (from.y/from.x, to.y/to.x) pairs of unreduced fractions.
std::vector<std::vector<int>> Dump(const std::vector<TAngleRange>& cov) {
  std::vector<std::vector<int>> out;
  for (const TAngleRange& r : cov) out.push_back({r.from.y, r.from.x, r.to.y, r.to.x});
  return out;
}

bool SameRanges(const std::vector<TAngleRange>& a, const std::vector<TAngleRange>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Compare(a[i].from, b[i].from) != 0 || Compare(a[i].to, b[i].to) != 0) return false;
  return true;
}

// A bound that no merge writes: slope 99/99 lies outside every range used here.
const TAngle kUntouched(99, 99);

// Merges with the fixed-array form into a copy of "cov" held in an array with spare room, and
// checks on the way that nothing was written beyond one element past the old count.  Returns the
// resulting list.
std::vector<TAngleRange> MergeInArray(const std::vector<TAngleRange>& cov, const TAngle& from,
                                      const TAngle& to, bool& wasFullyCovered) {
  std::vector<TAngleRange> arr(cov.size() + 4, TAngleRange(kUntouched, kUntouched));
  std::copy(cov.begin(), cov.end(), arr.begin());
  int n = int(cov.size());
  AddCoveredRange(arr.data(), n, from, to, wasFullyCovered);
  for (size_t i = cov.size() + 1; i < arr.size(); ++i) {
    EXPECT_EQ(arr[i].from.x, kUntouched.x) << "written at " << i;
    EXPECT_EQ(arr[i].to.y, kUntouched.y) << "written at " << i;
  }
  arr.resize(size_t(n));
  return arr;
}

TEST(Angles, CompareByCrossMultiplication) {
  struct Case {
    int ax, ay, bx, by, sign;
  } cases[] = {
      {1, 1, 3, 3, 0},    {1, -1, 3, 1, -1},     {3, 1, 1, 1, -1},        {1, 1, 1, 1, 0},
      {3, -1, 5, -1, -1}, {5, 1, 3, 1, -1},      {201, 200, 200, 199, 1}, {7, 0, 1, 0, 0},
      {2, -5, 4, -10, 0}, {1, -201, 1, 201, -1},
  };
  for (const Case& c : cases) {
    const TAngle a(c.ax, c.ay), b(c.bx, c.by);
    EXPECT_EQ(c.sign, Compare(a, b)) << c.ay << "/" << c.ax << " vs " << c.by << "/" << c.bx;
    EXPECT_EQ(-c.sign, Compare(b, a));
    EXPECT_EQ(c.sign < 0, a < b);
    EXPECT_EQ(c.sign <= 0, a <= b);
  }
  EXPECT_TRUE(TAngle(3, 1) <= TAngle(1, 1));
  EXPECT_FALSE(TAngle(1, 1) < TAngle(1, 1));
  for (int bad : {0, -1}) {
    try {
      TAngle(bad, 1);
      ADD_FAILURE() << "built " << bad;
    } catch (const TContractError& e) {
      EXPECT_STREQ("x > 0", e.Condition());
    }
  }
}

TEST(Angles, CellExtentIsSpannedByTheOuterCorners) {
  // {d, l, from.x, from.y, to.x, to.y}, with all coordinates doubled.
  const int cases[][6] = {
      {1, 0, 1, -1, 1, 1},   {1, -1, 1, -3, 3, -1}, {1, 1, 3, 1, 1, 3},    {2, 0, 3, -1, 3, 1},
      {3, -2, 5, -5, 7, -3}, {3, 2, 7, 3, 5, 5},    {4, -4, 7, -9, 9, -7}, {5, 1, 11, 1, 9, 3},
  };
  for (const auto& c : cases) {
    const TAngleRange r = CellExtent(c[0], c[1]);
    EXPECT_EQ((std::vector<int>{c[2], c[3], c[4], c[5]}),
              (std::vector<int>{r.from.x, r.from.y, r.to.x, r.to.y}))
        << "cell " << c[0] << ", " << c[1];
  }
  // Every extent is proper and within slopes -3 .. 3, the widest being those of (1, -1), (1, 1).
  for (int d = 1; d <= 30; ++d)
    for (int l = -d; l <= d; ++l) {
      const TAngleRange r = CellExtent(d, l);
      EXPECT_TRUE(r.from < r.to);
      EXPECT_TRUE(TAngle(1, -3) <= r.from && r.to <= TAngle(1, 3));
    }
}

TEST(Angles, InitialCoverageLeavesTheNinetyDegreeCone) {
  const std::vector<TAngleRange> cov = InitialCoverage(7);
  EXPECT_EQ((std::vector<std::vector<int>>{{-15, 1, -1, 1}, {1, 1, 15, 1}}), Dump(cov));

  // The cell straight ahead is visible; merged, it joins both ranges into one.
  std::vector<TAngleRange> c = cov;
  const TAngleRange ahead = CellExtent(1, 0);
  EXPECT_FALSE(IsHidden(c, ahead.from, ahead.to));
  bool full = true;
  AddCoveredRange(c, ahead.from, ahead.to, full);
  EXPECT_FALSE(full);
  EXPECT_EQ((std::vector<std::vector<int>>{{-15, 1, 15, 1}}), Dump(c));
  for (int d = 1; d <= 10; ++d)
    for (int l = -d; l <= d; ++l) {
      const TAngleRange r = CellExtent(d, l);
      EXPECT_TRUE(IsHidden(c, r.from, r.to)) << d << ", " << l;
    }
}

TEST(Angles, HiddenTestCountsTiesAsContained) {
  const std::vector<TAngleRange> cov = {TAngleRange(TAngle(1, -3), TAngle(3, -1)),
                                        TAngleRange(TAngle(3, 1), TAngle(1, 3))};
  struct Case {
    int fx, fy, tx, ty;
    bool hidden;
  } cases[] = {
      {1, -3, 3, -1, true},   // coincides with a range
      {2, -6, 9, -3, true},   // the same, unreduced
      {1, -2, 4, -2, true},   // strictly inside
      {3, -1, 3, 1, false},   // from ends of both ranges: the gap between them is open
      {3, -1, 2, 1, false},   // touches the first range only at its end
      {5, 1, 3, 1, false},    // ends exactly where the second range begins
      {1, -3, 3, 1, false},   // spans the gap
      {1, -4, 3, -1, false},  // sticks out below the first range
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hidden, IsHidden(cov, TAngle(c.fx, c.fy), TAngle(c.tx, c.ty)))
        << c.fy << "/" << c.fx << " .. " << c.ty << "/" << c.tx;
}

TEST(Angles, MergeJoinsTouchingRangesAndReportsFullCover) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> before;  // {from.y, from.x, to.y, to.x}
    std::vector<int> add;
    std::vector<std::vector<int>> after;
    bool full;
  } cases[] = {
      {"into an empty list", {}, {-1, 2, 1, 2}, {{-1, 2, 1, 2}}, false},
      {"a gap on both sides",
       {{-3, 1, -2, 1}, {2, 1, 3, 1}},
       {-1, 1, 1, 1},
       {{-3, 1, -2, 1}, {-1, 1, 1, 1}, {2, 1, 3, 1}},
       false},
      {"from equals an existing to", {{-3, 1, -1, 1}}, {-1, 1, 1, 2}, {{-3, 1, 1, 2}}, false},
      {"to equals an existing from", {{1, 1, 3, 1}}, {-1, 1, 1, 1}, {{-1, 1, 3, 1}}, false},
      {"touching on both sides",
       {{-3, 1, -1, 1}, {1, 1, 3, 1}},
       {-2, 2, 3, 3},
       {{-3, 1, 3, 1}},
       false},
      {"inside, bounds equal",
       {{-3, 1, -1, 1}, {1, 1, 3, 1}},
       {-3, 1, -1, 1},
       {{-3, 1, -1, 1}, {1, 1, 3, 1}},
       true},
      {"inside, unreduced bounds", {{-3, 1, 3, 1}}, {-6, 2, 9, 3}, {{-3, 1, 3, 1}}, true},
      {"strictly inside", {{-3, 1, 3, 1}}, {-1, 5, 1, 7}, {{-3, 1, 3, 1}}, true},
      {"same from, reaching further", {{-3, 1, -1, 1}}, {-3, 1, 0, 1}, {{-3, 1, 0, 1}}, false},
      {"starting before the first range",
       {{-1, 1, 1, 1}},
       {-5, 1, -2, 1},
       {{-5, 1, -2, 1}, {-1, 1, 1, 1}},
       false},
      {"spanning several",
       {{-9, 1, -7, 1}, {-5, 1, -4, 1}, {-1, 1, 0, 1}, {2, 1, 3, 1}, {5, 1, 6, 1}},
       {-6, 1, 4, 1},
       {{-9, 1, -7, 1}, {-6, 1, 4, 1}, {5, 1, 6, 1}},
       false},
      {"spanning several, ending inside one",
       {{-9, 1, -7, 1}, {-5, 1, -4, 1}, {2, 1, 3, 1}},
       {-8, 1, 5, 2},
       {{-9, 1, 3, 1}},
       false},
      {"overlapping the predecessor's end",
       {{-5, 1, -1, 1}, {4, 1, 5, 1}},
       {-2, 1, 2, 1},
       {{-5, 1, 2, 1}, {4, 1, 5, 1}},
       false},
      {"the cell ahead joins the initial ranges",
       {{-21, 1, -1, 1}, {1, 1, 21, 1}},
       {-1, 1, 1, 1},
       {{-21, 1, 21, 1}},
       false},
  };
  auto ranges = [](const std::vector<std::vector<int>>& v) {
    std::vector<TAngleRange> cov;
    for (const auto& r : v) cov.emplace_back(TAngle(r[1], r[0]), TAngle(r[3], r[2]));
    return cov;
  };
  // Both forms: the growable list and the fixed array merged in place.
  for (const Case& c : cases)
    for (const bool inArray : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inArray ? ", in an array" : ", in a list"));
      const TAngle from(c.add[1], c.add[0]), to(c.add[3], c.add[2]);
      std::vector<TAngleRange> cov = ranges(c.before);
      bool full = !c.full;
      if (inArray)
        cov = MergeInArray(cov, from, to, full);
      else
        AddCoveredRange(cov, from, to, full);
      EXPECT_EQ(c.full, full);
      EXPECT_TRUE(SameRanges(ranges(c.after), cov)) << ::testing::PrintToString(Dump(cov));
      if (c.full) {
        EXPECT_EQ(c.before, Dump(cov));  // untouched, bounds as they were
      }
    }
}

// A union of closed intervals computed the plain way: sort by lower bound, join what overlaps or
// touches.  Bounds are fractions num/den with den > 0, compared exactly in 64 bits.
struct Frac {
  long long num, den;
};
bool Less(const Frac& a, const Frac& b) { return a.num * b.den < b.num * a.den; }
bool LessEq(const Frac& a, const Frac& b) { return !Less(b, a); }

std::vector<std::pair<Frac, Frac>> Union(std::vector<std::pair<Frac, Frac>> v) {
  std::sort(v.begin(), v.end(),
            [](const auto& a, const auto& b) { return Less(a.first, b.first); });
  std::vector<std::pair<Frac, Frac>> out;
  for (const auto& r : v) {
    if (!out.empty() && LessEq(r.first, out.back().second)) {
      if (Less(out.back().second, r.second)) out.back().second = r.second;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

TEST(Angles, RandomMergesBuildTheUnionOfTheRanges) {
  std::mt19937 rng(7);
  for (int round = 0; round < 600; ++round) {
    // Odd rounds merge in a fixed array, even ones in a growable list.
    const bool inArray = round % 2 == 1;
    std::vector<TAngleRange> cov;
    std::vector<std::pair<Frac, Frac>> added;
    const int n = 1 + int(rng() % 25);
    for (int k = 0; k < n; ++k) {
      // Small denominators make touching and equal bounds common.
      const int fx = 1 + int(rng() % 4), tx = 1 + int(rng() % 4);
      int fy = int(rng() % 25) - 12, ty = int(rng() % 25) - 12;
      if (!(TAngle(fx, fy) < TAngle(tx, ty))) continue;
      const Frac f{fy, fx}, t{ty, tx};
      bool inside = false;
      for (const auto& u : Union(added))
        if (LessEq(u.first, f) && LessEq(t, u.second)) inside = true;
      bool full = false;
      if (inArray)
        cov = MergeInArray(cov, TAngle(fx, fy), TAngle(tx, ty), full);
      else
        AddCoveredRange(cov, TAngle(fx, fy), TAngle(tx, ty), full);
      ASSERT_EQ(inside, full);
      added.push_back({f, t});
      const auto expected = Union(added);
      ASSERT_EQ(expected.size(), cov.size());
      for (size_t i = 0; i < cov.size(); ++i) {
        ASSERT_EQ(0, Compare(cov[i].from,
                             TAngle(int(expected[i].first.den), int(expected[i].first.num))));
        ASSERT_EQ(0, Compare(cov[i].to,
                             TAngle(int(expected[i].second.den), int(expected[i].second.num))));
      }
    }
  }
}

}  // namespace
