// What the robot would see from a state, predicted on its own map.
//
// The sweep differs from the game's in what it produces, only whether some TileUnknown cell is
// visible, and in stopping early: at the first visible unknown cell, or as soon as the covered
// ranges have joined into one and nothing further can come into view.  An unknown cell is thus
// never merged.  The covered ranges live in a fixed array and are merged in place, so a
// prediction allocates nothing.
//
// A prediction depends only on the cells of its view cone, and only on how each lets sight
// through (unknown, transparent or blocking), so it is remembered until one of them changes so.
#include "robot/predict.h"

#include <algorithm>

namespace {

// How a map code lets sight through: 0 unknown, 1 transparent, 2 blocking.
int SightClass(int t) { return t == TileUnknown ? 0 : (t == TileClear || t == TileExit) ? 1 : 2; }

}  // namespace

void TViewPredictor::NewGame() {
  ww = map.Ww();
  hh = map.Hh();
  vis = map.Vis();
  h = map.H();
  const size_t nCone = size_t(vis * vis + 2 * vis);
  coneExt.clear();
  coneExt.reserve(nCone);
  coneOff.assign(4 * nCone, 0);
  for (int d = 1; d <= vis; ++d)
    for (int a = 0; a <= 2 * d; ++a) {
      const int l = a % 2 == 0 ? a / 2 : -(a + 1) / 2;
      const size_t k = coneExt.size();
      coneExt.push_back(CellExtent(d, l));
      for (int f = 0; f < 4; ++f) {
        const TViewFrame v(f);
        coneOff[size_t(f) * nCone + k] = (d * v.fy + l * v.ry) * ww + d * v.fx + l * v.rx;
      }
    }
  cov.assign(nCone + 2, TAngleRange());
  predCache.assign(size_t(ww) * size_t(hh) * 4, int8_t(-1));
}

bool TViewPredictor::AreAnyUnknownFieldsVisible(int x, int y, int facing, TAngleRange* cov,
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
  const int* const here = map.Cells() + (y * ww + x);
  for (size_t k = 0; k < nCone; ++k) {
    const TAngleRange& ext = coneExt[k];
    if (IsHidden(cov, nCov, ext.from, ext.to)) continue;

    // Step 3. A visible cell: unknown ends the sweep, a blocking one shadows what lies behind.
    switch (here[off[k]]) {
      case TileUnknown: return true;
      case TileClear:
      case TileExit: break;
      case TileBlock:
      case TileBlockExit:
      case TileWall:
      case TileBlockOrWall: {
        bool wasFullyCovered = false;
        AddCoveredRange(cov, nCov, ext.from, ext.to, wasFullyCovered);
        REQUIRE(nCov <= maxCov);
        // The condition is the contract's text, spaced as its message reads.
        // clang-format off
        REQUIRE(! wasFullyCovered);
        // clang-format on
        break;
      }
      default: REQUIRE(false);
    }
    // Step 4. One range left: the two outer ranges have joined and the cone is covered.
    if (nCov == 1) return false;
  }
  return false;
}

bool TViewPredictor::SeesUnknown(int state) {
  int8_t& known = predCache[size_t(state)];
  if (known < 0) {
    const int d = state % 4, x = (state / 4) % ww, y = (state / 4) / ww;
    known = AreAnyUnknownFieldsVisible(x, y, d, cov.data(), int(cov.size())) ? 1 : 0;
  }
  return known == 1;
}

void TViewPredictor::ForgetAround(int x, int y) {
  // (x, y) lies in the cone of the state (sx, sy, d) when it is f = 1 .. vis cells ahead of it
  // and at most f cells aside.
  for (int d = 0; d < 4; ++d) {
    const TViewFrame v(d);
    for (int f = 1; f <= vis; ++f)
      for (int l = -f; l <= f; ++l) {
        const int sx = x - f * v.fx - l * v.rx, sy = y - f * v.fy - l * v.ry;
        if (0 <= sx && sx < ww && 0 <= sy && sy < hh)
          predCache[size_t((sy * ww + sx) * 4 + d)] = -1;
      }
  }
}

void TViewPredictor::Forget() {
  const int* const cells = map.Cells();
  for (const TTileChange& c : map.Changes())
    if (SightClass(c.old) != SightClass(cells[size_t(c.pos)])) ForgetAround(c.pos % ww, c.pos / ww);
}

void TViewPredictor::ForgetAll() { std::fill(predCache.begin(), predCache.end(), int8_t(-1)); }
