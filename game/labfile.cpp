// The labyrinth text file: a header "w h vis", then h rows of w tile characters, each row ended
// by optional white space and a line feed (the last row may end at the end of the file instead).
// Whatever follows the last row is not read, so a game log loads as its labyrinth.
#include "game/tavrik.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/file.h"

namespace {

// The tile characters of the file, in the order the format lists them.
struct TTileChar {
  char c;
  TTile_ tile;
  int dir;  // the start marker's direction, or -1
};
constexpr TTileChar TileChars[] = {
    {'.', tileClear, -1},       {'#', tileWall, -1},        {'W', tileWall, -1},
    {'w', tileWall, -1},        {'Z', tileWall, -1},        {'z', tileWall, -1},
    {'B', tileBlock, -1},       {'b', tileBlock, -1},       {'O', tileBlock, -1},
    {'x', tileExit, -1},        {'X', tileExit, -1},        {':', tileExit, -1},
    {'>', tileClear, dirEast},  {'^', tileClear, dirNorth}, {'<', tileClear, dirWest},
    {'v', tileClear, dirSouth},
};

const TTileChar* FindTileChar(int c) {
  for (const TTileChar& t : TileChars)
    if (t.c == c) return &t;
  return nullptr;
}

// ". # W w Z z B b O x X : > ^ < v"
std::string TileCharList() {
  std::string s;
  for (const TTileChar& t : TileChars) {
    if (!s.empty()) s += ' ';
    s += t.c;
  }
  return s;
}

// A byte of the file as a message shows it: 'q', a space, a tab, a line feed, byte 0xe9.
std::string ByteText(int c) {
  switch (c) {
    case ' ': return "a space";
    case '\t': return "a tab";
    case '\n': return "a line feed";
    case '\r': return "a carriage return";
  }
  char buf[16];
  if (0x21 <= c && c <= 0x7e)
    std::snprintf(buf, sizeof buf, "'%c'", c);
  else
    std::snprintf(buf, sizeof buf, "byte 0x%02x", c);
  return buf;
}

// "1 row", "7 rows".
std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// How much of a header number a message quotes.
constexpr size_t MaxRecorded = 24;

// Where the reader stands: the place of the next byte, and that byte (-1 at the end).
struct TSpot {
  int line = 1;    // 1-based
  int column = 1;  // 1-based byte column
  int byte = -1;
};

// Reads one labyrinth from a stream of bytes, one byte at a time and never beyond the last row
// nor beyond MaxLabyrinthBytes, so that a huge file or an endless stream (of digits or of white
// space, which the format lets run on) costs no more than its labyrinth.  Every fault fails a
// contract whose place is the offending byte, so that a user can find it in the file, and whose
// account says in words what is wrong there and what the format expects, with the condition.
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
      if (!(bytes < MaxLabyrinthBytes) && peeked >= 0) FailTooLong();
    }
    return peeked;
  }
  void Next() override {
    const int c = Peek();
    hasPeeked = false;
    if (c >= 0) ++bytes;
    if (recording && c >= 0 && recording->size() <= MaxRecorded)
      recording->append(recording->size() < MaxRecorded ? std::string(1, char(c)) : "...");
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c >= 0) {
      ++column;
    }
  }
  TSpot Here() { return TSpot{line, column, Peek()}; }
  // "words" says what is wrong; the condition follows it in parentheses unless it is the bare
  // "false" of a failure that has no condition.
  [[noreturn]] void Fail(const char* condition, const std::string& words, const TSpot& at) const;
  bool ReadInt(int& value);
  void ReadHeader(int& w, int& h, int& vis);
  void ReadTile(TBoard& b, int x, int y);
  void ReadRowEnd(const TBoard& b, int y);
  [[noreturn]] void FailTile(const TBoard& b, int x, int y);
  // The byte just fetched lies beyond MaxLabyrinthBytes.
  [[noreturn]] void FailTooLong() const;

  std::function<int()> get;
  const std::string& fileName;
  int peeked = -1;  // the next byte, once Peek has fetched it
  bool hasPeeked = false;
  int line = 1, column = 1;          // the place of the next byte
  int bytes = 0;                     // the bytes passed so far
  TSpot marker;                      // the place of the start marker, once there is one
  std::string* recording = nullptr;  // where Next keeps the bytes it passes, while set
};

void TLabReader::Fail(const char* condition, const std::string& words, const TSpot& at) const {
  TFilePlace p;
  p.fileName = fileName;
  p.line = at.line;
  p.column = at.column;
  p.byte = at.byte;
  p.reason = words;
  if (std::strcmp(condition, "false") != 0) p.reason += std::string(" (") + condition + ")";
  throw TContractError(condition, p);
}

void TLabReader::FailTooLong() const {
  Fail("bytes < MaxLabyrinthBytes",
       "the labyrinth does not end within the first " + std::to_string(MaxLabyrinthBytes) +
           " bytes of the file; a labyrinth is a header and at most " + std::to_string(MaxH) +
           " rows of at most " + std::to_string(MaxW) + " tiles",
       TSpot{line, column, peeked});
}

// One "%d" conversion (the caller has skipped the white space).  A value beyond the range of int
// saturates, which the size limits then reject.
bool TLabReader::ReadInt(int& value) {
  return platform::ReadInt(*this, platform::TIntSyntax::scanf, value);
}

void TLabReader::ReadHeader(int& w, int& h, int& vis) {
  static const char* const names[3] = {"width", "height", "visibility"};
  TSpot at[3];
  std::string written[3];  // each number as the file writes it
  int* values[3] = {&w, &h, &vis};
  int ok = 0;
  for (; ok < 3; ++ok) {
    while (IsCSpace(Peek())) Next();
    at[ok] = Here();
    recording = &written[ok];
    const bool read = ReadInt(*values[ok]);
    recording = nullptr;
    if (!read) break;
  }
  if (!(ok == 3)) {
    const TSpot& bad = at[ok];
    std::string found;
    if (bad.byte >= 0)
      found = ByteText(bad.byte) + " stands where the " + names[ok] + " belongs";
    else if (ok == 0 && bad.line == 1 && bad.column == 1)
      found = "the file is empty";
    else
      found = std::string("the file ends before the ") + names[ok];
    Fail("ok == 3", "the header needs three numbers: width, height, visibility; " + found, bad);
  }
  if (!(0 < w && w <= MaxW && 0 < h && h <= MaxH)) {
    const bool wOk = 0 < w && w <= MaxW;
    Fail("0 < w && w <= MaxW && 0 < h && h <= MaxH",
         std::string(wOk ? "height " : "width ") + written[wOk ? 1 : 0] +
             " out of range; width and height are 1 to " + std::to_string(MaxW),
         wOk ? at[1] : at[0]);
  }
  if (!(vis <= MaxVis))
    Fail("vis <= MaxVis",
         "visibility " + written[2] + " out of range; it is at most " + std::to_string(MaxVis),
         at[2]);
  while (IsCSpace(Peek())) Next();  // the pattern's trailing "\n" skips all white space
}

// The byte at (x, y) is no tile: a row that ends early, the end of the file, or an unknown byte.
void TLabReader::FailTile(const TBoard& b, int x, int y) {
  const int c = Peek();
  const int w = b.W(), h = b.H();
  if (c < 0) {
    if (x == 0)
      Fail("false",
           Count(h, "row", "rows") + " expected, the file ends after " +
               (y == 0 ? std::string("the header") : std::to_string(y)),
           Here());
    Fail("false",
         Count(h, "row", "rows") + " expected, the file ends inside row " + std::to_string(y + 1) +
             ", after " + Count(x, "tile", "tiles") + " of " + std::to_string(w),
         Here());
  }
  if (c == '\n' || c == '\r')
    Fail("false",
         "the row ends after " + Count(x, "tile", "tiles") + "; every row has " +
             Count(w, "tile", "tiles") + ", the width",
         Here());
  const bool shown = 0x21 <= c && c <= 0x7e;
  Fail("false",
       "unknown tile" + std::string(shown ? " " : ", ") + ByteText(c) +
           " (tiles: " + TileCharList() + ")",
       Here());
}

void TLabReader::ReadTile(TBoard& b, int x, int y) {
  const TTileChar* t = FindTileChar(Peek());
  if (!t) FailTile(b, x, y);
  if ((t->c == 'Z' || t->c == 'z') && !b.IsBorder(x, y))
    Fail("x == 0 || x == w - 1 || y == 0 || y == h - 1",
         ByteText(t->c) + " inside the board, in row " + std::to_string(y + 1) + " of " +
             std::to_string(b.H()) + ", column " + std::to_string(x + 1) + " of " +
             std::to_string(b.W()) + "; 'Z' and 'z' are walls of the border only",
         Here());
  if (t->dir >= 0) {
    if (!(b.XStart() < 0))
      Fail("xStart < 0",
           "a second start marker " + ByteText(t->c) + ", the first is at line " +
               std::to_string(marker.line) + ", column " + std::to_string(marker.column) +
               "; a labyrinth marks one start at most",
           Here());
    marker = Here();
    b.SetStart(x, y, t->dir);
  }
  b.Set(x, y, t->tile);
  Next();
}

void TLabReader::ReadRowEnd(const TBoard& b, int y) {
  const int h = b.H();
  for (;; Next()) {
    const int c = Peek();
    if (c == '\n') {
      Next();
      return;
    }
    if (c < 0) {
      if (!(y == h - 1))
        Fail("y == h - 1",
             Count(h, "row", "rows") + " expected, the file ends after " + std::to_string(y + 1),
             Here());
      return;
    }
    if (!IsCSpace(c))
      Fail("isspace((int) (unsigned char) c)",
           ByteText(c) + " after the " + Count(b.W(), "tile", "tiles") +
               " of the row; only white space may follow them",
           Here());
  }
}

TBoard TLabReader::Read() {
  int w = 0, h = 0, vis = 0;
  ReadHeader(w, h, vis);
  TBoard b(w, h, vis);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ReadTile(b, x, y);
    ReadRowEnd(b, y);
  }
  return b;
}

// What a tile is, in words.
const char* TileWords(TTile_ t) {
  switch (t) {
    case tileClear: return "clear floor";
    case tileExit: return "an exit";
    case tileBlock: return "a block";
    case tileBlockExit: return "a block on an exit";
    case tileWall: return "a wall";
  }
  return "an unknown tile";
}

std::string Place(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The first tile in reading order for which "bad" holds; false when there is none.
template <class F>
bool FindTile(const TBoard& b, F bad, int& x, int& y) {
  for (y = 0; y < b.H(); ++y)
    for (x = 0; x < b.W(); ++x)
      if (bad(x, y)) return true;
  return false;
}

// Why a game cannot be played on "b", in words, given the condition that the game's reset found
// broken; "" for a condition that has no words here.
std::string UnplayableWords(const TBoard& b, int xs, int ys, int ds, const std::string& condition) {
  const std::string start = Place(xs, ys);
  int x = 0, y = 0;
  if (condition == "vis > 0")
    return "visibility " + std::to_string(b.Vis()) + "; a game needs at least 1";
  if (condition == "0 <= x && x < w && 0 <= y && y < h")
    return "the start " + start + " lies outside the " + std::to_string(b.W()) + " x " +
           std::to_string(b.H()) + " board";
  if (condition == "tile == tileClear || tile == tileExit")
    return std::string("the start ") + start + " is on " + TileWords(b.Get(xs, ys)) +
           "; a robot starts on clear floor or an exit";
  if (condition == "0 <= dir && dir < 4")
    return "start direction " + std::to_string(ds) + "; directions are 0 to 3";
  if (condition == "tile == tileWall || tile == tileExit" &&
      FindTile(
          b,
          [&](int i, int j) {
            return b.IsBorder(i, j) && b.Get(i, j) != tileWall && b.Get(i, j) != tileExit;
          },
          x, y))
    return std::string("the border tile ") + Place(x, y) + " is " + TileWords(b.Get(x, y)) +
           "; the border holds only walls and exits";
  if (condition == "hasExits") return "no exit on the border outside the corners";
  if (condition == "tile != tileExit" &&
      FindTile(
          b, [&](int i, int j) { return !b.IsBorder(i, j) && b.Get(i, j) == tileExit; }, x, y))
    return "an exit at " + Place(x, y) + " inside the board; exits lie on the border";
  return "";
}

}  // namespace

void CheckPlayable(const TBoard& board, const std::string& fileName) {
  CheckPlayableFrom(board, board.XStart(), board.YStart(), board.DirStart(), fileName);
}

void CheckPlayableFrom(const TBoard& board, int x, int y, int dir, const std::string& fileName) {
  TBoard probe(board);  // a game changes its board; this one is thrown away
  try {
    const TGame game(&probe, probe.Vis(), x, y, dir, TSeenMap::none);
  } catch (const TContractError& e) {
    if (fileName.empty() || e.HasPlace()) throw;
    TFilePlace place;
    place.fileName = fileName;
    const std::string words = UnplayableWords(board, x, y, dir, e.Condition());
    if (!words.empty()) place.reason = words + " (" + e.Condition() + ")";
    throw TContractError(e.Condition(), place);
  }
}

void ChooseStartOf(TBoard& board, const std::string& fileName) {
  int x = 0, y = 0;
  if (!fileName.empty() &&
      !FindTile(
          board, [&](int i, int j) { return board.Get(i, j) == tileClear; }, x, y)) {
    TFilePlace place;
    place.fileName = fileName;
    place.reason = "no start marker and no clear tile to draw a start on (! pos.empty())";
    throw TContractError("! pos.empty()", place);
  }
  ChooseRandomStart(board);
}

void TBoard::LoadText(const std::string& text, const std::string& fileName) {
  size_t i = 0;
  *this = TLabReader([&] { return i < text.size() ? int((unsigned char)text[i++]) : -1; }, fileName)
              .Read();
}

namespace {

// The file cannot be read at all, for the system's reason: it does not open, or reading it fails
// (a folder opens, but reads as an error, not as an empty file).  An empty name is shown as "",
// so that the message still says which file.
[[noreturn]] void FailUnreadable(const std::string& fileName, int error) {
  TFilePlace p;
  p.fileName = fileName.empty() ? "\"\"" : fileName;
  p.reason = std::strerror(error);
  throw TContractError("f", p);
}

}  // namespace

void TBoard::Load(const std::string& fileName) {
  const platform::TFile f(std::fopen(fileName.c_str(), "rb"));
  if (!f) FailUnreadable(fileName, errno);
  FILE* const stream = f.Get();
  *this = TLabReader(
              [stream, &fileName] {
                const int c = std::getc(stream);
                if (c == EOF && std::ferror(stream)) FailUnreadable(fileName, errno);
                return c;
              },
              fileName)
              .Read();
}

void TBoard::Save(FILE* f) const {
  std::fprintf(f, "%d %d %d\n", w, h, vis);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const TTile_ tile = Get(x, y);
      // A block on an exit is never loaded, and so never saved.
      if (tile == tileBlockExit) REQUIRE(false);
      char c = TileChar(tile, IsBorder(x, y));
      if (x == xStart && y == yStart && 0 <= dirStart && dirStart < 4) c = DirMarker(dirStart);
      std::fputc(c, f);
    }
    std::fputc('\n', f);
  }
}
