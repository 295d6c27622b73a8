/*
 * Writes and strictly reads the view line, and translates between moves and their words. ParseView
 * walks the line once with a TViewReader and gathers the tiles in a local list, so its outputs
 * change only after the whole line has passed. ParseMoveWord and MoveWord share one table, which
 * keeps the two directions in step.
 */
#include "server/protocol.h"

#include <cstring>

namespace {

struct TMoveWord {
  const char* word;
  TMove_ move;
};

// Looked up in this order.
constexpr TMoveWord moveWords[] = {
    {"poberi", movePickUp},   {"spusti", moveDrop},       {"naprej", moveForward},
    {"levo", moveTurnLeft},   {"desno", moveTurnRight},   {"uturn", moveUTurn},
};

// Works without the locale, so bytes outside A to Z are compared exactly as they are.
char AsciiLower(char c) { return ('A' <= c && c <= 'Z') ? char(c - 'A' + 'a') : c; }

char ViewCodeText(char c) {
  return (c == visClear || c == visBlockOrWall || c == visExit || c == visBorderWall) ? c : '?';
}

// A cursor over a view line; every reader gives false and leaves the cursor anywhere on a
// mismatch.
class TViewReader {
 public:
  // Keeps a reference, so the string must outlive the reader.
  explicit TViewReader(const std::string& s) : s(s) {}

  bool Char(char c) {
    if (p >= s.size() || s[p] != c) return false;
    ++p;
    return true;
  }
  // A decimal number of at most "limit", with an optional minus sign when "negativeOk".
  bool Number(bool negativeOk, int limit, int& value) {
    const bool negative = negativeOk && Char('-');
    const size_t first = p;
    long v = 0;
    while (p < s.size() && '0' <= s[p] && s[p] <= '9') {
      v = v * 10 + (s[p] - '0');
      // Checked after each digit, so a long run of digits cannot overflow: with limit 20, "2500"
      // stops at 25.
      if (v > limit) return false;
      ++p;
    }
    const size_t digits = p - first;
    if (digits == 0 || (digits > 1 && s[first] == '0')) return false;
    // Together with the leading-zero test this leaves one spelling per value: "0" passes, "00",
    // "07" and "-0" do not.
    if (negative && v == 0) return false;
    value = int(negative ? -v : v);
    return true;
  }
  // The end of the line: nothing, "\n" or "\r\n".
  bool End() {
    if (p == s.size()) return true;
    const std::string rest = s.substr(p);
    return rest == "\n" || rest == "\r\n";
  }
  bool Code(char& c) {
    if (p >= s.size()) return false;
    c = s[p];
    if (c != visClear && c != visBlockOrWall && c != visExit && c != visBorderWall) return false;
    ++p;
    return true;
  }

 private:
  const std::string& s;  // the line read
  size_t p = 0;          // index of the next byte to read
};

// The most tiles a view cone can hold.
constexpr int MaxViewTiles = MaxVis * (MaxVis + 2);

}  // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string FormatView(bool burden, const std::vector<TVisibleTile>& tiles) {
  std::string s = ViewPrefix;
  // Only a size estimate: a tile such as " 12 -12 #" takes 9 bytes, and the string still grows if
  // needed.
  s.reserve(16 + tiles.size() * 10);
  s += burden ? 'B' : 'N';
  s += ' ';
  s += std::to_string(tiles.size());
  for (const TVisibleTile& t : tiles) {
    s += ' ';
    s += std::to_string(t.y);
    s += ' ';
    s += std::to_string(t.x);
    s += ' ';
    s += ViewCodeText(t.c);
  }
  s += "\r\n";
  return s;
}

bool ParseView(const std::string& line, bool& burden, std::vector<TVisibleTile>& tiles) {
  TViewReader r(line);
  for (const char* c = ViewPrefix; *c; ++c)
    if (!r.Char(*c)) return false;
  // A mismatch in Char does not move the cursor, so N can be tried at the same place.
  const bool b = r.Char('B');
  if (!b && !r.Char('N')) return false;
  int n = 0;
  // Row y holds 2y + 1 tiles, so depth 3 gives 3 + 5 + 7 = 15 = 3 * (3 + 2). The bound also limits
  // what the reserve below may request for a count not yet backed by tiles.
  if (!r.Char(' ') || !r.Number(false, MaxViewTiles, n)) return false;
  std::vector<TVisibleTile> list;
  list.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    int y = 0, x = 0;
    char c = 0;
    if (!r.Char(' ') || !r.Number(false, MaxVis, y) || y < 1) return false;
    // The range depends on the y just read: y = 2 allows x from -2 to 2. Repeated positions are
    // not detected.
    if (!r.Char(' ') || !r.Number(true, MaxVis, x) || x < -y || x > y) return false;
    if (!r.Char(' ') || !r.Code(c)) return false;
    list.emplace_back(x, y, c);
  }
  if (!r.End()) return false;
  burden = b;
  tiles.swap(list);
  return true;
}

bool ParseMoveWord(const std::string& word, TMove_& move) {
  for (const TMoveWord& m : moveWords) {
    if (EqualsNoCase(word, m.word)) {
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
  // Reached only by a move within the range that has no row in the table.
  return "?";
}
