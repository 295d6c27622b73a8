// Covered-range arithmetic for the visibility sweep.
//
// A sweep keeps the directions blocked so far as a list of closed ranges, sorted and separated by
// gaps of strictly positive width.  Because the gaps are strict, a closed interval lies inside the
// union of the list exactly when it lies inside one single range, which makes the hidden test a
// scan for one containing range.  A cell is visible when any part of positive angular width of
// its extent is uncovered, however small.
#include "game/angles.h"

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
  for (int k = 0; k < nCov; ++k)
    if (cov[k].from <= from && to <= cov[k].to) return true;
  return false;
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
  // Step 1. Copy the ranges that start at or before the new one.
  wasFullyCovered = false;
  std::vector<TAngleRange> cov2;
  cov2.reserve(cov.size() + 1);
  size_t i = 0;
  for (; i < cov.size() && cov[i].from <= from; ++i) cov2.push_back(cov[i]);

  // Step 2. Join the new range with its predecessor when they overlap or touch.
  if (cov2.empty()) {
    cov2.emplace_back(from, to);
  } else {
    TAngleRange& last = cov2.back();
    REQUIRE(last.from <= from);
    if (to <= last.to) {
      wasFullyCovered = true;
      return;
    }
    if (from <= last.to)
      last.to = to;
    else
      cov2.emplace_back(from, to);
  }

  // Step 3. Swallow the successors that the grown range now reaches.
  for (; i < cov.size(); ++i) {
    const TAngleRange& r = cov[i];
    TAngleRange& last = cov2.back();
    if (last.to < r.from)
      cov2.push_back(r);
    else if (last.to < r.to)
      last.to = r.to;
  }

  CheckCoverage(cov2);
  cov.swap(cov2);
}
