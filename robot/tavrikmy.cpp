// The robot's life cycle and its move decision.
//
// In every GetMove the robot first brings its map up to date, then either returns the next move
// of its current plan or plans anew: the cheapest exit; else the cheapest state that would see
// something unknown; else a pickup test on the solid-looking cell in front of it; else the way to
// the cheapest state that faces such a cell.  When none of them yields anything the robot turns
// left, and it does not plan again until its map or its cell changes, since a plan made from the
// same cell on the same map would find nothing again (all facings of one cell reach the same
// states).
#include "robot/tavrikmy.h"

std::string TMyBehavior::GetName() { return "TMyBehavior"; }

void TMyBehavior::NewGame(int w_, int h_, int vis_) {
  SetUpMap(w_, h_, vis_);
  const size_t nStates = size_t(ww) * size_t(hh) * 4;
  spPrev.assign(nStates, -1);
  spLen.assign(nStates, -1);
  spHeap.Reset(int(nStates));
  spTouched.clear();
  spTouched.reserve(nStates);
  settled.clear();
  settled.reserve(nStates);
  groupEnds.clear();
  groupEnds.reserve(nStates);
  groupCands.clear();
  groupCands.reserve(nStates);
  pending.clear();
  pending.reserve(nStates);
  cov.assign(size_t(vis * vis + 2 * vis + 2), TAngleRange());

  moveQueue.clear();
  mqDest = -1;
  pathQueue.clear();
  destDir = -1;
  sawNewExit = false;
  isPickupTest = false;
  isStuck = false;
  nPlans = 0;
}

TMove_ TMyBehavior::GetMove(bool carries_, std::vector<TVisibleTile> visibleTiles) {
  UpdateKnowledge(carries_, std::move(visibleTiles));
  isFirstMove = false;
  const TMove_ m = ChooseMove();
  lastMove = m;
  return m;
}

void TMyBehavior::GameOver(bool, std::string) {}

TMove_ TMyBehavior::ChooseMove() {
  // Step 1. Look at the outcome of a pickup test.
  if (isPickupTest) FinishPickupTest();
  // Step 2. Keep executing the moves for the current cell.
  if (!moveQueue.empty()) return PopMove();
  // Step 3. Arrived at the cell that the moves led to.
  if (mqDest != -1) {
    REQUIRE(yp * ww + xp == mqDest);
    REQUIRE(! carries);
    mqDest = -1;
  }
  // Step 4. A new exit drops the rest of the plan, so that the next plan can head for it.
  if (sawNewExit) pathQueue.clear();
  // Step 5. On to the next cell of the path.
  if (!pathQueue.empty()) {
    FillMoveQueue();
    return PopMove();
  }
  // Step 6. Plan anew, unless nothing has changed since a plan found nothing.
  if (isStuck) return moveTurnLeft;
  PlanPath();
  if (isPickupTest) return movePickUp;
  if (pathQueue.empty()) {
    isStuck = true;
    return moveTurnLeft;
  }
  FillMoveQueue();
  return PopMove();
}

void TMyBehavior::PlanPath() {
  REQUIRE(pathQueue.empty());
  ++nPlans;
  StartSearch();
  UpdateReach();
  if (BuildPathToNearestExit()) return;
  if (BuildPathToUnknown()) return;
  if (StartPickupTest()) return;
  BuildPathToPickupTest();
}

bool TMyBehavior::BuildPathToNearestExit() {
  if (!reachHasExit) return false;
  const int best = ScanGroups([this](size_t b, size_t e) {
    return SmallestIn(b, e, [this](int s) {
      const int t = knownTiles[size_t(s / 4)];
      return t == TileExit || t == TileBlockExit;
    });
  });
  if (best < 0) return false;
  BuildPathTo(best);
  return true;
}

bool TMyBehavior::StartPickupTest() {
  REQUIRE(! isPickupTest);
  REQUIRE(moveQueue.empty());
  if (GetTile(xp + dx[dir], yp + dy[dir]) != TileBlockOrWall) return false;
  isPickupTest = true;
  return true;
}

void TMyBehavior::BuildPathToPickupTest() {
  const int bestDest = ScanGroups([this](size_t b, size_t e) {
    return SmallestIn(b, e, [this](int s) {
      const int d = s % 4, x = (s / 4) % ww, y = (s / 4) / ww;
      return GetTile(x + dx[d], y + dy[d]) == TileBlockOrWall;
    });
  });
  if (bestDest >= 0) BuildPathTo(bestDest);
}

void TMyBehavior::FinishPickupTest() {
  REQUIRE(isPickupTest);
  REQUIRE(moveQueue.empty());
  const int tile = GetTile(xp + dx[dir], yp + dy[dir]);
  if (carries) {
    // A block came up: put it down on a free neighbour and step onto its former cell.
    REQUIRE(tile == TileClear);
    PushPutAside(xp, yp, dir);
  } else {
    REQUIRE(tile == TileWall);
  }
  isPickupTest = false;
}

std::unique_ptr<IBehavior> CreateMyBehavior() { return std::make_unique<TMyBehavior>(); }
