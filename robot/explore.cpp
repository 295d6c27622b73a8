// Exploration: the cheapest state from which something never seen comes into view.
//
// Predicting a view is the costly step, so the states are first narrowed down cheaply.  The robot
// sees at most vis cells ahead and at most as far sideways as ahead, so a state can only see an
// unknown cell next to known ones (a frontier cell) when it lies within the (2 * vis + 1) square
// centred on one.  The reached states in those squares are tried in ascending cost, the smaller
// state index first on equal cost, and the first that would see something unknown is the
// cheapest.
#include "robot/tavrikmy.h"

#include <algorithm>

bool TMyBehavior::IsFrontierCell(int x, int y) const {
  if (GetTile(x, y) != TileUnknown) return false;
  for (int v = -1; v <= 1; ++v)
    for (int u = -1; u <= 1; ++u)
      if (GetTile(x + u, y + v) != TileUnknown) return true;
  return false;
}

void TMyBehavior::MarkSquare(int x, int y) {
  // One word of candPosB at a time: the square's columns x - vis .. x + vis touch one or a few
  // 64-bit words of each row.
  for (int u = -vis; u <= vis;) {
    const int a = x + u;
    const int word = a / 64, bit = a % 64;
    const int end = std::min(u - bit + 64, vis + 1);
    const int n = end - u;
    const uint64_t mask = n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1) << bit;
    for (int yy = y - vis; yy <= y + vis; ++yy) candPosB[size_t(yy * wordsPerRow + word)] |= mask;
    u = end;
  }
}

void TMyBehavior::MarkCandidateCells() {
  std::fill(candPosB.begin(), candPosB.end(), 0);
  for (int y = vis; y < hh - vis; ++y)
    for (int x = vis; x < ww - vis; ++x)
      if (IsFrontierCell(x, y)) MarkSquare(x, y);
  for (int y = 0; y < hh; ++y)
    for (int x = 0; x < ww; ++x)
      candPos[size_t(y * ww + x)] = (candPosB[size_t(y * wordsPerRow + x / 64)] >> (x % 64)) & 1;
}

bool TMyBehavior::BuildPathToUnknown() {
  // Step 1. Mark the cells near the frontier.
  MarkCandidateCells();

  // Step 2. Collect their reached states and order them by cost, then by index.
  candPos2.clear();
  for (int pos = 0; pos < ww * hh; ++pos) {
    if (!candPos[size_t(pos)]) continue;
    for (int d = 0; d < 4; ++d) {
      const int state = pos * 4 + d;
      if (spLen[size_t(state)] >= 0) candPos2.emplace_back(spLen[size_t(state)], state);
    }
  }
  std::sort(candPos2.begin(), candPos2.end());

  // Step 3. Ask the prediction, cheapest first, until one state would see something unknown.
  const int maxCov = vis * vis + 2 * vis + 2;
  int bestDest = -1;
  for (const auto& cand : candPos2) {
    const int state = cand.second;
    const int d = state % 4, x = (state / 4) % ww, y = (state / 4) / ww;
    REQUIRE(candPos[y * ww + x]);
    const int tile = GetTile(x, y);
    REQUIRE(! (tile == TileWall || tile == TileBlockOrWall || tile == TileUnknown));
    REQUIRE(spLen[state] >= 0);
    if (AreAnyUnknownFieldsVisible(x, y, d, cov.data(), maxCov)) {
      bestDest = state;
      break;
    }
  }
  if (bestDest < 0) return false;
  BuildPathTo(bestDest);
  return true;
}
