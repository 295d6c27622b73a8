// Cheapest ways over robot states (a cell and a facing) on the knowledge map.
//
// The transition costs are the game's costs of exactly the move sequences that the path queue
// later issues: a turn or a step costs 1; a step through a block costs 7 when the robot's cell has
// a free neighbour to its left, right or behind to put the block on, and 8 otherwise (the block
// then goes back onto the robot's former cell).  Which of several equally cheap predecessors a
// state keeps follows from the heap's tie rules and the fixed order in which transitions are
// offered, so the paths the robot walks depend on both.
//
// A planning step does not need the whole table, only the cheapest state of some kind, the first
// in index order on equal cost.  So the search settles states one cost at a time and the planners
// look at each complete cost group before more is settled; the table they see for the groups
// they look at is exactly that of a full search.  Whether a planner can find anything at all is
// decided beforehand from the area reachable from the robot, so a planner that will fail does not
// settle the whole table to find out.
#include "robot/tavrikmy.h"

#include <algorithm>

void TMyBehavior::StartSearch() {
  // Step 1. Forget the previous search: only the states it reached hold anything.
  for (const int s : spTouched) spLen[size_t(s)] = spPrev[size_t(s)] = -1;
  spHeap.Forget(spTouched);
  spTouched.clear();
  settled.clear();
  groupEnds.clear();

  // Step 2. Start from the robot's own state.
  const int start = (yp * ww + xp) * 4 + dir;
  spLen[size_t(start)] = 0;
  spTouched.push_back(start);
  spHeap.Update(start, 0);
}

void TMyBehavior::RelaxState(int from, int to, int cost) {
  if (spLen[size_t(to)] < 0 || cost < spLen[size_t(to)]) {
    if (spLen[size_t(to)] < 0) spTouched.push_back(to);
    spLen[size_t(to)] = cost;
    spHeap.Update(to, cost);
    spPrev[size_t(to)] = from;
  }
}

bool TMyBehavior::SettleGroup() {
  if (spHeap.Empty()) return false;
  // Every transition costs at least 1, so settling this group adds no state of the same cost:
  // the group is complete, and every settled state has its final cost and predecessor.
  const int groupCost = spHeap.TopKey();
  while (!spHeap.Empty() && spHeap.TopKey() == groupCost) {
    // Step 3. Settle the cheapest state; offer left, U-turn, right, forward.
    const THeap<int, int>::TRec rec = spHeap.Pop();
    const int state = rec.value, stateCost = rec.key;
    REQUIRE(spLen[state] == stateCost);
    settled.push_back(state);
    const int d = state % 4, pos = state / 4;
    const int x = pos % ww, y = pos / ww;
    RelaxState(state, pos * 4 + (d + 1) % 4, stateCost + 1);
    RelaxState(state, pos * 4 + (d + 2) % 4, stateCost + 1);
    RelaxState(state, pos * 4 + (d + 3) % 4, stateCost + 1);

    const int fx = x + dx[d], fy = y + dy[d];
    const int t = GetTile(fx, fy);
    const int next = (fy * ww + fx) * 4 + d;
    if (t == TileClear || t == TileExit) {
      RelaxState(state, next, stateCost + 1);
    } else if (t == TileBlock || t == TileBlockExit) {
      const bool roomAside = IsFree(x + dx[(d + 1) % 4], y + dy[(d + 1) % 4]) ||
                             IsFree(x + dx[(d + 3) % 4], y + dy[(d + 3) % 4]) ||
                             IsFree(x + dx[(d + 2) % 4], y + dy[(d + 2) % 4]);
      RelaxState(state, next, stateCost + (roomAside ? 7 : 8));
    }
  }
  groupEnds.push_back(int(settled.size()));
  return true;
}

void TMyBehavior::BuildPathQueue() {
  StartSearch();
  while (SettleGroup()) {
  }
}

void TMyBehavior::Flood(int seed) {
  // Cells on the map's outer ring are never seen (everything the robot sees lies at least one
  // cell inside), so they stay unknown and the flood never steps onto them: every neighbour it
  // reads lies on the map.
  const int step[4] = {1, -ww, -1, ww};
  size_t i = reachCells.size();
  reachMark[size_t(seed)] = 1;
  reachCells.push_back(seed);
  for (; i < reachCells.size(); ++i) {
    const int pos = reachCells[i];
    const int t = knownTiles[size_t(pos)];
    if (t == TileExit || t == TileBlockExit) reachHasExit = true;
    for (const int s : step) {
      const int n = pos + s;
      const int tn = knownTiles[size_t(n)];
      if (reachMark[size_t(n)]) continue;
      if (tn == TileClear || tn == TileExit || tn == TileBlock || tn == TileBlockExit) {
        reachMark[size_t(n)] = 1;
        reachCells.push_back(n);
      }
    }
  }
}

void TMyBehavior::UpdateReach() {
  const int start = yp * ww + xp;
  if (!reachMark[size_t(start)]) Flood(start);
  // A new passable cell next to the area joins it, with whatever it connects to.
  for (const int pos : newPassable) {
    if (reachMark[size_t(pos)]) continue;
    if (reachMark[size_t(pos + 1)] || reachMark[size_t(pos - 1)] ||
        reachMark[size_t(pos + ww)] || reachMark[size_t(pos - ww)])
      Flood(pos);
  }
  newPassable.clear();
}

int TMyBehavior::BuildPathTo(int target) {
  const int startPos = yp * ww + xp;
  const int startState = startPos * 4 + dir;
  pathQueue.clear();
  int state = target;
  REQUIRE(spLen[state] >= 0);
  // Walk the predecessors back to the start; turns within a cell leave one entry.
  do {
    const int pos = state / 4;
    if (pos == startPos && !pathQueue.empty()) break;
    if (pathQueue.empty() || pathQueue.front() != pos) pathQueue.push_front(pos);
    state = spPrev[size_t(state)];
    REQUIRE(state >= 0);
  } while (state != startState);
  destDir = target % 4;
  return destDir;
}
