// An independent brute-force computation of what the robot sees, for checking the game's sweep.
//
// It follows the rules in their plainest form: a cell's extent is the smallest and largest slope
// of its four corners, as reduced fractions; the blocked directions are kept as the plain list of
// every blocking extent seen so far (plus everything outside the 90-degree cone), never merged;
// a cell is hidden when that union covers its extent, which is decided by walking from its lower
// bound along overlapping intervals.  Board cells come from rotating the forward step a quarter
// turn clockwise, not from the step tables.
#ifndef TAVRIK_TESTS_GAME_REFERENCE_VIEW_H
#define TAVRIK_TESTS_GAME_REFERENCE_VIEW_H

#include <algorithm>
#include <numeric>
#include <vector>

#include "game/tavrik.h"

namespace testing_game {

// A fraction in lowest terms with a positive denominator.
struct TRat {
  long long n, d;
  TRat(long long num, long long den) {
    if (den < 0) num = -num, den = -den;
    const long long g = std::gcd(num < 0 ? -num : num, den);
    n = num / g;
    d = den / g;
  }
};
inline bool operator<(const TRat& a, const TRat& b) { return a.n * b.d < b.n * a.d; }
inline bool operator==(const TRat& a, const TRat& b) { return a.n == b.n && a.d == b.d; }

struct TRatRange {
  TRat lo, hi;
};

// True when the union of the closed intervals "blocked" covers [lo, hi].
inline bool Covers(const std::vector<TRatRange>& blocked, const TRat& lo, const TRat& hi) {
  TRat p = lo;
  for (;;) {
    TRat reach = p;
    for (const TRatRange& r : blocked)
      if (!(p < r.lo) && reach < r.hi) reach = r.hi;
    if (!(reach < hi)) return true;
    if (reach == p) return false;  // an uncovered gap of positive width starts at p
    p = reach;
  }
}

// The visible-tiles list of a robot at (x, y) facing dir with range vis on board b, in list
// order, and the code of every cone cell in "mask" (indexed like the game's cone mask; '?' for
// hidden cells and for cells with |l| > d).
inline std::vector<TVisibleTile> ReferenceView(const TBoard& b, int x, int y, int dir, int vis,
                                               std::vector<char>* mask = nullptr) {
  static const int fwd[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  const int fx = fwd[dir][0], fy = fwd[dir][1];
  const int rx = -fy, ry = fx;  // a quarter turn clockwise with y downward
  const long long far = 1000000;
  std::vector<TRatRange> blocked = {{TRat(-far, 1), TRat(-1, 1)}, {TRat(1, 1), TRat(far, 1)}};
  std::vector<TVisibleTile> out;
  if (mask) mask->assign(size_t(2 * vis + 1) * size_t(vis), '?');
  for (int d = 1; d <= vis; ++d) {
    // The row from the centre outward, left before right: 0, -1, 1, -2, 2, ...
    for (int k = 0; k <= 2 * d; ++k) {
      const int l = (k + 1) / 2 * (k % 2 ? -1 : 1);
      const TRat corners[4] = {TRat(2 * l - 1, 2 * d - 1), TRat(2 * l - 1, 2 * d + 1),
                               TRat(2 * l + 1, 2 * d - 1), TRat(2 * l + 1, 2 * d + 1)};
      const TRat lo = *std::min_element(corners, corners + 4);
      const TRat hi = *std::max_element(corners, corners + 4);
      if (Covers(blocked, lo, hi)) continue;
      const int xx = x + d * fx + l * rx, yy = y + d * fy + l * ry;
      const bool inside = 0 <= xx && xx < b.W() && 0 <= yy && yy < b.H();
      const bool onBorder = inside && (xx == 0 || yy == 0 || xx == b.W() - 1 || yy == b.H() - 1);
      const TTile_ t = inside ? b.Get(xx, yy) : tileClear;
      char c = '.';
      if (t == tileExit) c = 'x';
      if (t == tileBlock || t == tileBlockExit) c = '#';
      if (t == tileWall) c = onBorder ? 'Z' : '#';
      if (c == '#' || c == 'Z') blocked.push_back({lo, hi});
      out.emplace_back(l, d, c);
      if (mask) (*mask)[size_t((d - 1) * (2 * vis + 1) + l + vis)] = c;
    }
  }
  // By the slope of the centre from left to right, then by distance.
  std::sort(out.begin(), out.end(), [](const TVisibleTile& a, const TVisibleTile& b) {
    const TRat sa(a.x, a.y), sb(b.x, b.y);
    if (sa < sb || sb < sa) return sa < sb;
    return a.y < b.y;
  });
  return out;
}

}  // namespace testing_game

#endif  // TAVRIK_TESTS_GAME_REFERENCE_VIEW_H
