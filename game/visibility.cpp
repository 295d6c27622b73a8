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
// slopes inside the cone [-1, 1] cut it into elementary open intervals, numbered in order (the
// bits of the cone), and a cell's extent is a run of them.  The directions that no blocking cell
// hides yet are kept as a sorted list of gaps, runs of bits.  This is exact:
//   - The covered set is a union of closed ranges whose bounds are ranked slopes (or lie outside
//     the cone, which starts covered), so each elementary interval lies wholly inside it or
//     wholly outside, and the set is the closure of its covered intervals.
//   - A cell is hidden when its extent lies inside that union (the ranges are apart by gaps of
//     positive width, so inside the union means inside one range).  The part of the extent
//     outside the cone is always covered; the rest lies inside exactly when no gap reaches into
//     the extent's run of bits.
//   - Merging a blocking cell takes its run out of the gaps; ranges that touch are then one.
// Cells that cannot be seen need not be visited: along one side of a row the extents move
// outward, so a pass along the cells and the gaps together finds the visible cells and passes
// over the hidden ones between gaps unread (see SweepWith), and the sweep ends once no gap is
// left.  A cell is read from a map of the codes of the board and its margin, one load each.
//
// The list is gathered from a bit per seen cell, indexed by the cell's place in the list order,
// so it needs no sorting; those bits with the seen cells' codes are also the cone mask.  The seen
// map carries stamps instead of being rewritten twice per move: a cell is seen now when it holds
// the current seen stamp, earlier when it holds an older one.
#include "game/tavrik.h"
#include "game/view.h"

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

}  // namespace

char TGame::VisAreaAt(int d, int l) const {
  if (l < -d || l > d) return visUnknown;
  const unsigned rank = view->sweep->cells[size_t(TGameView::ConeCell(d, l))].rank;
  return (view->listed[rank >> 6] >> (rank & 63) & 1) ? view->listCode[rank] : visUnknown;
}

std::shared_ptr<const TGameView::TSweepTables> TGameView::BuildSweepTables(int vis) {
  const int nCells = vis * vis + 2 * vis;
  const auto t = std::make_shared<TGameView::TSweepTables>();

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
    TGameView::TSweepCell& sc = t->cells[size_t(c)];
    sc.from = uint16_t(std::max(ranks[size_t(2 * c)], coneLo) - coneLo);
    sc.to = uint16_t(std::min(ranks[size_t(2 * c + 1)], coneHi) - coneLo);
    REQUIRE(sc.from < sc.to);
  }
  for (int d = 1; d <= vis; ++d)
    for (int l = -d; l <= d; ++l) t->cells[size_t(ConeCell(d, l))].l = int16_t(l);

  // Step 3. The list order.
  t->listSlots = ListOrder(vis);
  for (size_t k = 0; k < t->listSlots.size(); ++k)
    t->cells[size_t(ConeCell(t->listSlots[k].y, t->listSlots[k].x))].rank = uint16_t(k);
  return t;
}

// Takes the sweep's tables of "sameRange", or builds them for this game's range when it is
// null: every cone cell's extent as a run of bits, and the list order.  Then sizes the work
// areas.
void TGameMechanism::PrepareSweep(TGame& game, const TGame* sameRange) {
  const int vis = game.vis;
  const int nCells = vis * vis + 2 * vis;
  if (sameRange) {
    REQUIRE(sameRange->vis == vis);
    game.view->sweep = sameRange->view->sweep;
  } else {
    game.view->sweep = TGameView::BuildSweepTables(vis);
  }
  game.view->nBits = game.view->sweep->nBits;

  // The work areas, so that no move allocates.
  game.view->codeMap.assign(size_t(game.wPad) * size_t(game.hPad), visClear);
  game.view->codesKnown = false;
  game.view->gaps.assign(size_t(nCells + 2), TGameView::TGap{0, 0});
  game.view->listed.assign(size_t((nCells + 63) / 64), 0);
  game.view->listCode.assign(size_t(nCells), visUnknown);
  game.visibleTiles.reserve(size_t(nCells));
  for (TGameView::TFacingView& f : game.view->facings) {
    f.list.reserve(size_t(nCells));
    f.listed = game.view->listed;
    f.listCode = game.view->listCode;
  }
}

namespace {

// The codes of the cone cells of a robot on the board, from the game's code map: Row(d) reads the
// row d ahead, and its At(l) the cell l to the right in it with one load.
class TMapReader {
 public:
  TMapReader(const char* map, int here, int ahead, int right)
      : map(map), here(here), ahead(ahead), right(right) {}
  struct TRow {
    const char* centre;
    int right;
    char At(int l) const { return centre[l * right]; }
  };
  TRow Row(int d) const { return {map + here + d * ahead, right}; }

 private:
  const char* map;
  int here;          // the robot's cell
  int ahead, right;  // steps a row ahead and a cell to the right
};

// The same for a robot anywhere, off the board too (it may walk out through an exit), from the
// board.
class TBoardReader {
 public:
  TBoardReader(const TBoard& b, int x, int y, int dir) : b(b), x(x), y(y), f(dir) {}
  struct TRow {
    const TBoard& b;
    int bx, by, rx, ry;
    char At(int l) const { return CodeAt(b, bx + l * rx, by + l * ry); }
  };
  TRow Row(int d) const { return {b, x + d * f.fx, y + d * f.fy, f.rx, f.ry}; }
  char At(int d, int l) const { return Row(d).At(l); }

 private:
  const TBoard& b;
  int x, y;
  TViewFrame f;  // the steps ahead and to the right
};

}  // namespace

// Makes the view's code map show the board, unless it does already.
void TGameMechanism::RefreshCodes(TGame& game) {
  const uint64_t revision = game.board->Revision();
  if (game.view->codesKnown && game.view->codeRevision == revision) return;
  for (int yy = 0; yy < game.h; ++yy) {
    char* const row = &game.view->codeMap[size_t((yy + game.vis) * game.wPad + game.vis)];
    for (int xx = 0; xx < game.w; ++xx) row[xx] = CodeAt(*game.board, xx, yy);
  }
  game.view->codeRevision = revision;
  game.view->codesKnown = true;
}

// board->Set(x, y, tile), with the code map kept.
void TGameMechanism::SetTile(TGame& game, int xx, int yy, TTile_ tile) {
  const bool known = game.view->codesKnown && game.view->codeRevision == game.board->Revision();
  game.board->Set(xx, yy, tile);
  game.view->codesKnown = known;
  if (!known) return;
  game.view->codeMap[size_t((yy + game.vis) * game.wPad + xx + game.vis)] =
      CodeAt(*game.board, xx, yy);
  game.view->codeRevision = game.board->Revision();
}

// Visits the cone, row by row, until it is covered; records every seen cell.
void TGameMechanism::Sweep(TGame& game) {
  if (0 <= game.x && game.x < game.w && 0 <= game.y && game.y < game.h) {
    // The frame's steps in the code map, with its margin.
    const TViewFrame f(game.dir);
    SweepWith(game, TMapReader(game.view->codeMap.data(),
                               (game.y + game.vis) * game.wPad + game.x + game.vis,
                               f.fy * game.wPad + f.fx, f.ry * game.wPad + f.rx));
  } else {
    SweepWith(game, TBoardReader(*game.board, game.x, game.y, game.dir));
  }
}

// Takes the bits [from, to) out of the gaps; g is the first gap that ends after "from", and it
// begins before "to".  The index of the first gap that ends after "from" afterwards: the first
// that begins at or after "to".
int TGameMechanism::Cover(TGame& game, int g, int from, int to) {
  TGameView::TGap* const gap = game.view->gaps.data();
  // Step 1. The first gap may keep its part before the extent, and after it too.
  if (gap[g].a < from) {
    if (gap[g].b > to) {
      std::copy_backward(gap + g + 1, gap + game.view->nGaps, gap + game.view->nGaps + 1);
      gap[g + 1] = {to, gap[g].b};
      gap[g].b = from;
      ++game.view->nGaps;
      return g + 1;
    }
    gap[g++].b = from;
  }
  // Step 2. The gaps inside the extent go; the next keeps its part after it.
  int e = g;
  while (e < game.view->nGaps && gap[e].b <= to) ++e;
  if (e > g) {
    std::copy(gap + e, gap + game.view->nGaps, gap + g);
    game.view->nGaps -= e - g;
  }
  if (g < game.view->nGaps && gap[g].a < to) gap[g].a = to;
  return g;
}

// The sweep proper.  Its state lives in locals, and the only stores are of bits and codes and of
// the gaps, so that the compiler keeps the rest in registers.
//
// The bits that no blocking cell covers yet are kept as a sorted list of gaps, runs of clear bits
// [a, b).  A row is visited as the centre cell, then the right side outward, then the left side
// outward.  That is the order of the rule (centre outward, left before right) as far as it
// matters: the extents of the cells left of the centre lie wholly left of the straight-ahead
// direction and those right of it wholly right, so the two sides share no bit and only the centre
// touches both.  Along one side the extents move outward, each overlapping the next, and a cell
// is visible exactly when its extent reaches into a gap; so one pass along the side and along the
// gaps finds every visible cell, and the cells that end before the next gap are passed over
// unread.  A blocking cell takes its extent out of the gaps at once, before the next cell.
template <class TReader>
void TGameMechanism::SweepWith(TGame& game, const TReader& reader) {
  const TGameView::TSweepCell* const cells = game.view->sweep->cells.data();
  uint64_t* const seen = game.view->listed.data();
  char* const codes = game.view->listCode.data();
  const TGameView::TGap* const gap = game.view->gaps.data();
  game.view->nGaps = 1;
  game.view->gaps[0] = {0, game.view->nBits};

  // The first gap that ends after "from"; nGaps when none does.
  const auto firstEndingAfter = [&](int from) {
    int lo = 0, hi = game.view->nGaps;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (gap[mid].b > from)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  // Records the visible cell "sc" of "row": in the mask and in the list.  True when it blocks
  // sight.
  const auto record = [&](const TGameView::TSweepCell& sc, const auto& row)
      __attribute__((always_inline)) {
    const char c = row.At(sc.l);
    seen[sc.rank >> 6] |= uint64_t(1) << (sc.rank & 63);
    codes[sc.rank] = c;
    return c == visBlockOrWall || c == visBorderWall;
  };

  for (int d = 1; d <= game.vis && game.view->nGaps > 0; ++d) {
    const auto row = reader.Row(d);
    const TGameView::TSweepCell* const first =
        cells + d * d - 1;  // the centre, then -1, +1, -2, +2, ...
    const TGameView::TSweepCell* const end = first + 2 * d + 1;

    // Step 1. The centre: g is the first gap that ends after the centre's extent begins.
    int g = firstEndingAfter(first->from);
    if (g < game.view->nGaps && gap[g].a < first->to && record(*first, row))
      g = Cover(game, g, first->from, first->to);
    const int centre = g;

    // Step 2. The right side, l = 1, 2, ..., d (every second place from 2): g moves to the first
    // gap that ends after the cell begins; the cell is visible when that gap begins before it
    // ends.
    for (const TGameView::TSweepCell* p = first + 2; p < end; p += 2) {
      while (g < game.view->nGaps && gap[g].b <= p->from) ++g;
      if (g == game.view->nGaps) break;
      if (gap[g].a >= p->to) {
        const int z = gap[g].a;
        while (p + 2 < end && p[2].to <= z) p += 2;
        continue;
      }
      if (record(*p, row)) g = Cover(game, g, p->from, p->to);
    }

    // Step 3. The left side, l = -1, -2, ..., -d (every second place from 1), mirrored: g moves
    // to the last gap that begins before the cell ends.
    g = std::min(centre, game.view->nGaps - 1);
    while (g + 1 < game.view->nGaps && gap[g + 1].a < first[1].to) ++g;
    for (const TGameView::TSweepCell* p = first + 1; p < end; p += 2) {
      while (g >= 0 && gap[g].a >= p->to) --g;
      if (g < 0) break;
      if (gap[g].b <= p->from) {
        const int z = gap[g].b - 1;
        while (p + 2 < end && p[2].from > z) p += 2;
        continue;
      }
      if (record(*p, row)) {
        int k = g;
        while (k > 0 && gap[k - 1].b > p->from) --k;
        g = Cover(game, k, p->from, p->to) - 1;
      }
    }
  }
}

// Recomputes the view: the cone mask and the list.  The seen map is left alone.
void TGameMechanism::ComputeView(TGame& game) {
  // Step 1. No cell is seen yet; the codes are the board's.
  RefreshCodes(game);
  std::fill(game.view->listed.begin(), game.view->listed.end(), 0);
  game.view->viewX = game.x;
  game.view->viewY = game.y;
  game.view->viewDir = game.dir;
  game.view->viewRevision = game.board->Revision();

  // Step 2. The sweep, row by row, until the whole cone is covered.
  Sweep(game);

  // Step 3. The list, from the seen cells in list order, written in place into its room reserved
  // for every cell of the cone (a resize fills only what the list grows by).
  const uint64_t* const seen = game.view->listed.data();
  const size_t words = game.view->listed.size();
  size_t count = 0;
  for (size_t k = 0; k < words; ++k) count += size_t(__builtin_popcountll(seen[k]));
  const TVisibleTile* const slots = game.view->sweep->listSlots.data();
  game.visibleTiles.resize(count, slots[0]);
  TVisibleTile* out = game.visibleTiles.data();
  const char* const codes = game.view->listCode.data();
  for (size_t k = 0; k < words; ++k)
    for (uint64_t bits = seen[k]; bits; bits &= bits - 1) {
      const size_t rank = 64 * k + size_t(__builtin_ctzll(bits));
      *out = slots[rank];
      out->c = codes[rank];
      ++out;
    }
}

void TGame::UpdateVisibleArea() {
  TGameMechanism::Unstamp(*this);
  view->facingX = -1;
  TGameMechanism::ComputeView(*this);
}

// Sets the view after a move made from (oldX, oldY) facing oldDir: while the robot only turns,
// the view it had of the new facing on this cell, if the board is unchanged since or still
// shows every cell of it as it was seen; else a new one.  boardChanged: the move picked up or
// dropped a block.
void TGameMechanism::ViewAfterMove(TGame& game, int oldX, int oldY, int oldDir, bool boardChanged) {
  if (game.x != oldX || game.y != oldY || boardChanged || game.dir == oldDir) {
    if (game.x != oldX || game.y != oldY || boardChanged) game.view->facingX = -1;
    ComputeView(game);
    return;
  }
  // Step 1. Keep the view of the old facing, when it is this cell's.
  if (game.view->facingX != game.x || game.view->facingY != game.y) {
    for (TGameView::TFacingView& f : game.view->facings) f.valid = false;
    game.view->facingX = game.x;
    game.view->facingY = game.y;
  }
  TGameView::TFacingView& old = game.view->facings[oldDir];
  std::swap(old.list, game.visibleTiles);
  std::swap(old.listed, game.view->listed);
  std::swap(old.listCode, game.view->listCode);
  old.valid =
      game.view->viewX == game.x && game.view->viewY == game.y && game.view->viewDir == oldDir;
  old.revision = game.view->viewRevision;

  // Step 2. The view of the new facing, if it still holds; else a new one.  An unchanged board
  // needs no look at the cells: only one changed behind the game's back does.
  TGameView::TFacingView& now = game.view->facings[game.dir];
  const uint64_t revision = game.board->Revision();
  if (now.valid && (now.revision == revision || StillShown(game, now.list))) {
    std::swap(now.list, game.visibleTiles);
    std::swap(now.listed, game.view->listed);
    std::swap(now.listCode, game.view->listCode);
    now.valid = false;
    game.view->viewX = game.x;
    game.view->viewY = game.y;
    game.view->viewDir = game.dir;
    game.view->viewRevision = revision;
    return;
  }
  now.valid = false;
  ComputeView(game);
}

// Whether every cell of "list", seen facing dir from (x, y), still shows the same code.
bool TGameMechanism::StillShown(const TGame& game, const std::vector<TVisibleTile>& list) {
  const TBoardReader reader(*game.board, game.x, game.y, game.dir);
  for (const TVisibleTile& vt : list)
    if (reader.At(vt.y, vt.x) != vt.c) return false;
  return true;
}

namespace {

// Calls f(index) with the seen-map index of every cell of "view" that lies in the margin, for a
// robot at (x, y) facing dir on a board of w x h with a margin of vis cells, wPad wide.
template <class F>
void ForEachSeenIndex(const std::vector<TVisibleTile>& view, int x, int y, int dir, int vis, int w,
                      int h, int wPad, F f) {
  const TViewFrame frame(dir);
  if (0 <= x && x < w && 0 <= y && y < h) {
    // Every cone cell lies in the margin: its index is the frame's steps in the padded map.
    const int base = (y + vis) * wPad + x + vis;
    const int fwd = frame.fy * wPad + frame.fx, right = frame.ry * wPad + frame.rx;
    for (const TVisibleTile& vt : view) f(size_t(base + vt.y * fwd + vt.x * right));
    return;
  }
  for (const TVisibleTile& vt : view) {
    const int xx = frame.CellX(x, vt), yy = frame.CellY(y, vt);
    if (-vis <= xx && xx < w + vis && -vis <= yy && yy < h + vis)
      f(size_t((yy + vis) * wPad + xx + vis));
  }
}

}  // namespace

// Marks the cells of the view as seen now, with a new stamp, which makes the cells of every
// earlier stamp read as seen earlier.
void TGameMechanism::StampView(TGame& game) {
  if (!game.seenKept) return;
  const int64_t stamp = ++game.view->seenStamp;
  int64_t* const seen = game.view->seenMap.data();
  ForEachSeenIndex(game.visibleTiles, game.view->viewX, game.view->viewY, game.view->viewDir,
                   game.vis, game.w, game.h, game.wPad, [&](size_t i) { seen[i] = stamp; });
  game.view->viewStamped = true;
}

// Turns the stamp of the view into the plain status 2, so that the seen map may be written
// cell by cell or the view change without the next stamp touching those cells.
void TGameMechanism::Unstamp(TGame& game) {
  if (!game.view->viewStamped) return;
  int64_t* const seen = game.view->seenMap.data();
  const int64_t stamp = game.view->seenStamp;
  ForEachSeenIndex(game.visibleTiles, game.view->viewX, game.view->viewY, game.view->viewDir,
                   game.vis, game.w, game.h, game.wPad, [&](size_t i) {
                     if (seen[i] == stamp) seen[i] = 2;
                   });
  game.view->viewStamped = false;
}

void TGame::MarkVisibleTiles(bool now) {
  REQUIRE(seenKept);
  TGameMechanism::Unstamp(*this);
  // The list holds exactly the cells that the mask shows as seen.
  const TViewFrame frame(dir);
  for (const TVisibleTile& vt : visibleTiles) {
    const char c = vt.c;
    const int xx = frame.CellX(x, vt), yy = frame.CellY(y, vt);
    if (!TGameMechanism::InMargin(*this, xx, yy)) continue;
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
    view->seenMap[size_t((yy + vis) * wPad + xx + vis)] = now ? 2 : 1;
  }
}

int TGame::GetSeen(int xx, int yy) const {
  REQUIRE(seenKept);
  if (!TGameMechanism::InMargin(*this, xx, yy)) return 0;
  const int64_t v = view->seenMap[size_t((yy + vis) * wPad + xx + vis)];
  if (v == view->seenStamp) return 2;
  return v >= TGameView::StampBase ? 1 : int(v);
}

void TGame::SetSeen(int x, int y, int value) {
  REQUIRE(seenKept);
  REQUIRE(-vis <= x && x < w + vis && -vis <= y && y < h + vis);
  TGameMechanism::Unstamp(*this);
  view->seenMap[size_t((y + vis) * wPad + x + vis)] = value;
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
