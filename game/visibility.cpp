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
// lie outside [z0, z1], the first and last uncovered bit at the start of its row, stays hidden;
// a long row is visited only across the cells that reach into [z0, z1], in the same order as the
// whole row, and the sweep ends once every bit is set.  A cone of at most 64 bits (vis <= 7)
// keeps its coverage in one machine word.
//
// The list is gathered from a bit per seen cell, indexed by the cell's place in the list order,
// so it needs no sorting; those bits with the seen cells' codes are also the cone mask.  The seen
// map carries stamps instead of being rewritten twice per move: a cell is seen now when it holds
// the current seen stamp, earlier when it holds an older one.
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

// A slope y / x, x > 0 and -3 <= y / x <= 3, as an integer that orders slopes as Compare does:
// floor((y / x + 3) * 2^32).  Two different slopes whose components are at most 201 differ by
// more than 1 / 201^2, far more than 2^-32, so they never share a key; equal ones always do.
// Sorting keys is much cheaper than sorting by cross-multiplication; the callers check the
// result against Compare.
uint64_t SlopeKey(int x, int y) { return (uint64_t(y + 3 * x) << 32) / uint64_t(x); }

// The cone cells of range vis in the order of the visible-tiles list: by the direction of the
// centre, nearer first on one ray.  The order is total, so a list gathered in this order equals
// the sorted list.
std::vector<TVisibleTile> ListOrder(int vis) {
  std::vector<uint64_t> keys;  // the key, then d and l + 100 in the low 15 bits
  for (int d = 1; d <= vis; ++d)
    for (int l = -d; l <= d; ++l)
      keys.push_back(SlopeKey(d, l) << 15 | uint64_t(d) << 8 | uint64_t(l + 100));
  std::sort(keys.begin(), keys.end());
  std::vector<TVisibleTile> cells;
  cells.reserve(keys.size());
  for (const uint64_t k : keys) {
    cells.emplace_back(int(k & 0xff) - 100, int(k >> 8 & 0x7f), visClear);
    if (cells.size() > 1) REQUIRE(cells[cells.size() - 2] < cells.back());
  }
  return cells;
}

// The visibility code of board position (xx, yy).
inline char CodeAt(const TBoard& b, int xx, int yy) {
  const TTile_ tile = b.Get(xx, yy);
  if (tile == tileClear) return visClear;
  if (tile == tileExit) return visExit;
  return tile == tileWall && b.IsBorder(xx, yy) ? visBorderWall : visBlockOrWall;
}

// Rows up to this far ahead are visited whole: they are short, and a fixed number of visits is
// cheaper than finding the span that is still clear.
constexpr int ShortRow = 8;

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
inline int NextClear(const uint64_t* bits, int from, int n) {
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
inline int PrevClear(const uint64_t* bits, int from) {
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

std::shared_ptr<const TGame::TSweepTables> TGame::BuildSweepTables(int vis) {
  const int nCells = vis * vis + 2 * vis;
  const auto t = std::make_shared<TSweepTables>();

  // Step 1. Every bound of every extent, and the cone's own bounds -1 and +1 (as the cell
  // nCells), in slope order: the key, then the cell and whether it is the upper bound.
  std::vector<TAngle> angles;  // by cell * 2 + upper
  angles.reserve(size_t(2 * nCells + 2));
  for (int c = 0; c < nCells; ++c) angles.push_back(TAngle(1, 0)), angles.push_back(TAngle(1, 0));
  angles.push_back(TAngle(1, -1));
  angles.push_back(TAngle(1, 1));
  for (int d = 1; d <= vis; ++d)
    for (int l = -d; l <= d; ++l) {
      const TAngleRange ext = CellExtent(d, l);
      angles[size_t(2 * ConeCell(d, l))] = ext.from;
      angles[size_t(2 * ConeCell(d, l) + 1)] = ext.to;
    }
  std::vector<uint64_t> bounds;
  bounds.reserve(angles.size());
  for (size_t i = 0; i < angles.size(); ++i)
    bounds.push_back(SlopeKey(angles[i].x, angles[i].y) << 15 | i);
  std::sort(bounds.begin(), bounds.end());

  // Step 2. Ranks: equal slopes share one.  Then each extent, cut to the cone, as bits.
  std::vector<int> ranks(angles.size());
  int rank = 0;
  for (size_t i = 0; i < bounds.size(); ++i) {
    const TAngle& a = angles[bounds[i] & 0x7fff];
    if (i > 0) {
      const TAngle& before = angles[bounds[i - 1] & 0x7fff];
      const bool apart = bounds[i - 1] >> 15 != bounds[i] >> 15;
      REQUIRE(apart ? before < a : before == a);
      rank += apart;
    }
    ranks[bounds[i] & 0x7fff] = rank;
  }
  const int coneLo = ranks[size_t(2 * nCells)], coneHi = ranks[size_t(2 * nCells + 1)];
  t->nBits = coneHi - coneLo;
  REQUIRE(t->nBits <= 65535);
  t->cells.resize(size_t(nCells));
  for (int c = 0; c < nCells; ++c) {
    TSweepCell& sc = t->cells[size_t(c)];
    sc.from = uint16_t(std::max(ranks[size_t(2 * c)], coneLo) - coneLo);
    sc.to = uint16_t(std::min(ranks[size_t(2 * c + 1)], coneHi) - coneLo);
    REQUIRE(sc.from < sc.to);
    sc.mask = sc.from >> 6 == (sc.to - 1) >> 6 ? FromBit(sc.from) & UpToBit(sc.to - 1) : 0;
  }
  for (int d = 1; d <= vis; ++d)
    for (int l = -d; l <= d; ++l) t->cells[size_t(ConeCell(d, l))].l = int16_t(l);

  // Step 3. The list order.
  t->listSlots = ListOrder(vis);
  for (size_t k = 0; k < t->listSlots.size(); ++k)
    t->cells[size_t(ConeCell(t->listSlots[k].y, t->listSlots[k].x))].rank = uint16_t(k);
  return t;
}

void TGame::PrepareSweep(const TGame* sameRange) {
  const int nCells = vis * vis + 2 * vis;
  if (sameRange) {
    REQUIRE(sameRange->vis == vis);
    sweep = sameRange->sweep;
  } else {
    sweep = BuildSweepTables(vis);
  }
  nBits = sweep->nBits;

  // The work areas, so that no move allocates.
  covered.assign(size_t((nBits + 63) / 64), 0);
  listed.assign(size_t((nCells + 63) / 64), 0);
  listCode.assign(size_t(nCells), visUnknown);
  visibleTiles.reserve(size_t(nCells));
  for (TFacingView& f : facings) {
    f.list.reserve(size_t(nCells));
    f.listed = listed;
    f.listCode = listCode;
  }
}

namespace {

// The place of the cell l in its row, in the order of the sweep.
inline int RowSlot(int l) { return l < 0 ? -2 * l - 1 : 2 * l; }

// The cells of row d that reach into the bits [z0, z1]: lo .. hi, found by bisection (the extents
// grow with l).  row[RowSlot(l)] is the cell l.
template <class TCell>
void RowSpan(const TCell* row, int d, int z0, int z1, int& lo, int& hi) {
  lo = -d;
  hi = d;
  if (row[RowSlot(-d)].to <= z0) {
    int a = -d, b = d;  // the cell d ends with the cone, beyond z0
    while (a + 1 < b) {
      const int m = (a + b) / 2;
      (row[RowSlot(m)].to <= z0 ? a : b) = m;
    }
    lo = b;
  }
  if (row[RowSlot(d)].from > z1) {
    int a = -d, b = d;  // the cell -d starts with the cone, not beyond z1
    while (a + 1 < b) {
      const int m = (a + b) / 2;
      (row[RowSlot(m)].from > z1 ? b : a) = m;
    }
    hi = a;
  }
}

}  // namespace

namespace {

// The coverage of a cone of at most 64 bits, held in one word, which the compiler keeps in a
// register.
class TCoverWord {
 public:
  explicit TCoverWord(int n) : n(n) {}
  template <class TCell>
  bool Hidden(const TCell& sc) const {
    return (bits & sc.mask) == sc.mask;
  }
  template <class TCell>
  void Merge(const TCell& sc) {
    bits |= sc.mask;
  }
  int NextClear(int from) const {
    const uint64_t clear = ~bits & FromBit(from) & UpToBit(n - 1);
    return from < n && clear ? __builtin_ctzll(clear) : n;
  }
  int PrevClear(int from) const {
    const uint64_t clear = ~bits & UpToBit(from);
    return from >= 0 && clear ? 63 - __builtin_clzll(clear) : -1;
  }

 private:
  uint64_t bits = 0;
  int n;  // bits in use
};

// The coverage of a wider cone, in the game's work area.
class TCoverWords {
 public:
  TCoverWords(uint64_t* bits, int n) : bits(bits), n(n) {}
  template <class TCell>
  bool Hidden(const TCell& sc) const {
    return sc.mask ? (bits[sc.from >> 6] & sc.mask) == sc.mask : AllSet(bits, sc.from, sc.to);
  }
  template <class TCell>
  void Merge(const TCell& sc) {
    if (sc.mask)
      bits[sc.from >> 6] |= sc.mask;
    else
      SetRange(bits, sc.from, sc.to);
  }
  int NextClear(int from) const { return ::NextClear(bits, from, n); }
  int PrevClear(int from) const { return ::PrevClear(bits, from); }

 private:
  uint64_t* bits;  // the game's, cleared
  int n;           // bits in use
};

}  // namespace

void TGame::Sweep() {
  if (nBits <= 64) {
    SweepWith(TCoverWord(nBits));
  } else {
    std::fill(covered.begin(), covered.end(), 0);
    SweepWith(TCoverWords(covered.data(), nBits));
  }
}

// The sweep proper.  Its state lives in locals, and the only stores are of bits and codes, so
// that the compiler keeps the state in registers.
template <class TCover>
void TGame::SweepWith(TCover cover) {
  const TSweepCell* const cells = sweep->cells.data();
  uint64_t* const seen = listed.data();
  char* const codes = listCode.data();
  const TBoard& b = *board;
  const int r = (dir + 3) % 4;
  const int fx = dx[dir], fy = dy[dir], rx = dx[r], ry = dy[r];

  // Tests the cell "sc" of row (bx, by) and records it: in the mask and in the list when seen,
  // in the coverage when it blocks sight.
  bool merged = true;  // the coverage grew since z0 and z1 were found
  const auto visit = [&](const TSweepCell& sc, int bx, int by) __attribute__((always_inline)) {
    if (cover.Hidden(sc)) return;
    const int xx = bx + sc.l * rx, yy = by + sc.l * ry;
    const TTile_ tile = b.Get(xx, yy);
    seen[sc.rank >> 6] |= uint64_t(1) << (sc.rank & 63);
    if (tile == tileClear || tile == tileExit) {
      codes[sc.rank] = tile == tileClear ? visClear : visExit;
      return;
    }
    codes[sc.rank] = tile == tileWall && b.IsBorder(xx, yy) ? visBorderWall : visBlockOrWall;
    cover.Merge(sc);
    merged = true;
  };
  // Visits the cells first, first + step, ... up to last.
  const auto visitRun = [&](const TSweepCell* first, const TSweepCell* last, int step, int bx,
                            int by) __attribute__((always_inline)) {
    for (const TSweepCell* p = first; p <= last; p += step) visit(*p, bx, by);
  };

  int z0 = 0, z1 = nBits - 1;  // the first and the last bit that may still be clear
  for (int d = 1; d <= vis; ++d) {
    // Step 1. The span that is still clear; none once the whole cone is covered.
    if (merged) {
      z0 = cover.NextClear(z0);
      z1 = cover.PrevClear(z1);
      if (z0 > z1) return;
      merged = false;
    }
    const TSweepCell* const row = cells + d * d - 1;  // in the order of the sweep
    const int bx = x + d * fx, by = y + d * fy;

    // Step 2. A short row is visited whole.
    if (d <= ShortRow) {
      visitRun(row, row + 2 * d, 1, bx, by);
      continue;
    }

    // Step 3. A long row only across the cells that reach into [z0, z1], in the same order:
    // both sides as far as both reach, then the rest of the longer side (every second place).
    int lo, hi;
    RowSpan(row, d, z0, z1, lo, hi);
    if (lo > 0) {
      visitRun(row + RowSlot(lo), row + RowSlot(hi), 2, bx, by);
    } else if (hi < 0) {
      visitRun(row + RowSlot(hi), row + RowSlot(lo), 2, bx, by);
    } else {
      const int m = std::min(-lo, hi);
      visitRun(row, row + 2 * m, 1, bx, by);
      if (-lo > m)
        visitRun(row + RowSlot(-m - 1), row + RowSlot(lo), 2, bx, by);
      else
        visitRun(row + RowSlot(m + 1), row + RowSlot(hi), 2, bx, by);
    }
  }
}

void TGame::ComputeView() {
  // Step 1. No cell is seen yet.
  std::fill(listed.begin(), listed.end(), 0);
  viewX = x;
  viewY = y;
  viewDir = dir;
  viewRevision = board->Revision();

  // Step 2. The sweep, row by row, until the whole cone is covered.
  Sweep();

  // Step 3. The list, from the seen cells in list order, straight into its room reserved for
  // every cell of the cone.
  visibleTiles.clear();
  for (size_t k = 0; k < listed.size(); ++k)
    for (uint64_t bits = listed[k]; bits; bits &= bits - 1) {
      const size_t rank = 64 * k + size_t(__builtin_ctzll(bits));
      visibleTiles.push_back(sweep->listSlots[rank]);
      visibleTiles.back().c = listCode[rank];
    }
}

void TGame::UpdateVisibleArea() {
  Unstamp();
  facingX = -1;
  ComputeView();
}

void TGame::ViewAfterMove(int oldX, int oldY, int oldDir, bool boardChanged) {
  if (x != oldX || y != oldY || boardChanged || dir == oldDir) {
    if (x != oldX || y != oldY || boardChanged) facingX = -1;
    ComputeView();
    return;
  }
  // Step 1. Keep the view of the old facing, when it is this cell's.
  if (facingX != x || facingY != y) {
    for (TFacingView& f : facings) f.valid = false;
    facingX = x;
    facingY = y;
  }
  TFacingView& old = facings[oldDir];
  std::swap(old.list, visibleTiles);
  std::swap(old.listed, listed);
  std::swap(old.listCode, listCode);
  old.valid = viewX == x && viewY == y && viewDir == oldDir;
  old.revision = viewRevision;

  // Step 2. The view of the new facing, if it still holds; else a new one.  An unchanged board
  // needs no look at the cells: only one changed behind the game's back does.
  TFacingView& now = facings[dir];
  const uint64_t revision = board->Revision();
  if (now.valid && (now.revision == revision || StillShown(now.list))) {
    std::swap(now.list, visibleTiles);
    std::swap(now.listed, listed);
    std::swap(now.listCode, listCode);
    now.valid = false;
    viewX = x;
    viewY = y;
    viewDir = dir;
    viewRevision = revision;
    return;
  }
  now.valid = false;
  ComputeView();
}

bool TGame::StillShown(const std::vector<TVisibleTile>& list) const {
  const int r = (dir + 3) % 4;
  const int fx = dx[dir], fy = dy[dir], rx = dx[r], ry = dy[r];
  const TBoard& b = *board;
  for (const TVisibleTile& vt : list)
    if (CodeAt(b, x + vt.y * fx + vt.x * rx, y + vt.y * fy + vt.x * ry) != vt.c) return false;
  return true;
}

namespace {

// Calls f(index) with the seen-map index of every cell of "view" that lies in the margin, for a
// robot at (x, y) facing dir on a board of w x h with a margin of vis cells, wPad wide.
template <class F>
void ForEachSeenIndex(const std::vector<TVisibleTile>& view, int x, int y, int dir, int vis, int w,
                      int h, int wPad, F f) {
  const int r = (dir + 3) % 4;
  if (0 <= x && x < w && 0 <= y && y < h) {
    // Every cone cell lies in the margin.
    const int base = (y + vis) * wPad + x + vis;
    const int fwd = dy[dir] * wPad + dx[dir], right = dy[r] * wPad + dx[r];
    for (const TVisibleTile& vt : view) f(size_t(base + vt.y * fwd + vt.x * right));
    return;
  }
  for (const TVisibleTile& vt : view) {
    const int xx = x + vt.y * dx[dir] + vt.x * dx[r];
    const int yy = y + vt.y * dy[dir] + vt.x * dy[r];
    if (-vis <= xx && xx < w + vis && -vis <= yy && yy < h + vis)
      f(size_t((yy + vis) * wPad + xx + vis));
  }
}

}  // namespace

void TGame::StampView() {
  if (!seenKept) return;
  const int64_t stamp = ++seenStamp;
  int64_t* const seen = seenMap.data();
  ForEachSeenIndex(visibleTiles, viewX, viewY, viewDir, vis, w, h, wPad,
                   [&](size_t i) { seen[i] = stamp; });
  viewStamped = true;
}

void TGame::Unstamp() {
  if (!viewStamped) return;
  int64_t* const seen = seenMap.data();
  const int64_t stamp = seenStamp;
  ForEachSeenIndex(visibleTiles, viewX, viewY, viewDir, vis, w, h, wPad, [&](size_t i) {
    if (seen[i] == stamp) seen[i] = 2;
  });
  viewStamped = false;
}

void TGame::MarkVisibleTiles(bool now) {
  REQUIRE(seenKept);
  Unstamp();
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
    seenMap[size_t((yy + vis) * wPad + xx + vis)] = now ? 2 : 1;
  }
}

int TGame::GetSeen(int xx, int yy) const {
  REQUIRE(seenKept);
  if (!InMargin(xx, yy)) return 0;
  const int64_t v = seenMap[size_t((yy + vis) * wPad + xx + vis)];
  if (v == seenStamp) return 2;
  return v >= StampBase ? 1 : int(v);
}

void TGame::SetSeen(int x, int y, int value) {
  REQUIRE(seenKept);
  REQUIRE(-vis <= x && x < w + vis && -vis <= y && y < h + vis);
  Unstamp();
  seenMap[size_t((y + vis) * wPad + x + vis)] = value;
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
  REQUIRE(seenKept);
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
