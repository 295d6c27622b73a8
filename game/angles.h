// Exact ray directions and covered angle ranges for visibility.
//
// A direction leaving the centre of the robot's cell is the slope y/x of a TAngle, held as a pair
// of small integers and compared by cross-multiplication, so that visibility involves no floating
// point and every tie at an angle boundary is decided the same way on every platform.  Every
// component stays within 2 * max(vis, h) + 1 <= 201, so cross products fit easily in an int.
//
// Cone coordinates: the forward distance d (1 for the cell straight ahead) and the lateral offset
// l (negative to the robot's left).  The cell (d, l) is the unit square centred on (d, l).
#ifndef TAVRIK_GAME_ANGLES_H
#define TAVRIK_GAME_ANGLES_H

#include <vector>

#include "game/contract.h"

// The direction of slope y / x; not reduced, so (1, 1) and (3, 3) are equal.
struct TAngle {
  int x;  // forward component, always > 0
  int y;  // lateral component, negative to the left

  TAngle(int x, int y) : x(x), y(y) { REQUIRE(x > 0); }
};

// The sign (-1, 0, +1) of a.y / a.x - b.y / b.x.
inline int Compare(const TAngle& a, const TAngle& b) {
  const int d = a.y * b.x - b.y * a.x;
  return (d > 0) - (d < 0);
}
inline bool operator<(const TAngle& a, const TAngle& b) { return Compare(a, b) < 0; }
inline bool operator<=(const TAngle& a, const TAngle& b) { return Compare(a, b) <= 0; }
inline bool operator==(const TAngle& a, const TAngle& b) { return Compare(a, b) == 0; }

// A closed interval [from, to] of directions.
struct TAngleRange {
  TAngle from{1, 0};
  TAngle to{1, 0};

  TAngleRange() = default;  // scratch arrays only: filled before use
  TAngleRange(const TAngle& f, const TAngle& t) : from(f), to(t) {}
};

// The directions that the cell (d, l) occupies: the two corners furthest apart in angle, with all
// coordinates doubled.  REQUIRES: d >= 1 and |l| <= d.  The result always has from < to.
TAngleRange CellExtent(int d, int l);

// The two ranges that block every direction outside the cone -1 <= y / x <= 1 on a board of
// height h: (1, -(2h + 1))..(1, -1) and (1, 1)..(1, 2h + 1).
std::vector<TAngleRange> InitialCoverage(int h);

// True when one single range of "cov" contains [from, to], bounds included.
bool IsHidden(const std::vector<TAngleRange>& cov, const TAngle& from, const TAngle& to);
bool IsHidden(const TAngleRange* cov, int nCov, const TAngle& from, const TAngle& to);

// Merges [from, to] into the list held in the first nCov elements of the array "cov", in place,
// and updates nCov.  The list stays sorted with gaps of strictly positive width, so ranges that
// merely touch are joined.  Writes at most one element beyond the old count and allocates
// nothing.  Sets wasFullyCovered and leaves "cov" and nCov unchanged when [from, to] already lay
// inside one range.  REQUIRES: from < to; the array has room for nCov + 1 ranges.
void AddCoveredRange(TAngleRange* cov, int& nCov, const TAngle& from, const TAngle& to,
                     bool& wasFullyCovered);
// The same merge on a growable list.
void AddCoveredRange(std::vector<TAngleRange>& cov, const TAngle& from, const TAngle& to,
                     bool& wasFullyCovered);

#endif  // TAVRIK_GAME_ANGLES_H
