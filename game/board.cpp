/*
 * Holds a labyrinth's tiles in one array, row after row, with tile (x, y) at x + y * w, and gives
 * the characters that show tiles and directions. The constructor checks the size and clears every
 * tile; after that Set changes single tiles and bumps the revision at each write. SetStart only
 * records the start: it neither looks at the tile there nor bumps the revision.
 */
#include "game/tavrik.h"

#include <cstdlib>
#include <cstring>

const char* DirLetter(int dir) {
  static const char* const letters[4] = {"E", "N", "W", "S"};
  return (0 <= dir && dir < 4) ? letters[dir] : "?";
}

char TileChar(TTile_ tile, bool border) {
  if (tile == tileWall && border) return BorderWallChar;
  return (tileClear <= tile && tile <= tileWall) ? ".xBC#"[tile] : '?';
}

char DirMarker(int dir) { return (0 <= dir && dir < 4) ? ">^<v"[dir] : '?'; }

TBoard::TBoard(int w, int h, int vis) : w(w), h(h), vis(vis) {
  REQUIRE(0 < w && w <= MaxW && 0 < h && h <= MaxH);
  REQUIRE(vis <= MaxVis);
  tiles.assign(size_t(w) * size_t(h), int8_t(tileClear));
}

void TBoard::SetStart(int x, int y, int dir) {
  REQUIRE(0 <= x && x < w && 0 <= y && y < h && 0 <= dir && dir < 4);
  xStart = x;
  yStart = y;
  dirStart = dir;
}

TBoard::TBoard(const std::string& fileName) { Load(fileName); }

void TBoard::Set(int x, int y, TTile_ tile) {
  REQUIRE(0 <= x && x < w && 0 <= y && y < h);
  tiles[x + y * w] = int8_t(tile);
  revision.Bump();
}

int TBoard::Count(TTile_ tile) const {
  int n = 0;
  const int8_t* p = tiles.data();
  const int8_t* const end = p + tiles.size();
  // memchr looks at many bytes at once.
  while ((p = static_cast<const int8_t*>(std::memchr(p, tile, size_t(end - p))))) {
    ++n;
    // Steps past the match, or memchr would find the same byte again; after a match in the last
    // tile the length is 0 and the search ends.
    ++p;
  }
  return n;
}

void TBoard::SetBorderWalls() {
  for (int x = 0; x < w; ++x) {
    Set(x, 0, tileWall);
    Set(x, h - 1, tileWall);
  }
  for (int y = 0; y < h; ++y) {
    Set(0, y, tileWall);
    Set(w - 1, y, tileWall);
  }
}

void ChooseRandomStart(TBoard& board) {
  std::vector<int> pos;
  for (int y = 0; y < board.H(); ++y)
    for (int x = 0; x < board.W(); ++x)
      if (board.Get(x, y) == tileClear) pos.push_back(y * board.W() + x);
  // The condition is the contract's text, spaced as its message reads.
  // clang-format off
  REQUIRE(! pos.empty());
  // clang-format on
  const int p = pos[size_t(std::rand()) % pos.size()];
  // Undoes y * W + x: on a board 10 wide, 23 gives x = 23 % 10 = 3 and y = 23 / 10 = 2.
  board.SetStart(p % board.W(), p / board.W(), std::rand() % 4);
}

TBoard BuiltInLabyrinth() {
  TBoard b(10, 10, 10);
  // The walls come first, because the exit at (9, 8) replaces one of them.
  b.SetBorderWalls();
  b.Set(9, 8, tileExit);
  b.Set(3, 0, tileWall);
  b.Set(4, 0, tileWall);
  b.Set(4, 1, tileWall);
  b.Set(2, 2, tileBlock);
  return b;
}
