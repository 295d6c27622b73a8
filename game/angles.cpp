// Covered-range arithmetic for the visibility sweep.
//
// A sweep keeps the directions blocked so far as a list of closed ranges, sorted and separated by
// gaps of strictly positive width.  Because the gaps are strict, a closed interval lies inside the
// union of the list exactly when it lies inside one single range, which makes the hidden test a
// scan for one containing range.  A cell is visible when any part of positive angular width of
// its extent is uncovered, however small.
#include "game/angles.h"

#include <algorithm>

TAngleRange CellExtent(int d, int l) {
  const int fromX = l <= 0 ? 2 * d - 1 : 2 * d + 1;
  const int toX = l < 0 ? 2 * d + 1 : 2 * d - 1;
  return TAngleRange(TAngle(fromX, 2 * l - 1), TAngle(toX, 2 * l + 1));
}

std::vector<TAngleRange> InitialCoverage(int h) {
  return {TAngleRange(TAngle(1, -(2 * h + 1)), TAngle(1, -1)),
          TAngleRange(TAngle(1, 1), TAngle(1, 2 * h + 1))};
}

bool IsHidden(const TAngleRange* cov, int nCov, const TAngle& from, const TAngle& to) {
  // The ranges are sorted and apart, so only the last one that starts at or before "from" can
  // contain the extent.
  const TAngleRange* const end = cov + nCov;
  const TAngleRange* const next = std::upper_bound(
      cov, end, from, [](const TAngle& f, const TAngleRange& r) { return f < r.from; });
  return next != cov && to <= next[-1].to;
}

bool IsHidden(const std::vector<TAngleRange>& cov, const TAngle& from, const TAngle& to) {
  return IsHidden(cov.data(), int(cov.size()), from, to);
}

namespace {

void CheckCoverage(const TAngleRange* cov, int n) {
  for (int i = 0; i < n; ++i) {
    REQUIRE(cov[i].from < cov[i].to);
    if (i > 0) REQUIRE(cov[i - 1].to < cov[i].from);
  }
}

}  // namespace

void AddCoveredRange(TAngleRange* cov, int& nCov, const TAngle& from, const TAngle& to,
                     bool& wasFullyCovered) {
  wasFullyCovered = false;
  TAngleRange* const end = cov + nCov;
  // Step 1. The ranges that start at or before the new one come first.
  TAngleRange* const next = std::upper_bound(
      cov, end, from, [](const TAngle& f, const TAngleRange& r) { return f < r.from; });

  // Step 2. Join the new range with its predecessor when they overlap or touch; otherwise it
  // becomes a range of its own in front of "next".
  TAngleRange* grown = next;
  if (next != cov) {
    TAngleRange& last = next[-1];
    REQUIRE(last.from <= from);
    if (to <= last.to) {
      wasFullyCovered = true;
      return;
    }
    if (from <= last.to) grown = next - 1;
  }
  const TAngle lower = grown == next ? from : grown->from;

  // Step 3. Swallow the successors that the grown range reaches or touches; past the first gap of
  // positive width every range stays as it was.
  TAngle upper = to;
  TAngleRange* kept = next;  // the first range that stays apart
  for (; kept != end && kept->from <= upper; ++kept)
    if (upper < kept->to) upper = kept->to;

  // Step 4. Move the ranges that stay apart up against the grown range: down over the swallowed
  // ones, or one place up to make room when the new range stands alone.
  TAngleRange* const after = grown + 1;
  if (after < kept)
    std::copy(kept, end, after);
  else if (kept < after)
    std::copy_backward(kept, end, end + 1);
  *grown = TAngleRange(lower, upper);
  nCov = int(after - cov) + int(end - kept);

  CheckCoverage(cov, nCov);
}

void AddCoveredRange(std::vector<TAngleRange>& cov, const TAngle& from, const TAngle& to,
                     bool& wasFullyCovered) {
  int n = int(cov.size());
  cov.emplace_back();  // room for the one range that a merge may add
  AddCoveredRange(cov.data(), n, from, to, wasFullyCovered);
  cov.resize(size_t(n));
}
