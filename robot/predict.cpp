// What the robot would see from a state, predicted on its own map.
//
// This is the game's visibility sweep run over the knowledge map: the same cone, the same visiting
// order (nearest row first, each row from the centre outward, left before right), the same exact
// cell extents and the same hidden test, so that the answer is what the game will show as far as
// the map is right.  It differs in what it produces (only whether some TileUnknown cell is
// visible) and in stopping early: at the first visible unknown cell, or as soon as the covered
// ranges have joined into one and nothing further can come into view.  The covered ranges live
// in the caller's fixed array and are merged in place, so a prediction allocates nothing.
#include "robot/tavrikmy.h"

namespace {

void CheckCoverage(const TAngleRange* cov, int n2) {
  for (int i = 0; i < n2; ++i) {
    REQUIRE(cov[i].from < cov[i].to);
    if (i > 0) REQUIRE(cov[i - 1].to < cov[i].from);
  }
}

}  // namespace

void AddCoveredRange(TAngleRange* cov, int& nCov, const TAngle& from, const TAngle& to,
                     bool& wasFullyCovered) {
  // Step 1. Find the ranges that start at or before the new one.
  wasFullyCovered = false;
  const int n = nCov;
  int n2 = 0;
  while (n2 < n && cov[n2].from <= from) ++n2;
  REQUIRE(n2 > 0);

  // Step 2. Keep the first successor safe before anything is written over it.
  TAngleRange next;
  int i = n2;
  bool exhausted = n2 >= n;
  if (!exhausted) {
    next = cov[n2];
    i = n2 + 1;
  }

  // Step 3. Join the new range with its predecessor, or write it after it.
  {
    TAngleRange& last = cov[n2 - 1];
    REQUIRE(last.from <= from);
    if (to <= last.to) {
      wasFullyCovered = true;
      return;
    }
    if (from <= last.to) {
      last.to = to;
    } else {
      cov[n2] = TAngleRange(from, to);
      ++n2;
    }
  }

  // Step 4. Move the successors down, joining those that the grown range reaches.  The write
  // position never passes the read position, and the range a write may cover is already read.
  while (!exhausted) {
    const bool atEnd = i >= n;
    TAngleRange next2;
    if (!atEnd) next2 = cov[i++];
    TAngleRange& last = cov[n2 - 1];
    if (last.to < next.from) {
      cov[n2] = next;
      ++n2;
    } else if (last.to < next.to) {
      last.to = next.to;
    }
    next = next2;
    exhausted = atEnd;
  }

  CheckCoverage(cov, n2);
  nCov = n2;
}

bool TMyBehavior::AreAnyUnknownFieldsVisible(int x, int y, int facing, TAngleRange* cov,
                                             int maxCov) const {
  REQUIRE(vis <= x && x < ww - vis && vis <= y && y < hh - vis);
  // Step 1. Start with the directions outside the 90-degree cone covered.
  int nCov = 2;
  cov[0] = TAngleRange(TAngle(1, -(2 * h + 1)), TAngle(1, -1));
  cov[1] = TAngleRange(TAngle(1, 1), TAngle(1, 2 * h + 1));

  // Step 2. Visit the cone row by row, each row from the centre outward, left before right
  // (the order of coneExt).
  const size_t nCone = coneExt.size();
  const int* const off = &coneOff[size_t(facing) * nCone];
  const int* const here = &knownTiles[size_t(y * ww + x)];
  for (size_t k = 0; k < nCone; ++k) {
    const TAngleRange& ext = coneExt[k];
    if (IsHidden(cov, nCov, ext.from, ext.to)) continue;

    // Step 3. A visible cell: unknown ends the sweep, a blocking one shadows what lies behind.
    switch (here[off[k]]) {
      case TileUnknown:
        return true;
      case TileClear:
      case TileExit:
        break;
      case TileBlock:
      case TileBlockExit:
      case TileWall:
      case TileBlockOrWall: {
        bool wasFullyCovered = false;
        AddCoveredRange(cov, nCov, ext.from, ext.to, wasFullyCovered);
        REQUIRE(nCov <= maxCov);
        REQUIRE(! wasFullyCovered);
        break;
      }
      default:
        REQUIRE(false);
    }
    // Step 4. One range left: the two outer ranges have joined and the cone is covered.
    if (nCov == 1) return false;
  }
  return false;
}
