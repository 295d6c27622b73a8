// The plain form of the game's sweep, kept as the reference that the game's fast sweep must equal
// list for list and mask for mask: every cone cell in visiting order, tested against the sorted
// list of covered ranges and merged into it with the angle module's own operations, no cell
// skipped and no early end but the one where the two starting ranges have joined; the list sorted
// by its order.  Unlike ReferenceView it shares the rules' arithmetic with the game, so that it
// can be run at every range up to 100 on boards up to 100 x 100.
#ifndef TAVRIK_TESTS_GAME_PLAIN_SWEEP_H
#define TAVRIK_TESTS_GAME_PLAIN_SWEEP_H

#include <algorithm>
#include <vector>

#include "game/angles.h"
#include "game/tavrik.h"

namespace testing_game {

inline char PlainCode(const TBoard& b, int xx, int yy) {
  switch (b.Get(xx, yy)) {
    case tileClear: return visClear;
    case tileExit: return visExit;
    case tileWall: return b.IsBorder(xx, yy) ? visBorderWall : visBlockOrWall;
    default: return visBlockOrWall;
  }
}

// The visible-tiles list of a robot at (x, y) facing dir with range vis on board b, and the cone
// mask in "mask", indexed like the game's.
inline std::vector<TVisibleTile> PlainSweep(const TBoard& b, int x, int y, int dir, int vis,
                                            std::vector<char>& mask) {
  const int r = (dir + 3) % 4;
  mask.assign(size_t(2 * vis + 1) * size_t(vis), visUnknown);
  std::vector<TAngleRange> cov = InitialCoverage(b.H());
  std::vector<TVisibleTile> list;
  for (int d = 1; d <= vis; ++d) {
    for (int a = 0; a <= 2 * vis; ++a) {
      const int l = (a % 2 == 0) ? a / 2 : -(a + 1) / 2;
      if (l < -d || l > d || cov.size() == 1) continue;
      const TAngleRange ext = CellExtent(d, l);
      if (IsHidden(cov, ext.from, ext.to)) continue;
      const int xx = x + d * dx[dir] + l * dx[r];
      const int yy = y + d * dy[dir] + l * dy[r];
      const char code = PlainCode(b, xx, yy);
      if (code == visBlockOrWall || code == visBorderWall) {
        bool wasFullyCovered = false;
        AddCoveredRange(cov, ext.from, ext.to, wasFullyCovered);
        if (wasFullyCovered) return {};  // a visible cell cannot be covered; fails the compare
      }
      mask[size_t((d - 1) * (2 * vis + 1) + l + vis)] = code;
      list.emplace_back(l, d, code);
    }
  }
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace testing_game

#endif  // TAVRIK_TESTS_GAME_PLAIN_SWEEP_H
