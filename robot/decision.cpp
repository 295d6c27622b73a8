// The robot's move decision: follow the plan, or make a new one.
//
// A plan made from the same cell on the same map would find nothing again when the last one found
// nothing (all facings of one cell reach the same states), so a robot with nothing left to try
// turns left without planning until its map or its cell changes.  The map tells what changed
// through its change list, which is consumed here once per turn.
#include "robot/decision.h"

void TDecider::NewGame() {
  search.NewGame();
  predictor.NewGame();
  queues.Clear();
  const size_t nStates = size_t(map.Ww()) * size_t(map.Hh()) * 4;
  groupCands.clear();
  groupCands.reserve(nStates);
  pending.assign(nStates, -1);
  isPickupTest = false;
  isStuck = false;
  stuckCell = -1;
  nPlans = 0;
}

TMove_ TDecider::Move(bool carries_, const std::vector<TVisibleTile>& visibleTiles) {
  map.Update(carries_, visibleTiles);
  const TMove_ m = ChooseMove();
  map.RecordMove(m);
  return m;
}

void TDecider::Sync() {
  if (!map.Changes().empty() || map.Yp() * map.Ww() + map.Xp() != stuckCell) isStuck = false;
  predictor.Forget();
  search.UpdateReach();
  map.ClearChanges();
}

TMove_ TDecider::ChooseMove() {
  Sync();
  // Step 1. Look at the outcome of a pickup test.
  if (isPickupTest) FinishPickupTest();
  // Step 2. Keep executing the moves for the current cell.
  if (!queues.Moves().empty()) return queues.PopMove();
  // Step 3. Arrived at the cell that the moves led to.
  queues.ConfirmArrival(map);
  // Step 4. A new exit drops the rest of the plan, so that the next plan can head for it.
  if (map.SawNewExit()) queues.PathQueue().clear();
  // Step 5. On to the next cell of the path.
  if (!queues.PathQueue().empty()) {
    queues.FillMoveQueue(map);
    return queues.PopMove();
  }
  // Step 6. Plan anew, unless nothing has changed since a plan found nothing.
  if (isStuck) return moveTurnLeft;
  Plan();
  if (isPickupTest) return movePickUp;
  if (queues.PathQueue().empty()) {
    isStuck = true;
    stuckCell = map.Yp() * map.Ww() + map.Xp();
    return moveTurnLeft;
  }
  queues.FillMoveQueue(map);
  return queues.PopMove();
}

void TDecider::PlanPath() {
  Sync();
  Plan();
}

void TDecider::Plan() {
  const std::deque<int>& pathQueue = queues.PathQueue();
  REQUIRE(pathQueue.empty());
  ++nPlans;
  search.StartSearch();
  if (BuildPathToNearestExit()) return;
  if (BuildPathToUnknown()) return;
  if (StartPickupTest()) return;
  BuildPathToPickupTest();
}

void TDecider::DropPlan() {
  queues.Clear();
  isPickupTest = false;
}

void TDecider::ForgetRemembered() {
  predictor.ForgetAll();
  search.ForgetReach();
}

void TDecider::PlanWayTo(int target) {
  queues.SetDestDir(search.BuildPathTo(target, queues.PathQueue()));
}

bool TDecider::BuildPathToNearestExit() {
  if (!search.ReachHasExit()) return false;
  const int* const cells = map.Cells();
  const int best = search.ScanGroups([this, cells](size_t b, size_t e) {
    return search.SmallestIn(b, e, [cells](int s) {
      const int t = cells[size_t(s / 4)];
      return t == TileExit || t == TileBlockExit;
    });
  });
  if (best < 0) return false;
  PlanWayTo(best);
  return true;
}

bool TDecider::StartPickupTest() {
  const std::deque<TMove_>& moveQueue = queues.Moves();
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! isPickupTest);
  // clang-format on
  REQUIRE(moveQueue.empty());
  const int xp = map.Xp(), yp = map.Yp(), dir = map.Dir();
  if (map.GetTile(xp + dx[dir], yp + dy[dir]) != TileBlockOrWall) return false;
  isPickupTest = true;
  return true;
}

void TDecider::BuildPathToPickupTest() {
  const int ww = map.Ww();
  const int bestDest = search.ScanGroups([this, ww](size_t b, size_t e) {
    return search.SmallestIn(b, e, [this, ww](int s) {
      const int d = s % 4, x = (s / 4) % ww, y = (s / 4) / ww;
      return map.GetTile(x + dx[d], y + dy[d]) == TileBlockOrWall;
    });
  });
  if (bestDest >= 0) PlanWayTo(bestDest);
}

void TDecider::FinishPickupTest() {
  const std::deque<TMove_>& moveQueue = queues.Moves();
  REQUIRE(isPickupTest);
  REQUIRE(moveQueue.empty());
  const int xp = map.Xp(), yp = map.Yp(), dir = map.Dir();
  const int tile = map.GetTile(xp + dx[dir], yp + dy[dir]);
  if (map.Carries()) {
    // A block came up: put it down on a free neighbour and step onto its former cell.
    REQUIRE(tile == TileClear);
    queues.PushPutAside(map, xp, yp, dir);
  } else {
    REQUIRE(tile == TileWall);
  }
  isPickupTest = false;
}
