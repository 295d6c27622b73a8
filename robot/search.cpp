// Cheapest ways over robot states (a cell and a facing) on the knowledge map.
//
// The transition costs are the game's costs of exactly the move sequences that the path queue
// later issues: a turn or a step costs 1; a step through a block costs 7 when the robot's cell has
// a free neighbour to its left, right or behind to put the block on, and 8 otherwise (the block
// then goes back onto the robot's former cell).  The search settles every reachable state, since
// the planners scan the whole table; which of several equally cheap predecessors a state keeps
// follows from the heap's tie rules and the fixed order in which transitions are offered.
#include "robot/tavrikmy.h"

#include <algorithm>

void TMyBehavior::RelaxState(int from, int to, int cost) {
  if (spLen[size_t(to)] < 0 || cost < spLen[size_t(to)]) {
    spLen[size_t(to)] = cost;
    spHeap.Update(to, cost);
    spPrev[size_t(to)] = from;
  }
}

void TMyBehavior::BuildPathQueue() {
  // Step 1. Forget the previous search.
  const int nStates = ww * hh * 4;
  std::fill(spPrev.begin(), spPrev.end(), -1);
  std::fill(spLen.begin(), spLen.end(), -1);
  spHeap.Reset(nStates);

  // Step 2. Start from the robot's own state.
  const int start = (yp * ww + xp) * 4 + dir;
  spLen[size_t(start)] = 0;
  spHeap.Update(start, 0);

  // Step 3. Settle the states in the order of cost; offer left, U-turn, right, forward.
  while (!spHeap.Empty()) {
    const THeap<int, int>::TRec rec = spHeap.Pop();
    const int state = rec.value, stateCost = rec.key;
    REQUIRE(spLen[state] == stateCost);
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
