// Exploration: the cheapest state from which something never seen comes into view.
//
// Predicting a view is the costly step, so the states are narrowed down cheaply first.  The robot
// sees at most vis cells ahead and at most as far sideways as ahead, so a state can only see an
// unknown cell next to known ones (a frontier cell) when it lies within the (2 * vis + 1) square
// centred on one: a candidate, which the map keeps count of.  The reached candidate states are
// tried in ascending cost, the smaller state index first on equal cost, and the first that would
// see something unknown is the cheapest.
#include "robot/decision.h"

#include <algorithm>

bool TDecider::AnyReachableStateSeesUnknown() {
  // A remembered success settles it; otherwise the reached candidates not yet predicted decide.
  // The scratch list is written by index: the scan over the whole area stays a plain loop.
  size_t nPending = 0;
  for (const int pos : search.ReachCells()) {
    if (!map.NearFrontier(pos)) continue;
    for (int d = 0; d < 4; ++d) {
      const int state = pos * 4 + d;
      const int known = predictor.Remembered(state);
      if (known == 1) return true;
      if (known < 0) pending[nPending++] = state;
    }
  }
  for (size_t i = 0; i < nPending; ++i)
    if (predictor.SeesUnknown(pending[i])) return true;
  return false;
}

bool TDecider::BuildPathToUnknown() {
  // Step 1. Nothing to find: the whole reachable area is no use.
  if (!AnyReachableStateSeesUnknown()) return false;

  // Step 2. The cheapest group of equal cost that holds a state seeing something unknown; in it
  // the candidates by index.
  const int ww = map.Ww();
  const std::vector<int>& spLen = search.Lens();
  const int bestDest = search.ScanGroups([&](size_t b, size_t e) {
    const std::vector<int>& settled = search.Settled();
    groupCands.clear();
    for (size_t i = b; i < e; ++i)
      if (map.NearFrontier(settled[i] / 4)) groupCands.push_back(settled[i]);
    std::sort(groupCands.begin(), groupCands.end());
    for (const int state : groupCands) {
      const int x = (state / 4) % ww, y = (state / 4) / ww;
      const int tile = map.GetTile(x, y);
      // The condition is the contract's text, spaced as its message reads.
      // clang-format off
      REQUIRE(! (tile == TileWall || tile == TileBlockOrWall || tile == TileUnknown));
      // clang-format on
      REQUIRE(spLen[state] >= 0);
      if (predictor.SeesUnknown(state)) return state;
    }
    return -1;
  });
  if (bestDest < 0) return false;
  PlanWayTo(bestDest);
  return true;
}
