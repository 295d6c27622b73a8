// Executing a plan one cell at a time: the next cell of the path becomes the moves that bring the
// robot there from where it stands, read off the map of that moment.
//
// The sequences that carry a block aside are those whose costs the search charges: with a free
// neighbour to put it on, pick-up 2, turn with burden 2, drop 1, turn 1, step 1 = 7; without one,
// pick-up 2, step with burden 2, U-turn with burden 2, drop 1, U-turn 1 = 8, the block going back
// onto the cell the robot came from.
#include "robot/queues.h"

#include <cstdlib>

void TMoveQueues::Clear() {
  moveQueue.clear();
  mqDest = -1;
  pathQueue.clear();
  destDir = -1;
}

void TMoveQueues::PushMoves(std::initializer_list<TMove_> moves) {
  moveQueue.insert(moveQueue.end(), moves);
}

TMove_ TMoveQueues::PopMove() {
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! moveQueue.empty());
  // clang-format on
  const TMove_ m = moveQueue.front();
  moveQueue.pop_front();
  return m;
}

void TMoveQueues::PushTurn(int a, int b) {
  switch ((b - a + 4) % 4) {
    case 1: PushMoves({moveTurnLeft}); break;
    case 2: PushMoves({moveUTurn}); break;
    case 3: PushMoves({moveTurnRight}); break;
    default: break;
  }
}

void TMoveQueues::PushPutAside(const TKnowledge& map, int x, int y, int b) {
  const int left = (b + 1) % 4, right = (b + 3) % 4, behind = (b + 2) % 4;
  if (map.IsFree(x + dx[left], y + dy[left]))
    PushMoves({moveTurnLeft, moveDrop, moveTurnRight, moveForward});
  else if (map.IsFree(x + dx[right], y + dy[right]))
    PushMoves({moveTurnRight, moveDrop, moveTurnLeft, moveForward});
  else if (map.IsFree(x + dx[behind], y + dy[behind]))
    PushMoves({moveUTurn, moveDrop, moveUTurn, moveForward});
  else
    PushMoves({moveForward, moveUTurn, moveDrop, moveUTurn});
}

void TMoveQueues::FillMoveQueue(const TKnowledge& map) {
  // Step 1. Take the next cell.
  REQUIRE(moveQueue.empty());
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! pathQueue.empty());
  // clang-format on
  const int ww = map.Ww(), xp = map.Xp(), yp = map.Yp(), dir = map.Dir();
  mqDest = pathQueue.front();
  pathQueue.pop_front();
  const int xd = mqDest % ww, yd = mqDest / ww;

  // Step 2. Turn towards it and step in, carrying a block aside when one is in the way.
  int b = dir;
  if (xd != xp || yd != yp) {
    REQUIRE(abs(xd - xp) + abs(yd - yp) == 1);
    b = yd == yp + 1 ? dirSouth : yd == yp - 1 ? dirNorth : xd == xp - 1 ? dirWest : dirEast;
    PushTurn(dir, b);
    const int t = map.GetTile(xd, yd);
    if (t == TileClear || t == TileExit) {
      PushMoves({moveForward});
    } else if (t == TileBlock || t == TileBlockExit) {
      PushMoves({movePickUp});
      PushPutAside(map, xp, yp, b);
    } else {
      REQUIRE(false);
    }
  }

  // Step 3. At the end of the path, face the way the plan wants.
  if (pathQueue.empty() && destDir >= 0 && destDir != b) {
    PushTurn(b, destDir);
    destDir = -1;
  }
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! moveQueue.empty());
  // clang-format on
}

void TMoveQueues::ConfirmArrival(const TKnowledge& map) {
  if (mqDest == -1) return;
  const int ww = map.Ww(), xp = map.Xp(), yp = map.Yp();
  const bool carries = map.Carries();
  REQUIRE(yp * ww + xp == mqDest);
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! carries);
  // clang-format on
  mqDest = -1;
}
