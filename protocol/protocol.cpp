#include "protocol/protocol.h"

#include "platform/text.h"

namespace {

using platform::TIntSyntax;

struct TMoveWord {
  const char* word;
  TMove_ move;
};

// Looked up in this order.
constexpr TMoveWord moveWords[] = {
    {"poberi", movePickUp},   {"spusti", moveDrop},       {"naprej", moveForward},
    {"levo", moveTurnLeft},   {"desno", moveTurnRight},   {"uturn", moveUTurn},
};

// "00" to "99", for writing two digits at a time.
constexpr char TwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v in decimal at p, with a '-' when negative; the end of what it wrote.  The numbers of a
// view have at most three digits, but any int is written right.
inline char* PutDecimal(char* p, int v) {
  unsigned u = unsigned(v);
  if (v < 0) {
    *p++ = '-';
    u = 0u - u;
  }
  if (u < 10) {
    *p++ = char('0' + u);
    return p;
  }
  if (u < 100) {
    *p++ = TwoDigits[2 * u];
    *p++ = TwoDigits[2 * u + 1];
    return p;
  }
  char digits[10];
  int n = 0;
  for (; u >= 10; u /= 10) digits[n++] = char('0' + u % 10);
  *p++ = char('0' + u);
  while (n > 0) *p++ = digits[--n];
  return p;
}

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

bool IsViewCode(char c) {
  return c == visClear || c == visBlockOrWall || c == visExit || c == visBorderWall;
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

bool IsLine(std::string_view line, std::string_view message) {
  return Body(line) == Body(message);
}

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
  // The server writes a view for every move: the line is built in place, at most 16 bytes per
  // tile (" -100 100 #" is 11), with no number formatted into a string of its own.
  std::string s(sizeof ViewPrefix + 16 * (tiles.size() + 1), ' ');
  char* p = &s[0];
  for (const char* c = ViewPrefix; *c; ++c) *p++ = *c;
  *p++ = burden ? 'B' : 'N';
  *p++ = ' ';
  p = PutDecimal(p, int(tiles.size()));
  for (const TVisibleTile& t : tiles) {
    *p++ = ' ';
    p = PutDecimal(p, t.y);
    *p++ = ' ';
    p = PutDecimal(p, t.x);
    *p++ = ' ';
    *p++ = IsViewCode(t.c) ? t.c : '?';
  }
  *p++ = '\r';
  *p++ = '\n';
  s.resize(size_t(p - s.data()));
  return s;
}

bool ParseView(std::string_view line, bool& burden, std::vector<TVisibleTile>& tiles) {
  TLineCursor r(Body(line));
  if (!r.Literal(ViewPrefix)) return false;
  const bool b = r.Char('B');
  int n = 0;
  if ((!b && !r.Char('N')) || !r.Char(' ') ||
      !r.Int(TIntSyntax::canonical, 0, MaxViewTiles, n))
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
