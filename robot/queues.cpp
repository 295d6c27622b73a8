// Executing a plan one cell at a time: the next cell of the path queue becomes the moves that
// bring the robot there from where it stands, read off the map of that moment.
#include "robot/tavrikmy.h"

#include <cstdlib>

void TMyBehavior::PushMoves(std::initializer_list<TMove_> moves) {
  moveQueue.insert(moveQueue.end(), moves);
}

TMove_ TMyBehavior::PopMove() {
  REQUIRE(! moveQueue.empty());
  const TMove_ m = moveQueue.front();
  moveQueue.pop_front();
  return m;
}

void TMyBehavior::PushTurn(int a, int b) {
  switch ((b - a + 4) % 4) {
    case 1:
      PushMoves({moveTurnLeft});
      break;
    case 2:
      PushMoves({moveUTurn});
      break;
    case 3:
      PushMoves({moveTurnRight});
      break;
    default:
      break;
  }
}

void TMyBehavior::PushBlockSequence(int x, int y, int b) {
  PushMoves({movePickUp});
  PushPutAside(x, y, b);
}

void TMyBehavior::PushPutAside(int x, int y, int b) {
  const int left = (b + 1) % 4, right = (b + 3) % 4, behind = (b + 2) % 4;
  if (IsFree(x + dx[left], y + dy[left]))
    PushMoves({moveTurnLeft, moveDrop, moveTurnRight, moveForward});
  else if (IsFree(x + dx[right], y + dy[right]))
    PushMoves({moveTurnRight, moveDrop, moveTurnLeft, moveForward});
  else if (IsFree(x + dx[behind], y + dy[behind]))
    PushMoves({moveUTurn, moveDrop, moveUTurn, moveForward});
  else
    PushMoves({moveForward, moveUTurn, moveDrop, moveUTurn});
}

void TMyBehavior::FillMoveQueue() {
  // Step 1. Take the next cell.
  REQUIRE(moveQueue.empty());
  REQUIRE(! pathQueue.empty());
  mqDest = pathQueue.front();
  pathQueue.pop_front();
  const int xd = mqDest % ww, yd = mqDest / ww;

  // Step 2. Turn towards it and step in, carrying a block aside when one is in the way.
  int b = dir;
  if (xd != xp || yd != yp) {
    REQUIRE(abs(xd - xp) + abs(yd - yp) == 1);
    b = yd == yp + 1 ? dirSouth : yd == yp - 1 ? dirNorth : xd == xp - 1 ? dirWest : dirEast;
    PushTurn(dir, b);
    const int t = GetTile(xd, yd);
    if (t == TileClear || t == TileExit)
      PushMoves({moveForward});
    else if (t == TileBlock || t == TileBlockExit)
      PushBlockSequence(xp, yp, b);
    else
      REQUIRE(false);
  }

  // Step 3. At the end of the path, face the way the plan wants.
  if (pathQueue.empty() && destDir >= 0 && destDir != b) {
    PushTurn(b, destDir);
    destDir = -1;
  }
  REQUIRE(! moveQueue.empty());
}
