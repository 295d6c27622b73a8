// The robot's knowledge map: what the robot has seen, in its own frame, kept up to date by
// replaying its own moves and merging the visible tiles.
//
// The map is square, 2 * (max(w, h) + vis - 1) + 1 cells on a side, with the robot starting in
// its middle cell.  Wherever the robot starts and whichever way it faces, the board then lies
// inside columns and rows vis .. size - vis - 1, and every cell that can come into view (up to
// vis cells beyond an exit of the border) lies inside the map.  The planners depend only on
// relative positions, so the size of the margin changes none of the robot's decisions.
#include "robot/tavrikmy.h"

#include <algorithm>

int TMyBehavior::GetTile(int x, int y) const {
  REQUIRE(0 <= x && x < ww && 0 <= y && y < hh);
  return knownTiles[size_t(y * ww + x)];
}

void TMyBehavior::SetTile(int x, int y, int t) {
  REQUIRE(0 <= x && x < ww && 0 <= y && y < hh);
  knownTiles[size_t(y * ww + x)] = t;
}

bool TMyBehavior::IsFree(int x, int y) const {
  const int t = GetTile(x, y);
  return t == TileClear || t == TileExit;
}

void TMyBehavior::SetUpMap(int w_, int h_, int vis_) {
  w = w_;
  h = h_;
  vis = vis_;
  const int half = std::max(w, h) + vis - 1;
  ww = hh = 2 * half + 1;
  xp = yp = half;
  dir = dirNorth;
  knownTiles.assign(size_t(ww) * size_t(hh), TileUnknown);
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
  const bool unknown = tile == TileUnknown;
  switch (vt.c) {
    case visClear:
      if (!unknown) REQUIRE(tile == TileClear);
      if (unknown) SetTile(x, y, TileClear);
      break;
    case visExit:
      if (!unknown) REQUIRE(tile == TileExit);
      if (unknown) {
        SetTile(x, y, TileExit);
        sawNewExit = true;
      }
      break;
    case visBlockOrWall:
      if (!unknown)
        REQUIRE(tile == TileBlockOrWall || tile == TileBlock || tile == TileWall ||
                tile == TileBlockExit);
      if (unknown) SetTile(x, y, TileBlockOrWall);
      break;
    case visBorderWall:
      if (!unknown) REQUIRE(tile == TileWall);
      if (unknown) SetTile(x, y, TileWall);
      break;
    default:
      REQUIRE(vt.c == visUnknown);
      return;
  }
  if (unknown) isStuck = false;
}
