// Exploration: the cheapest state from which something never seen comes into view.
//
// Predicting a view is the costly step, so the states are narrowed down cheaply first.  The robot
// sees at most vis cells ahead and at most as far sideways as ahead, so a state can only see an
// unknown cell next to known ones (a frontier cell) when it lies within the (2 * vis + 1) square
// centred on one: a candidate.  SetTile keeps, for every cell, the number of frontier cells whose
// square holds it, so a candidate is a cell with a count above zero.  The reached candidate
// states are tried in ascending cost, the smaller state index first on equal cost, and the first
// that would see something unknown is the cheapest.  A prediction depends only on the cells of
// its view cone, so it is remembered until one of them changes.
#include "robot/tavrikmy.h"

#include <algorithm>

bool TMyBehavior::SeesUnknown(int state) {
  int8_t& known = predCache[size_t(state)];
  if (known < 0) {
    const int d = state % 4, x = (state / 4) % ww, y = (state / 4) / ww;
    known = AreAnyUnknownFieldsVisible(x, y, d, cov.data(), int(cov.size())) ? 1 : 0;
  }
  return known == 1;
}

bool TMyBehavior::AnyReachableStateSeesUnknown() {
  // A remembered success settles it; otherwise the reached candidates not yet predicted decide.
  pending.clear();
  for (const int pos : reachCells) {
    if (frontierNear[size_t(pos)] == 0) continue;
    for (int d = 0; d < 4; ++d) {
      const int state = pos * 4 + d;
      const int8_t known = predCache[size_t(state)];
      if (known == 1) return true;
      if (known < 0) pending.push_back(state);
    }
  }
  for (const int state : pending)
    if (SeesUnknown(state)) return true;
  return false;
}

bool TMyBehavior::BuildPathToUnknown() {
  // Step 1. Nothing to find: the whole reachable area is no use.
  if (!AnyReachableStateSeesUnknown()) return false;

  // Step 2. The cheapest group of equal cost that holds a state seeing something unknown; in it
  // the candidates by index.
  const int bestDest = ScanGroups([this](size_t b, size_t e) {
    groupCands.clear();
    for (size_t i = b; i < e; ++i)
      if (frontierNear[size_t(settled[i] / 4)] > 0) groupCands.push_back(settled[i]);
    std::sort(groupCands.begin(), groupCands.end());
    for (const int state : groupCands) {
      const int x = (state / 4) % ww, y = (state / 4) / ww;
      const int tile = GetTile(x, y);
      REQUIRE(! (tile == TileWall || tile == TileBlockOrWall || tile == TileUnknown));
      REQUIRE(spLen[state] >= 0);
      if (SeesUnknown(state)) return state;
    }
    return -1;
  });
  if (bestDest < 0) return false;
  BuildPathTo(bestDest);
  return true;
}
