// The robot's knowledge map: what the robot has seen, in its own frame, kept up to date by
// replaying its own moves and merging the visible tiles.
//
// The map is square, 2 * (max(w, h) + vis - 1) + 1 cells on a side, with the robot starting in
// its middle cell.  Wherever the robot starts and whichever way it faces, the board then lies
// inside columns and rows vis .. size - vis - 1, and every cell that can come into view (up to
// vis cells beyond an exit of the border) lies inside the map.  Ties between states are broken by
// index, which orders cells by row, then column, the same way wherever the board lies on the map.
//
// Every write goes through SetTile, which also keeps what the planners would otherwise recompute
// from the whole map on every planning step: for each cell the number of frontier cells near it,
// the remembered view predictions (forgotten where a change falls into a view cone), and the
// cells that have become passable, from which the reachable area grows.
#include "robot/tavrikmy.h"

#include <algorithm>

namespace {

// How a map code lets sight through: 0 unknown, 1 transparent, 2 blocking.
int SightClass(int t) { return t == TileUnknown ? 0 : (t == TileClear || t == TileExit) ? 1 : 2; }

bool IsPassable(int t) {
  return t == TileClear || t == TileExit || t == TileBlock || t == TileBlockExit;
}

}  // namespace

bool TMyBehavior::IsFrontierCell(int x, int y) const {
  if (x < vis || x >= ww - vis || y < vis || y >= hh - vis) return false;
  if (GetTile(x, y) != TileUnknown) return false;
  for (int v = -1; v <= 1; ++v)
    for (int u = -1; u <= 1; ++u)
      if (GetTile(x + u, y + v) != TileUnknown) return true;
  return false;
}

void TMyBehavior::AddFrontierSquare(int x, int y, int delta) {
  for (int yy = y - vis; yy <= y + vis; ++yy) {
    int* const row = &frontierNear[size_t(yy * ww)];
    for (int xx = x - vis; xx <= x + vis; ++xx) row[xx] += delta;
  }
}

void TMyBehavior::ForgetPredictions(int x, int y) {
  // (x, y) lies in the cone of the state (sx, sy, d) when it is f = 1 .. vis cells ahead of it
  // and at most f cells aside.
  for (int d = 0; d < 4; ++d) {
    const int r = (d + 3) % 4;
    for (int f = 1; f <= vis; ++f)
      for (int l = -f; l <= f; ++l) {
        const int sx = x - f * dx[d] - l * dx[r], sy = y - f * dy[d] - l * dy[r];
        if (0 <= sx && sx < ww && 0 <= sy && sy < hh) predCache[size_t((sy * ww + sx) * 4 + d)] = -1;
      }
  }
}

void TMyBehavior::SetTile(int x, int y, int t) {
  const int old = GetTile(x, y);
  if (old == t) return;
  // A cell that leaves TileUnknown stops being a frontier cell and may make its unknown
  // neighbours frontier cells.
  bool wasFrontier[9] = {};
  if (old == TileUnknown)
    for (int k = 0; k < 9; ++k) wasFrontier[k] = IsFrontierCell(x + k % 3 - 1, y + k / 3 - 1);
  knownTiles[size_t(y * ww + x)] = t;
  if (old == TileUnknown)
    for (int k = 0; k < 9; ++k) {
      const int cx = x + k % 3 - 1, cy = y + k / 3 - 1;
      const bool isFrontier = IsFrontierCell(cx, cy);
      if (isFrontier != wasFrontier[k]) AddFrontierSquare(cx, cy, isFrontier ? 1 : -1);
    }
  if (SightClass(old) != SightClass(t)) ForgetPredictions(x, y);
  if (!IsPassable(old) && IsPassable(t)) newPassable.push_back(y * ww + x);
}

void TMyBehavior::SetUpCone() {
  coneExt.clear();
  coneOff.assign(size_t(4 * (vis * vis + 2 * vis)), 0);
  for (int d = 1; d <= vis; ++d)
    for (int a = 0; a <= 2 * d; ++a) {
      const int l = a % 2 == 0 ? a / 2 : -(a + 1) / 2;
      const size_t k = coneExt.size();
      coneExt.push_back(CellExtent(d, l));
      for (int f = 0; f < 4; ++f) {
        const int r = (f + 3) % 4;
        coneOff[size_t(f) * (coneOff.size() / 4) + k] =
            (d * dy[f] + l * dy[r]) * ww + d * dx[f] + l * dx[r];
      }
    }
}

void TMyBehavior::SetUpMap(int w_, int h_, int vis_) {
  w = w_;
  h = h_;
  vis = vis_;
  const int half = std::max(w, h) + vis - 1;
  ww = hh = 2 * half + 1;
  xp = yp = half;
  dir = dirNorth;
  const size_t nCells = size_t(ww) * size_t(hh);
  knownTiles.assign(nCells, TileUnknown);
  frontierNear.assign(nCells, 0);
  predCache.assign(nCells * 4, int8_t(-1));
  reachMark.assign(nCells, 0);
  reachCells.clear();
  reachCells.reserve(nCells);
  newPassable.clear();
  newPassable.reserve(nCells);
  reachHasExit = false;
  SetUpCone();
  SetTile(xp, yp, TileClear);
  isFirstMove = true;
  sawNewExit = false;
}

void TMyBehavior::UpdateKnowledge(bool carries_, std::vector<TVisibleTile> visibleTiles) {
  // Step 1. The robot stands on free ground before the replay ...
  {
    const int tile = GetTile(xp, yp);
    REQUIRE(tile == TileClear || tile == TileExit);
  }
  // Step 2. ... replays what its previous move did ...
  if (!isFirstMove) ReplayLastMove(carries_);
  carries = carries_;
  // Step 3. ... and after it.
  {
    const int tile = GetTile(xp, yp);
    REQUIRE(tile == TileClear || tile == TileExit);
  }
  // Step 4. Merge the view.
  sawNewExit = false;
  for (const TVisibleTile& vt : visibleTiles) MergeVisibleTile(vt);
}

void TMyBehavior::ReplayLastMove(bool carries_) {
  const int fx = xp + dx[dir], fy = yp + dy[dir];
  switch (lastMove) {
    case moveForward:
      xp = fx;
      yp = fy;
      isStuck = false;
      return;
    case moveTurnLeft:
      dir = (dir + 1) % 4;
      return;
    case moveTurnRight:
      dir = (dir + 3) % 4;
      return;
    case moveUTurn:
      dir = (dir + 2) % 4;
      return;
    case moveDrop: {
      REQUIRE(carries);
      REQUIRE(! carries_);
      const int t = GetTile(fx, fy);
      REQUIRE(t == TileClear || t == TileExit);
      SetTile(fx, fy, t == TileClear ? TileBlock : TileBlockExit);
      isStuck = false;
      return;
    }
    case movePickUp: {
      REQUIRE(! carries);
      const int t = GetTile(fx, fy);
      REQUIRE(t == TileBlock || t == TileBlockOrWall || t == TileBlockExit);
      if (t == TileBlockOrWall) {
        // A pickup test: a wall does not come up.
        SetTile(fx, fy, carries_ ? TileClear : TileWall);
      } else {
        REQUIRE(carries_);
        SetTile(fx, fy, t == TileBlock ? TileClear : TileExit);
      }
      isStuck = false;
      return;
    }
  }
  REQUIRE(false);
}

void TMyBehavior::MergeVisibleTile(const TVisibleTile& vt) {
  const int r = (dir + 3) % 4;
  const int x = xp + dx[dir] * vt.y + dx[r] * vt.x;
  const int y = yp + dy[dir] * vt.y + dy[r] * vt.x;
  const int tile = GetTile(x, y);
  // Nothing on the map's outer ring is ever seen, so the flood of the reachable area can read
  // the neighbours of every cell it enters without a bounds check.
  REQUIRE(0 < x && x < ww - 1 && 0 < y && y < hh - 1);
  const bool unknown = tile == TileUnknown;
  const char c = vt.c;
  switch (c) {
    case visClear:
      if (unknown)
        SetTile(x, y, TileClear);
      else
        REQUIRE(tile == TileClear);
      break;
    case visExit:
      if (unknown) {
        SetTile(x, y, TileExit);
        sawNewExit = true;
      } else {
        REQUIRE(tile == TileExit);
      }
      break;
    case visBlockOrWall:
      if (unknown)
        SetTile(x, y, TileBlockOrWall);
      else
        REQUIRE(tile == TileBlockOrWall || tile == TileBlock || tile == TileWall ||
                tile == TileBlockExit);
      break;
    case visBorderWall:
      if (unknown)
        SetTile(x, y, TileWall);
      else
        REQUIRE(tile == TileWall);
      break;
    default:
      REQUIRE(c == visUnknown);
      return;
  }
  if (unknown) isStuck = false;
}
