#include "protocol/protocol.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace {

using platform::TIntSyntax;

struct TMoveWord {
  const char* word;
  TMove_ move;
};

// Looked up in this order.
constexpr TMoveWord moveWords[] = {
    {"poberi", movePickUp}, {"spusti", moveDrop},     {"naprej", moveForward},
    {"levo", moveTurnLeft}, {"desno", moveTurnRight}, {"uturn", moveUTurn},
};

// The most tiles a view cone can hold.
constexpr int MaxViewTiles = MaxVis * (MaxVis + 2);

// A line without its line end: a final "\n" and one "\r" before it.  A "\r" that ends a line
// without a "\n" is part of the line.
std::string_view Body(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

constexpr bool IsViewCode(char c) {
  return c == visClear || c == visBlockOrWall || c == visExit || c == visBorderWall;
}

// The code each byte travels as, by its unsigned value: itself for a view code, else '?'.  A
// view line looks up one per tile, which is cheaper than the four compares.
struct TWireCodes {
  char code[256];
  constexpr TWireCodes() : code() {
    for (int c = 0; c < 256; ++c) code[c] = IsViewCode(char(c)) ? char(c) : '?';
  }
};
constexpr TWireCodes wireCodes;

// The code a tile travels with: its own, or '?' for one that is not a view code.
inline char WireCode(char c) { return wireCodes.code[static_cast<unsigned char>(c)]; }

// The most bytes a tile takes, " y x c" with numbers of any size: " -2147483648" twice and " c".
// A view's tiles take at most 11 (" -100 100 #").
constexpr size_t MaxTileText = 26;

// The most bytes a view line of n tiles takes while it is written: "QV ", "B ", the count, the
// tiles, and the line end.  It leaves room for the fixed-size copies of TViewWriter, which may
// write up to 16 bytes where a tile begins.
size_t ViewLineBound(size_t n) { return sizeof ViewPrefix + 16 + MaxTileText * n; }

// "QV B n" or "QV N n" at p; the end of what was written.
char* WriteViewHead(char* p, bool burden, size_t n) {
  for (const char* c = ViewPrefix; *c; ++c) *p++ = *c;
  *p++ = burden ? 'B' : 'N';
  *p++ = ' ';
  return platform::WriteDecimal(p, int(n));
}

// " y x c" of one tile at p, the numbers digit by digit.
char* WriteTile(char* p, const TVisibleTile& t) {
  *p++ = ' ';
  p = platform::WriteDecimal(p, t.y);
  *p++ = ' ';
  p = platform::WriteDecimal(p, t.x);
  *p++ = ' ';
  *p++ = WireCode(t.c);
  return p;
}

char* WriteLineEnd(char* p) {
  *p++ = '\r';
  *p++ = '\n';
  return p;
}

// A cursor over the body of one line; every reader gives false on a mismatch and leaves the
// cursor anywhere.
class TLineCursor {
 public:
  explicit TLineCursor(std::string_view s) : s(s) {}

  bool Literal(std::string_view text) {
    if (s.substr(p, text.size()) != text) return false;
    p += text.size();
    return true;
  }
  bool Char(char c) { return Literal(std::string_view(&c, 1)); }
  // An integer in "syntax" within [lo, hi].
  bool Int(TIntSyntax syntax, int lo, int hi, int& value) {
    int v = 0;
    if (!platform::ReadInt(s, p, syntax, v) || v < lo || v > hi) return false;
    value = v;
    return true;
  }
  bool Code(char& c) {
    if (p >= s.size() || !IsViewCode(s[p])) return false;
    c = s[p++];
    return true;
  }
  bool AtEnd() const { return p == s.size(); }

 private:
  std::string_view s;  // the line's body
  size_t p = 0;        // index of the next byte to read
};

}  // namespace

bool IsLine(std::string_view line, std::string_view message) { return Body(line) == Body(message); }

std::string FormatWakeUp(int w, int h, int vis) {
  return WakeUpPrefix + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(vis) +
         "\r\n";
}

bool ParseWakeUp(std::string_view line, int& w, int& h, int& vis) {
  TLineCursor r(Body(line));
  int v[3];
  if (!r.Literal(WakeUpPrefix) || !r.Int(TIntSyntax::digits, 1, MaxW, v[0]) || !r.Char(' ') ||
      !r.Int(TIntSyntax::digits, 1, MaxH, v[1]) || !r.Char(' ') ||
      !r.Int(TIntSyntax::digits, 1, MaxVis, v[2]) || !r.AtEnd())
    return false;
  w = v[0], h = v[1], vis = v[2];
  return true;
}

std::string FormatView(bool burden, const std::vector<TVisibleTile>& tiles) {
  std::string s(ViewLineBound(tiles.size()), ' ');
  char* p = WriteViewHead(&s[0], burden, tiles.size());
  for (const TVisibleTile& t : tiles) p = WriteTile(p, t);
  p = WriteLineEnd(p);
  s.resize(size_t(p - s.data()));
  return s;
}

void TViewWriter::Prepare(int upTo) {
  REQUIRE(upTo >= 0);
  const int newRange = std::min(upTo, MaxVis);
  if (newRange <= range) return;
  places.resize(size_t(newRange * newRange + 2 * newRange));
  for (int y = range + 1; y <= newRange; ++y)
    for (int x = -y; x <= y; ++x) {
      TPlaceText& e = places[size_t(PlaceIndex(y, x))];
      char* p = e.text;
      *p++ = ' ';
      p = platform::WriteDecimal(p, y);
      *p++ = ' ';
      p = platform::WriteDecimal(p, x);
      *p++ = ' ';
      e.size = uint8_t(p - e.text);
    }
  range = newRange;
}

std::string_view TViewWriter::Write(bool burden, const std::vector<TVisibleTile>& tiles) {
  const size_t bound = ViewLineBound(tiles.size());
  if (line.size() < bound) line.resize(bound);
  char* p = WriteViewHead(&line[0], burden, tiles.size());
  // Copies, since the bytes written through p might otherwise be taken to change them.
  const TPlaceText* const table = places.data();
  const unsigned rows = unsigned(range);
  for (const TVisibleTile& t : tiles) {
    // A place of the table: one copy of a fixed size (the line's bound leaves room for the
    // bytes past the text, which the next tile or the line end overwrites).  The test is in
    // unsigned arithmetic, which no tile's numbers can overflow: 1 <= y <= rows, -y <= x <= y.
    if (unsigned(t.y) - 1u < rows && unsigned(t.x) + unsigned(t.y) <= 2u * unsigned(t.y)) {
      const TPlaceText& e = table[PlaceIndex(t.y, t.x)];
      std::memcpy(p, &e, sizeof e);
      p += e.size;
      *p++ = WireCode(t.c);
    } else {
      p = WriteTile(p, t);
    }
  }
  p = WriteLineEnd(p);
  return std::string_view(line.data(), size_t(p - line.data()));
}

bool ParseView(std::string_view line, bool& burden, std::vector<TVisibleTile>& tiles) {
  TLineCursor r(Body(line));
  if (!r.Literal(ViewPrefix)) return false;
  const bool b = r.Char('B');
  int n = 0;
  if ((!b && !r.Char('N')) || !r.Char(' ') || !r.Int(TIntSyntax::canonical, 0, MaxViewTiles, n))
    return false;
  std::vector<TVisibleTile> list;
  list.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    int y = 0, x = 0;
    char c = 0;
    if (!r.Char(' ') || !r.Int(TIntSyntax::canonical, 1, MaxVis, y)) return false;
    if (!r.Char(' ') || !r.Int(TIntSyntax::canonical, -y, y, x)) return false;
    if (!r.Char(' ') || !r.Code(c)) return false;
    list.emplace_back(x, y, c);
  }
  if (!r.AtEnd()) return false;
  burden = b;
  tiles.swap(list);
  return true;
}

std::string FormatVerdict(bool won, const std::string& message) {
  std::string s = GameOverPrefix;
  s += won ? WonWord : LostWord;
  s += ' ';
  for (const char c : message) s += platform::IsCSpace(static_cast<unsigned char>(c)) ? ' ' : c;
  s += "\r\n";
  return s;
}

bool ParseVerdict(std::string_view line, bool& won, std::string& message) {
  const std::string_view body = Body(line);
  if (!StartsWith(body, GameOverPrefix)) return false;
  const std::string_view rest = body.substr(std::string_view(GameOverPrefix).size());
  const size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  if (word != WonWord && word != LostWord) return false;
  won = word == WonWord;
  message = space == std::string_view::npos ? "" : std::string(rest.substr(space + 1));
  return true;
}

std::string FormatLogin(const std::string& name) { return LoginPrefix + name; }

bool ParseLogin(std::string_view line, std::string& name) {
  const std::string ave = platform::Trim(line);
  if (!StartsWith(ave, LoginPrefix)) return false;
  name = ave.substr(std::string_view(LoginPrefix).size());
  return true;
}

bool IsReadyLine(std::string_view line) { return StartsWith(line, ReadyPrefix); }

TMoveLine ParseMoveLine(std::string_view line, std::string& word, TMove_& move) {
  if (!StartsWith(line, MovePrefix)) return TMoveLine::notAMove;
  word = platform::Trim(line.substr(std::string_view(MovePrefix).size()));
  return ParseMoveWord(word, move) ? TMoveLine::move : TMoveLine::badWord;
}

std::string FormatMoveLine(TMove_ move) { return MovePrefix + std::string(MoveWord(move)); }

bool ParseMoveWord(std::string_view word, TMove_& move) {
  for (const TMoveWord& m : moveWords) {
    if (platform::EqualsNoCase(word, m.word)) {
      move = m.move;
      return true;
    }
  }
  return false;
}

const char* MoveWord(TMove_ move) {
  REQUIRE(moveForward <= move && move <= moveDrop);
  for (const TMoveWord& m : moveWords)
    if (m.move == move) return m.word;
  return "?";
}

const char* ComplaintHead(TComplaint what) {
  switch (what) {
    case TComplaint::login:
      return "Pri\xE8"
             "akoval bi AVE, ne pa \"";
    case TComplaint::ready: return "Pricakoval bi BUDEN, ne pa \"";
    case TComplaint::move: return "Pricakoval bi QVR, ne pa \"";
    case TComplaint::moveWord: return "Neveljaven premik: \"";
  }
  return "";
}

std::string Complaint(TComplaint what, std::string_view line) {
  return ComplaintHead(what) + platform::Trim(line) + ComplaintTail;
}
