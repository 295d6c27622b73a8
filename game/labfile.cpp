// The labyrinth text file: a header "w h vis", then h rows of w tile characters, each row ended
// by optional white space and a line feed (the last row may end at the end of the file instead).
// Whatever follows the last row is not read, so a game log loads as its labyrinth.
#include "game/tavrik.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/file.h"

namespace {

// Where the reader stands: the place of the next byte, and that byte (-1 at the end).
struct TSpot {
  int line = 1;    // 1-based
  int column = 1;  // 1-based byte column
  int byte = -1;
};

// Reads one labyrinth from a stream of bytes, one byte at a time and never beyond the last row,
// so that a huge file or an endless stream costs no more than its labyrinth.  Every fault fails a
// contract whose place is the offending byte, so that a user can find it in the file.
class TLabReader : private platform::IByteCursor {
 public:
  // "get" gives the next byte of the file (0..255), or -1 at its end.
  TLabReader(std::function<int()> get, const std::string& fileName)
      : get(std::move(get)), fileName(fileName) {}

  TBoard Read();

 private:
  int Peek() override {
    if (!hasPeeked) {
      peeked = get();
      hasPeeked = true;
    }
    return peeked;
  }
  void Next() override {
    const int c = Peek();
    hasPeeked = false;
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c >= 0) {
      ++column;
    }
  }
  TSpot Here() { return TSpot{line, column, Peek()}; }
  [[noreturn]] void Fail(const char* condition, const TSpot& at) const;
  bool ReadInt(int& value);
  void ReadHeader(int& w, int& h, int& vis);
  void ReadTile(TBoard& b, int x, int y);
  void ReadRowEnd(int y, int h);

  std::function<int()> get;
  const std::string& fileName;
  int peeked = -1;  // the next byte, once Peek has fetched it
  bool hasPeeked = false;
  int line = 1, column = 1;  // the place of the next byte
};

void TLabReader::Fail(const char* condition, const TSpot& at) const {
  TFilePlace p;
  p.fileName = fileName;
  p.line = at.line;
  p.column = at.column;
  p.byte = at.byte;
  throw TContractError(condition, p);
}

// One "%d" conversion (the caller has skipped the white space).  A value beyond the range of int
// saturates, which the size limits then reject.
bool TLabReader::ReadInt(int& value) {
  return platform::ReadInt(*this, platform::TIntSyntax::scanf, value);
}

void TLabReader::ReadHeader(int& w, int& h, int& vis) {
  TSpot at[3];
  int* values[3] = {&w, &h, &vis};
  int ok = 0;
  for (; ok < 3; ++ok) {
    while (IsCSpace(Peek())) Next();
    at[ok] = Here();
    if (!ReadInt(*values[ok])) break;
  }
  if (!(ok == 3)) Fail("ok == 3", at[ok]);
  if (!(0 < w && w <= MaxW && 0 < h && h <= MaxH))
    Fail("0 < w && w <= MaxW && 0 < h && h <= MaxH", (0 < w && w <= MaxW) ? at[1] : at[0]);
  if (!(vis <= MaxVis)) Fail("vis <= MaxVis", at[2]);
  while (IsCSpace(Peek())) Next();  // the pattern's trailing "\n" skips all white space
}

void TLabReader::ReadTile(TBoard& b, int x, int y) {
  const int c = Peek();
  TTile_ tile = tileClear;
  int dir = -1;
  switch (c) {
    case '.': tile = tileClear; break;
    case '#':
    case 'W':
    case 'w': tile = tileWall; break;
    case 'Z':
    case 'z':
      if (!b.IsBorder(x, y)) Fail("x == 0 || x == w - 1 || y == 0 || y == h - 1", Here());
      tile = tileWall;
      break;
    case 'B':
    case 'b':
    case 'O': tile = tileBlock; break;
    case 'x':
    case 'X':
    case ':': tile = tileExit; break;
    case '>': dir = dirEast; break;
    case '^': dir = dirNorth; break;
    case '<': dir = dirWest; break;
    case 'v': dir = dirSouth; break;
    default: Fail("false", Here());
  }
  if (dir >= 0) {
    if (!(b.xStart < 0)) Fail("xStart < 0", Here());
    b.xStart = x;
    b.yStart = y;
    b.dirStart = dir;
  }
  b.Set(x, y, tile);
  Next();
}

void TLabReader::ReadRowEnd(int y, int h) {
  for (;; Next()) {
    const int c = Peek();
    if (c == '\n') {
      Next();
      return;
    }
    if (c < 0) {
      if (!(y == h - 1)) Fail("y == h - 1", Here());
      return;
    }
    if (!IsCSpace(c)) Fail("isspace((int) (unsigned char) c)", Here());
  }
}

TBoard TLabReader::Read() {
  int w = 0, h = 0, vis = 0;
  ReadHeader(w, h, vis);
  TBoard b(w, h, vis);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ReadTile(b, x, y);
    ReadRowEnd(y, h);
  }
  return b;
}

}  // namespace

void TBoard::LoadText(const std::string& text, const std::string& fileName) {
  size_t i = 0;
  *this = TLabReader([&] { return i < text.size() ? int((unsigned char)text[i++]) : -1; }, fileName)
              .Read();
}

void TBoard::Load(const std::string& fileName) {
  const platform::TFile f(std::fopen(fileName.c_str(), "rb"));
  if (!f) {
    TFilePlace p;
    p.fileName = fileName;
    p.reason = std::strerror(errno);
    throw TContractError("f", p);
  }
  FILE* const stream = f.Get();
  *this = TLabReader([stream] { return std::getc(stream); }, fileName).Read();
}

void TBoard::Save(FILE* f) const {
  std::fprintf(f, "%d %d %d\n", w, h, vis);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      char c = '.';
      switch (Get(x, y)) {
        case tileClear: c = '.'; break;
        case tileExit: c = 'x'; break;
        case tileBlock: c = 'B'; break;
        case tileWall: c = IsBorder(x, y) ? 'Z' : '#'; break;
        case tileBlockExit: REQUIRE(false); break;
      }
      if (x == xStart && y == yStart && 0 <= dirStart && dirStart < 4) c = DirMarker(dirStart);
      std::fputc(c, f);
    }
    std::fputc('\n', f);
  }
}
