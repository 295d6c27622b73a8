// The robot's view: a 90-degree cone of vis rows in front of it.
//
// The sweep visits the cone row by row, nearest first, and each row from the centre outward, left
// before right.  A cell is tested against the directions blocked so far (the covered ranges) at
// the moment it is visited: hidden when one range contains its whole extent, visible otherwise.
// A visible wall or block is reported and then blocks its extent for every later cell.  So a cell
// hides only what lies behind it and, in its own row, the parts of cells further out; the order
// of visiting is part of the rule.  Cells outside the board read as clear floor.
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
  initialCov = InitialCoverage(h);
  listOrder = ListOrder(vis);
}

char TGame::SweepCell(int d, int l, int r) {
  const TAngleRange ext = CellExtent(d, l);
  if (IsHidden(cov, ext.from, ext.to)) return visUnknown;
  const int xx = x + d * dx[dir] + l * dx[r];
  const int yy = y + d * dy[dir] + l * dy[r];
  const char code = VisCode(xx, yy);
  if (code == visBlockOrWall || code == visBorderWall) {
    bool wasFullyCovered;
    AddCoveredRange(cov, ext.from, ext.to, wasFullyCovered);
    REQUIRE(! wasFullyCovered);
  }
  return code;
}

void TGame::UpdateVisibleArea() {
  const int r = (dir + 3) % 4;
  visibleTiles.clear();
  cov.assign(initialCov.begin(), initialCov.end());
  for (int d = 1; d <= vis; ++d) {
    for (int a = 0; a <= 2 * vis; ++a) {
      const int l = (a % 2 == 0) ? a / 2 : -(a + 1) / 2;
      if (l < -d || l > d) continue;
      // Once the two initial ranges have joined, the whole cone is covered: every cell still to
      // come is hidden.
      const char code = cov.size() > 1 ? SweepCell(d, l, r) : visUnknown;
      visArea[(d - 1) * (2 * vis + 1) + l + vis] = code;
    }
  }
  // The list: the seen cells of the mask in list order, without sorting on every move.
  for (const int i : listOrder) {
    const char code = visArea[i];
    if (code != visUnknown)
      visibleTiles.emplace_back(i % (2 * vis + 1) - vis, i / (2 * vis + 1) + 1, code);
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
