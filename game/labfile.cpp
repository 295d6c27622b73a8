// The labyrinth text file: a header "w h vis", then h rows of w tile characters, each row ended
// by optional white space and a line feed (the last row may end at the end of the file instead).
// Whatever follows the last row is not read, so a game log loads as its labyrinth.
#include "game/tavrik.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Reads one labyrinth from bytes in memory.  Every fault fails a contract whose place is the
// offending byte, so that a user can find it in the file.
class TLabReader {
 public:
  TLabReader(const std::string& text, const std::string& fileName)
      : text(text), fileName(fileName) {}

  TBoard Read();

 private:
  int Peek() const { return i < text.size() ? int((unsigned char)text[i]) : -1; }
  [[noreturn]] void Fail(const char* condition, size_t at) const;
  bool ReadInt(int& value);
  void ReadHeader(int& w, int& h, int& vis);
  void ReadTile(TBoard& b, int x, int y);
  void ReadRowEnd(int y, int h);

  const std::string& text;
  const std::string& fileName;
  size_t i = 0;  // the next byte to read
};

void TLabReader::Fail(const char* condition, size_t at) const {
  TFilePlace p;
  p.fileName = fileName;
  p.line = 1;
  size_t lineStart = 0;
  for (size_t k = 0; k < at && k < text.size(); ++k)
    if (text[k] == '\n') {
      ++p.line;
      lineStart = k + 1;
    }
  p.column = int(at - lineStart) + 1;
  p.byte = at < text.size() ? int((unsigned char)text[at]) : -1;
  throw TContractError(condition, p);
}

// One "%d" conversion: leading white space, an optional sign, decimal digits.  A value beyond
// the range of int saturates, which the size limits then reject.
bool TLabReader::ReadInt(int& value) {
  while (IsCSpace(Peek())) ++i;
  size_t k = i;
  const bool negative = k < text.size() && text[k] == '-';
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
  if (k >= text.size() || text[k] < '0' || text[k] > '9') return false;
  long long v = 0;
  for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
    if (v <= INT_MAX) v = v * 10 + (text[k] - '0');
  if (negative) v = -v;
  value = int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
  i = k;
  return true;
}

void TLabReader::ReadHeader(int& w, int& h, int& vis) {
  size_t at[3];
  int* values[3] = {&w, &h, &vis};
  int ok = 0;
  for (; ok < 3; ++ok) {
    while (IsCSpace(Peek())) ++i;
    at[ok] = i;
    if (!ReadInt(*values[ok])) break;
  }
  if (!(ok == 3)) Fail("ok == 3", i);
  if (!(0 < w && w <= MaxW && 0 < h && h <= MaxH))
    Fail("0 < w && w <= MaxW && 0 < h && h <= MaxH", (0 < w && w <= MaxW) ? at[1] : at[0]);
  if (!(vis <= MaxVis)) Fail("vis <= MaxVis", at[2]);
  while (IsCSpace(Peek())) ++i;  // the pattern's trailing "\n" skips all white space
}

void TLabReader::ReadTile(TBoard& b, int x, int y) {
  const int c = Peek();
  TTile_ tile = tileClear;
  int dir = -1;
  switch (c) {
    case '.': tile = tileClear; break;
    case '#': case 'W': case 'w': tile = tileWall; break;
    case 'Z': case 'z':
      if (!b.IsBorder(x, y)) Fail("x == 0 || x == w - 1 || y == 0 || y == h - 1", i);
      tile = tileWall;
      break;
    case 'B': case 'b': case 'O': tile = tileBlock; break;
    case 'x': case 'X': case ':': tile = tileExit; break;
    case '>': dir = dirEast; break;
    case '^': dir = dirNorth; break;
    case '<': dir = dirWest; break;
    case 'v': dir = dirSouth; break;
    default: Fail("false", i);
  }
  if (dir >= 0) {
    if (!(b.xStart < 0)) Fail("xStart < 0", i);
    b.xStart = x;
    b.yStart = y;
    b.dirStart = dir;
  }
  b.Set(x, y, tile);
  ++i;
}

void TLabReader::ReadRowEnd(int y, int h) {
  for (;; ++i) {
    const int c = Peek();
    if (c == '\n') {
      ++i;
      return;
    }
    if (c < 0) {
      if (!(y == h - 1)) Fail("y == h - 1", i);
      return;
    }
    if (!IsCSpace(c)) Fail("isspace((int) (unsigned char) c)", i);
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

// Owns a FILE* and closes it.
struct TFileCloser {
  FILE* f;
  ~TFileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

void TBoard::LoadText(const std::string& text, const std::string& fileName) {
  *this = TLabReader(text, fileName).Read();
}

void TBoard::Load(const std::string& fileName) {
  TFileCloser file{std::fopen(fileName.c_str(), "rb")};
  FILE* const f = file.f;
  if (!f) {
    TFilePlace p;
    p.fileName = fileName;
    p.reason = std::strerror(errno);
    throw TContractError("f", p);
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  LoadText(text, fileName);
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
