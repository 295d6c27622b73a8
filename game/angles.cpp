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

void CheckCoverage(const std::vector<TAngleRange>& cov2) {
  for (size_t i = 0; i < cov2.size(); ++i) {
    REQUIRE(cov2[i].from < cov2[i].to);
    if (i > 0) REQUIRE(cov2[i - 1].to < cov2[i].from);
  }
}

}  // namespace

void AddCoveredRange(std::vector<TAngleRange>& cov, const TAngle& from, const TAngle& to,
                     bool& wasFullyCovered) {
  wasFullyCovered = false;
  // Step 1. The ranges that start at or before the new one come first.
  const size_t k = size_t(std::upper_bound(cov.begin(), cov.end(), from,
                                           [](const TAngle& f, const TAngleRange& r) {
                                             return f < r.from;
                                           }) -
                          cov.begin());

  // Step 2. Join the new range with its predecessor when they overlap or touch.
  size_t grown = k;
  if (k > 0) {
    TAngleRange& last = cov[k - 1];
    REQUIRE(last.from <= from);
    if (to <= last.to) {
      wasFullyCovered = true;
      return;
    }
    if (from <= last.to) {
      last.to = to;
      grown = k - 1;
    }
  }
  if (grown == k) cov.insert(cov.begin() + std::ptrdiff_t(k), TAngleRange(from, to));

  // Step 3. Swallow the successors that the grown range now reaches or touches; past the first
  // gap of positive width every range stays as it was.
  size_t j = grown + 1;
  for (; j < cov.size() && cov[j].from <= cov[grown].to; ++j)
    if (cov[grown].to < cov[j].to) cov[grown].to = cov[j].to;
  cov.erase(cov.begin() + std::ptrdiff_t(grown + 1), cov.begin() + std::ptrdiff_t(j));

  CheckCoverage(cov);
}
