// Cheapest ways over robot states (a cell and a facing) on the knowledge map.
//
// A planning step does not need the whole table, only the cheapest state of some kind, the first
// in index order on equal cost.  So the search settles states one cost at a time and the planners
// look at each complete cost group before more is settled.  Every transition costs at least 1, so
// settling a group adds no state of the same cost: a group is complete once settled, and every
// state in it has its final cost and predecessor.
#include "robot/search.h"

void TStateSearch::NewGame() {
  ww = map.Ww();
  const size_t nCells = size_t(ww) * size_t(map.Hh()), nStates = nCells * 4;
  spPrev.assign(nStates, -1);
  spLen.assign(nStates, -1);
  spHeap.Reset(int(nStates));
  spTouched.clear();
  spTouched.reserve(nStates);
  settled.clear();
  settled.reserve(nStates);
  groupEnds.clear();
  groupEnds.reserve(nStates);
  start = -1;
  reachMark.assign(nCells, 0);
  reachCells.clear();
  reachCells.reserve(nCells);
  reachHasExit = false;
}

void TStateSearch::StartSearch() {
  // Step 1. Forget the previous search: only the states it reached hold anything.
  for (const int s : spTouched) spLen[size_t(s)] = spPrev[size_t(s)] = -1;
  spHeap.Forget(spTouched);
  spTouched.clear();
  settled.clear();
  groupEnds.clear();

  // Step 2. Start from the robot's own state.
  start = (map.Yp() * ww + map.Xp()) * 4 + map.Dir();
  spLen[size_t(start)] = 0;
  spTouched.push_back(start);
  spHeap.Update(start, 0);
}

void TStateSearch::RelaxState(int from, int to, int cost) {
  if (spLen[size_t(to)] < 0 || cost < spLen[size_t(to)]) {
    if (spLen[size_t(to)] < 0) spTouched.push_back(to);
    spLen[size_t(to)] = cost;
    spHeap.Update(to, cost);
    spPrev[size_t(to)] = from;
  }
}

bool TStateSearch::SettleGroup() {
  if (spHeap.Empty()) return false;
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
    const int t = map.GetTile(fx, fy);
    const int next = (fy * ww + fx) * 4 + d;
    if (t == TileClear || t == TileExit) {
      RelaxState(state, next, stateCost + 1);
    } else if (t == TileBlock || t == TileBlockExit) {
      const bool roomAside = map.IsFree(x + dx[(d + 1) % 4], y + dy[(d + 1) % 4]) ||
                             map.IsFree(x + dx[(d + 3) % 4], y + dy[(d + 3) % 4]) ||
                             map.IsFree(x + dx[(d + 2) % 4], y + dy[(d + 2) % 4]);
      RelaxState(state, next, stateCost + (roomAside ? 7 : 8));
    }
  }
  groupEnds.push_back(int(settled.size()));
  return true;
}

void TStateSearch::BuildPathQueue() {
  StartSearch();
  while (SettleGroup()) {
  }
}

void TStateSearch::Flood(int seed) {
  // Cells on the map's outer ring are never seen (everything the robot sees lies at least one
  // cell inside), so they stay unknown and the flood never steps onto them: every neighbour it
  // reads lies on the map.
  const int step[4] = {1, -ww, -1, ww};
  const int* const knownTiles = map.Cells();
  size_t i = reachCells.size();
  reachMark[size_t(seed)] = 1;
  reachCells.push_back(seed);
  for (; i < reachCells.size(); ++i) {
    const int pos = reachCells[i];
    const int t = knownTiles[size_t(pos)];
    if (t == TileExit || t == TileBlockExit) reachHasExit = true;
    for (const int s : step) {
      const int n = pos + s;
      if (!reachMark[size_t(n)] && IsPassable(knownTiles[size_t(n)])) {
        reachMark[size_t(n)] = 1;
        reachCells.push_back(n);
      }
    }
  }
}

void TStateSearch::UpdateReach() {
  const int here = map.Yp() * ww + map.Xp();
  if (!reachMark[size_t(here)]) Flood(here);
  // A new passable cell next to the area joins it, with whatever it connects to.  A cell that was
  // passable before and lies next to the area is in it already.
  const int* const knownTiles = map.Cells();
  for (const TTileChange& c : map.Changes()) {
    const int pos = c.pos;
    if (reachMark[size_t(pos)] || !IsPassable(knownTiles[size_t(pos)])) continue;
    if (reachMark[size_t(pos + 1)] || reachMark[size_t(pos - 1)] || reachMark[size_t(pos + ww)] ||
        reachMark[size_t(pos - ww)])
      Flood(pos);
  }
}

void TStateSearch::ForgetReach() {
  for (const int pos : reachCells) reachMark[size_t(pos)] = 0;
  reachCells.clear();
  reachHasExit = false;
}

int TStateSearch::BuildPathTo(int target, std::deque<int>& pathQueue) const {
  const int startState = start;
  const int startPos = startState / 4;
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
  return target % 4;
}
