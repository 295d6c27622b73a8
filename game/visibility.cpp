// The robot's view: a 90-degree cone of vis rows in front of it.
//
// The sweep visits the cone row by row, nearest first, and each row from the centre outward, left
// before right.  A cell is tested against the directions blocked so far (the covered ranges) at
// the moment it is visited: hidden when one range contains its whole extent, visible otherwise.
// A visible wall or block is reported and then blocks its extent for every later cell.  So a cell
// hides only what lies behind it and, in its own row, the parts of cells further out; the order
// of visiting is part of the rule.  Cells outside the board read as clear floor.
//
// How the sweep keeps that rule fast.  Every bound of every cell extent is one of finitely many
// slopes, known once the range is known.  Ranked once with the exact comparison of TAngle, the
// slopes inside the cone [-1, 1] cut it into elementary open intervals, and the covered ranges
// are kept as one bit per interval.  This is exact:
//   - The covered set is a union of closed ranges whose bounds are ranked slopes (or lie outside
//     the cone, which starts covered), so each elementary interval lies wholly inside it or
//     wholly outside, and the set is the closure of its covered intervals.
//   - A cell is hidden when its extent lies inside that union (the ranges are apart by gaps of
//     positive width, so inside the union means inside one range).  The part of the extent
//     outside the cone is always covered; the rest lies inside exactly when all the bits of the
//     extent's intervals are set.
//   - Merging a blocking cell sets those bits; ranges that touch are then one run of bits.
// Cells that cannot be seen need not be visited: coverage only grows, so a cell whose bits all
// lie outside [z0, z1], the first and last uncovered bit, is hidden now and for the rest of the
// sweep; each row is visited only across the cells that reach into [z0, z1], in the same order as
// the whole row, and the sweep ends once every bit is set.
#include "game/tavrik.h"

#include <algorithm>

TVisibleTile::TVisibleTile(int x, int y, char c) : c(c), y(y), x(x) {
  REQUIRE(y > 0);
  REQUIRE(-y <= x && x <= y);
}

bool operator<(const TVisibleTile& a, const TVisibleTile& b) {
  const int byDirection = Compare(TAngle(a.y, a.x), TAngle(b.y, b.x));
  if (byDirection != 0) return byDirection < 0;
  return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y;
}

namespace {

// The mask indices of the cone cells of range vis, in the order of the visible-tiles list.  The
// order is total, so a list gathered from the mask in this order equals the sorted list.
std::vector<int> ListOrder(int vis) {
  std::vector<TVisibleTile> cells;
  for (int d = 1; d <= vis; ++d)
    for (int l = -d; l <= d; ++l) cells.emplace_back(l, d, visClear);
  std::sort(cells.begin(), cells.end());
  std::vector<int> order;
  order.reserve(cells.size());
  for (const TVisibleTile& vt : cells) order.push_back((vt.y - 1) * (2 * vis + 1) + vt.x + vis);
  return order;
}

// Cone cells are numbered row by row: rows 1 .. d - 1 hold d * d - 1 cells.
int CellIndex(int d, int l) { return d * d - 1 + l + d; }

// A bound of a cell extent, or of the cone (cell -1), to be ranked.
struct TBound {
  TAngle slope;
  int cell;
  bool isTo;  // the upper bound of the cell's extent
};

constexpr uint64_t AllOnes = ~uint64_t(0);

// The bits of a word from bit i % 64 upward, and from bit 0 up to bit i % 64.
inline uint64_t FromBit(int i) { return AllOnes << (i & 63); }
inline uint64_t UpToBit(int i) { return AllOnes >> (63 - (i & 63)); }

// Whether all of the bits [a, b) are set.  REQUIRES: a < b.
inline bool AllSet(const uint64_t* bits, int a, int b) {
  const int ka = a >> 6, kb = (b - 1) >> 6;
  if (ka == kb) {
    const uint64_t m = FromBit(a) & UpToBit(b - 1);
    return (bits[ka] & m) == m;
  }
  if ((bits[ka] | ~FromBit(a)) != AllOnes) return false;
  for (int k = ka + 1; k < kb; ++k)
    if (bits[k] != AllOnes) return false;
  return (bits[kb] | ~UpToBit(b - 1)) == AllOnes;
}

// Sets the bits [a, b).  REQUIRES: a < b.
inline void SetRange(uint64_t* bits, int a, int b) {
  const int ka = a >> 6, kb = (b - 1) >> 6;
  if (ka == kb) {
    bits[ka] |= FromBit(a) & UpToBit(b - 1);
    return;
  }
  bits[ka] |= FromBit(a);
  for (int k = ka + 1; k < kb; ++k) bits[k] = AllOnes;
  bits[kb] |= UpToBit(b - 1);
}

// The first clear bit at or after "from", n when there is none below n.  The bits from n to the
// end of the last word are clear.
int NextClear(const uint64_t* bits, int from, int n) {
  if (from >= n) return n;
  int k = from >> 6;
  uint64_t clear = ~bits[k] & FromBit(from);
  while (!clear) {
    if (64 * ++k >= n) return n;
    clear = ~bits[k];
  }
  return std::min(64 * k + __builtin_ctzll(clear), n);
}

// The last clear bit at or before "from", -1 when there is none.
int PrevClear(const uint64_t* bits, int from) {
  if (from < 0) return -1;
  int k = from >> 6;
  uint64_t clear = ~bits[k] & UpToBit(from);
  while (!clear) {
    if (--k < 0) return -1;
    clear = ~bits[k];
  }
  return 64 * k + 63 - __builtin_clzll(clear);
}

}  // namespace

char TGame::VisCode(int xx, int yy) const {
  switch (board->Get(xx, yy)) {
    case tileClear: return visClear;
    case tileExit: return visExit;
    case tileWall: return board->IsBorder(xx, yy) ? visBorderWall : visBlockOrWall;
    default: return visBlockOrWall;
  }
}

void TGame::PrepareSweep() {
  const int nCells = vis * vis + 2 * vis;

  // Step 1. Every bound of every extent, and the cone's own bounds -1 and +1, in slope order.
  std::vector<TBound> bounds;
  bounds.reserve(size_t(2 * nCells + 2));
  bounds.push_back({TAngle(1, -1), -1, false});
  bounds.push_back({TAngle(1, 1), -1, true});
  for (int d = 1; d <= vis; ++d)
    for (int l = -d; l <= d; ++l) {
      const TAngleRange ext = CellExtent(d, l);
      bounds.push_back({ext.from, CellIndex(d, l), false});
      bounds.push_back({ext.to, CellIndex(d, l), true});
    }
  std::sort(bounds.begin(), bounds.end(),
            [](const TBound& a, const TBound& b) { return a.slope < b.slope; });

  // Step 2. Ranks: equal slopes share one.  Then each extent, cut to the cone, as bits.
  std::vector<int> rankFrom(static_cast<size_t>(nCells)), rankTo(static_cast<size_t>(nCells));
  int rank = 0, coneLo = 0, coneHi = 0;
  for (size_t i = 0; i < bounds.size(); ++i) {
    if (i > 0 && bounds[i - 1].slope < bounds[i].slope) ++rank;
    const TBound& b = bounds[i];
    if (b.cell < 0)
      (b.isTo ? coneHi : coneLo) = rank;
    else
      (b.isTo ? rankTo : rankFrom)[size_t(b.cell)] = rank;
  }
  nBits = coneHi - coneLo;
  REQUIRE(nBits <= 65535);
  sweepCells.resize(size_t(nCells));
  for (int c = 0; c < nCells; ++c) {
    TSweepCell& sc = sweepCells[size_t(c)];
    sc.from = uint16_t(std::max(rankFrom[size_t(c)], coneLo) - coneLo);
    sc.to = uint16_t(std::min(rankTo[size_t(c)], coneHi) - coneLo);
    REQUIRE(sc.from < sc.to);
    sc.word = uint16_t(sc.from >> 6);
    sc.mask = sc.word == (sc.to - 1) >> 6 ? FromBit(sc.from) & UpToBit(sc.to - 1) : 0;
  }

  // Step 3. The list order.
  const std::vector<int> order = ListOrder(vis);
  listCells.clear();
  listCells.reserve(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    const int m = order[k], d = m / (2 * vis + 1) + 1, l = m % (2 * vis + 1) - vis;
    listCells.push_back({m, TVisibleTile(l, d, visClear)});
    sweepCells[size_t(CellIndex(d, l))].rank = uint16_t(k);
  }

  // Step 4. The work areas, so that no move allocates.
  covered.assign(size_t((nBits + 63) / 64), 0);
  listed.assign(size_t((nCells + 63) / 64), 0);
  listCode.assign(size_t(nCells), 0);
  visibleTiles.reserve(size_t(nCells));
}

struct TGame::TSweep {
  // The game's tables and work areas.
  const TSweepCell* cells;
  uint64_t* covered;
  uint64_t* listed;
  uint16_t* listCode;
  const TBoard* board;
  int nBits;
  // The robot's frame: its cell, the step forward and the step to its right.
  int x, y, fx, fy, rx, ry;
  // Progress: the first and the last bit that may still be clear.
  int z0, z1;

  bool Row(int d);
  bool Cell(const TSweepCell& sc, int xx, int yy) __attribute__((always_inline));
};

// Tests one cell at board position (xx, yy) and records it when seen; false once the whole cone
// is covered.  The stores here are of bits and codes only, so that the compiler may keep the
// sweep's state in registers.
inline bool TGame::TSweep::Cell(const TSweepCell& sc, int xx, int yy) {
  if (sc.mask ? (covered[sc.word] & sc.mask) == sc.mask : AllSet(covered, sc.from, sc.to))
    return true;
  const TTile_ tile = board->Get(xx, yy);
  listed[sc.rank >> 6] |= uint64_t(1) << (sc.rank & 63);
  if (tile == tileClear || tile == tileExit) {
    listCode[sc.rank] = tile == tileClear ? visClear : visExit;
    return true;
  }
  listCode[sc.rank] =
      tile == tileWall && board->IsBorder(xx, yy) ? visBorderWall : visBlockOrWall;

  // A blocking cell: its extent becomes covered, and with it perhaps the ends of the clear span.
  if (sc.mask)
    covered[sc.word] |= sc.mask;
  else
    SetRange(covered, sc.from, sc.to);
  if (sc.from <= z0 && z0 < sc.to) z0 = NextClear(covered, sc.to, nBits);
  if (sc.from <= z1 && z1 < sc.to) z1 = PrevClear(covered, sc.from - 1);
  return z0 <= z1;
}

// Visits row d; false once the whole cone is covered.
bool TGame::TSweep::Row(int d) {
  // Step 1. The cells of the row that reach into [z0, z1]: lo..hi, found by bisection (the
  // extents grow with l).
  const TSweepCell* row = cells + CellIndex(d, -d) + d;  // row[l] for -d <= l <= d
  int lo = -d, hi = d;
  if (row[-d].to <= z0) {
    int a = -d, b = d;  // row[d].to is the cone's end, beyond z0
    while (a + 1 < b) {
      const int m = (a + b) / 2;
      (row[m].to <= z0 ? a : b) = m;
    }
    lo = b;
  }
  if (row[d].from > z1) {
    int a = -d, b = d;  // row[-d].from is the cone's start, not beyond z1
    while (a + 1 < b) {
      const int m = (a + b) / 2;
      (row[m].from > z1 ? b : a) = m;
    }
    hi = a;
  }

  // Step 2. From the centre outward, left before right, as over the whole row.
  const int bx = x + d * fx, by = y + d * fy;
  if (lo > 0) {
    for (int l = lo; l <= hi; ++l)
      if (!Cell(row[l], bx + l * rx, by + l * ry)) return false;
  } else if (hi < 0) {
    for (int l = hi; l >= lo; --l)
      if (!Cell(row[l], bx + l * rx, by + l * ry)) return false;
  } else {
    if (!Cell(row[0], bx, by)) return false;
    for (int k = 1; -k >= lo || k <= hi; ++k) {
      if (-k >= lo && !Cell(row[-k], bx - k * rx, by - k * ry)) return false;
      if (k <= hi && !Cell(row[k], bx + k * rx, by + k * ry)) return false;
    }
  }
  return true;
}

void TGame::UpdateVisibleArea() {
  // Step 1. Forget the last view: its cells in the mask, the list, the coverage.
  char* const area = visArea.data();
  const int stride = 2 * vis + 1;
  for (const TVisibleTile& vt : visibleTiles) area[(vt.y - 1) * stride + vt.x + vis] = visUnknown;
  visibleTiles.clear();
  std::fill(covered.begin(), covered.end(), 0);
  viewX = x;
  viewY = y;
  viewDir = dir;

  // Step 2. The sweep, row by row, until the whole cone is covered.
  const int r = (dir + 3) % 4;
  TSweep s{sweepCells.data(), covered.data(), listed.data(), listCode.data(), board, nBits,
           x, y, dx[dir], dy[dir], dx[r], dy[r], 0, nBits - 1};
  for (int d = 1; d <= vis; ++d)
    if (!s.Row(d)) break;

  // Step 3. The list, from the seen cells in list order; the mask.
  for (size_t k = 0; k < listed.size(); ++k) {
    for (uint64_t bits = listed[k]; bits; bits &= bits - 1) {
      const size_t rank = 64 * k + size_t(__builtin_ctzll(bits));
      const TListCell& lc = listCells[rank];
      const char code = char(listCode[rank]);
      visArea[size_t(lc.mask)] = code;
      visibleTiles.push_back(lc.tile);
      visibleTiles.back().c = code;
    }
    listed[k] = 0;
  }
}

void TGame::MarkSeenCells(int value) {
  const int r = (dir + 3) % 4;
  if (0 <= x && x < w && 0 <= y && y < h) {
    // Every cone cell lies in the margin.
    const int base = (y + vis) * wPad + x + vis;
    const int fwd = dy[dir] * wPad + dx[dir], right = dy[r] * wPad + dx[r];
    for (const TVisibleTile& vt : visibleTiles)
      seenMap[size_t(base + vt.y * fwd + vt.x * right)] = value;
    return;
  }
  for (const TVisibleTile& vt : visibleTiles) {
    const int xx = x + vt.y * dx[dir] + vt.x * dx[r];
    const int yy = y + vt.y * dy[dir] + vt.x * dy[r];
    if (InMargin(xx, yy)) SetSeen(xx, yy, value);
  }
}

void TGame::MarkVisibleTiles(bool now) {
  // The list holds exactly the cells that the mask shows as seen.
  const int r = (dir + 3) % 4;
  for (const TVisibleTile& vt : visibleTiles) {
    const char c = vt.c;
    const int xx = x + vt.y * dx[dir] + vt.x * dx[r];
    const int yy = y + vt.y * dy[dir] + vt.x * dy[r];
    if (!InMargin(xx, yy)) continue;
    const TTile_ tile = board->Get(xx, yy);
    if (c == visBorderWall) {
      REQUIRE(tile == tileWall && (xx == 0 || xx == w - 1 || yy == 0 || yy == h - 1));
    } else if (c == visBlockOrWall) {
      REQUIRE(tile == tileBlock || tile == tileWall || tile == tileBlockExit);
    } else if (c == visExit) {
      REQUIRE(tile == tileExit && (xx == 0 || xx == w - 1 || yy == 0 || yy == h - 1));
    } else {
      REQUIRE(c == visClear);
      REQUIRE(tile == tileClear);
    }
    SetSeen(xx, yy, now ? 2 : 1);
  }
}

int TGame::GetSeen(int xx, int yy) const {
  return InMargin(xx, yy) ? seenMap[(yy + vis) * wPad + xx + vis] : 0;
}

void TGame::SetSeen(int x, int y, int value) {
  REQUIRE(-vis <= x && x < w + vis && -vis <= y && y < h + vis);
  seenMap[(y + vis) * wPad + x + vis] = value;
}

void TGame::PrintVisibleArea(FILE* f) const {
  if (!f) f = stdout;
  std::fprintf(f, "Visible area [x = %d, y = %d, dir = %s, visibility = %d]:\n", x, y,
               DirLetter(dir), vis);
  for (int d = vis; d >= 0; --d) {
    std::fputs("    ", f);
    for (int l = -vis; l <= vis; ++l) {
      char c = (d == 0) ? (l == 0 ? 'P' : '+') : VisAreaAt(d, l);
      std::fputc(c == visUnknown ? '+' : c, f);
    }
    std::fputc('\n', f);
  }
  std::fprintf(f, "%d visible tiles: ", int(visibleTiles.size()));
  for (const TVisibleTile& vt : visibleTiles) std::fprintf(f, " %c(%d, %d)", vt.c, vt.x, vt.y);
  std::fputc('\n', f);
}

void TGame::PrintBoardAndVisibility(FILE* f) const {
  if (!f) f = stdout;
  // Rows: tile; columns: seen now, seen earlier, never seen.
  static const char marks[5][3] = {
      {'_', ',', '.'}, {'x', ';', ':'}, {'#', 'W', 'w'}, {'O', 'B', 'b'}, {'0', 'Q', 'q'}};
  static const int markRow[5] = {0, 1, 3, 4, 2};  // indexed by TTile_
  std::fprintf(f, "Board [w = %d, h = %d; visibility = %d]:\n", w, h, vis);
  for (int yy = -vis; yy < h + vis; ++yy) {
    std::fputs("    ", f);
    for (int xx = -vis; xx < w + vis; ++xx) {
      char c;
      if (xx == x && yy == y) {
        c = DirMarker(dir);
      } else {
        const int s = GetSeen(xx, yy);
        c = marks[markRow[board->Get(xx, yy)]][s == 2 ? 0 : s == 1 ? 1 : 2];
      }
      std::fputc(c, f);
    }
    std::fputc('\n', f);
  }
}
