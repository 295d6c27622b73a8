// The robot's knowledge map: what the robot has seen, in its own frame, kept up to date by
// replaying its own moves and merging the visible tiles.
//
// The map is square, 2 * (max(w, h) + vis - 1) + 1 cells on a side, with the robot starting in
// its middle cell.  Wherever the robot starts and whichever way it faces, the board then lies
// inside columns and rows vis .. size - vis - 1, and every cell that can come into view (up to
// vis cells beyond an exit of the border) lies inside the map.  Ties between states are broken by
// index, which orders cells by row, then column, the same way wherever the board lies on the map.
//
// Every write goes through SetTile, which also keeps, for each cell, the number of frontier cells
// near it, and the list of changed cells from which the planners bring their own records (the
// remembered view predictions, the reachable area) up to date.
#include "robot/knowledge.h"

#include <algorithm>

bool TKnowledge::IsFrontierCell(int x, int y) const {
  if (x < vis || x >= ww - vis || y < vis || y >= hh - vis) return false;
  if (GetTile(x, y) != TileUnknown) return false;
  for (int v = -1; v <= 1; ++v)
    for (int u = -1; u <= 1; ++u)
      if (GetTile(x + u, y + v) != TileUnknown) return true;
  return false;
}

void TKnowledge::AddFrontierSquare(int x, int y, int delta) {
  for (int yy = y - vis; yy <= y + vis; ++yy) {
    int* const row = &frontierNear[size_t(yy * ww)];
    for (int xx = x - vis; xx <= x + vis; ++xx) row[xx] += delta;
  }
}

void TKnowledge::SetTile(int x, int y, int t) {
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
  const int pos = y * ww + x;
  if (!changedMark[size_t(pos)]) {
    changedMark[size_t(pos)] = 1;
    changes.push_back(TTileChange{pos, old});
  }
}

void TKnowledge::ClearChanges() {
  for (const TTileChange& c : changes) changedMark[size_t(c.pos)] = 0;
  changes.clear();
}

void TKnowledge::Place(int x, int y, int dir_) {
  const int tile = GetTile(x, y);
  REQUIRE(tile == TileClear || tile == TileExit);
  REQUIRE(0 <= dir_ && dir_ < 4);
  xp = x;
  yp = y;
  dir = dir_;
}

void TKnowledge::NewGame(int w_, int h_, int vis_) {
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
  changedMark.assign(nCells, 0);
  changes.clear();
  changes.reserve(nCells);
  SetTile(xp, yp, TileClear);
  carries = false;
  isFirstMove = true;
  sawNewExit = false;
}

void TKnowledge::Update(bool carries_, const std::vector<TVisibleTile>& visibleTiles) {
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

void TKnowledge::ReplayLastMove(bool carries_) {
  const int fx = xp + dx[dir], fy = yp + dy[dir];
  switch (lastMove) {
    case moveForward:
      xp = fx;
      yp = fy;
      return;
    case moveTurnLeft: dir = (dir + 1) % 4; return;
    case moveTurnRight: dir = (dir + 3) % 4; return;
    case moveUTurn: dir = (dir + 2) % 4; return;
    case moveDrop: {
      REQUIRE(carries);
      // The condition is the contract's text, spaced as its message reads.
      // clang-format off
      REQUIRE(! carries_);
      // clang-format on
      const int t = GetTile(fx, fy);
      REQUIRE(t == TileClear || t == TileExit);
      SetTile(fx, fy, t == TileClear ? TileBlock : TileBlockExit);
      return;
    }
    case movePickUp: {
      // The condition is the contract's text, spaced as its message reads.
      // clang-format off
      REQUIRE(! carries);
      // clang-format on
      const int t = GetTile(fx, fy);
      REQUIRE(t == TileBlock || t == TileBlockOrWall || t == TileBlockExit);
      if (t == TileBlockOrWall) {
        // A pickup test: a wall does not come up.
        SetTile(fx, fy, carries_ ? TileClear : TileWall);
      } else {
        REQUIRE(carries_);
        SetTile(fx, fy, t == TileBlock ? TileClear : TileExit);
      }
      return;
    }
  }
  REQUIRE(false);
}

void TKnowledge::MergeVisibleTile(const TVisibleTile& vt) {
  const TViewFrame frame(dir);
  const int x = frame.CellX(xp, vt), y = frame.CellY(yp, vt);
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
    default: REQUIRE(c == visUnknown);
  }
}
