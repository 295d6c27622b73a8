/*
 * Reads and writes decimal integers, and trims, compares and quotes text, by byte values alone.
 * Integer reading has two steps: ReadMagnitude takes a sign and digits from a byte cursor, and
 * SignedIn then fits them into a range; ParseUnsigned needs just the first. The functions that
 * take text wrap it in a TTextCursor, whose final position tells the Parse functions whether the
 * whole text was used. A failed read leaves the caller's value alone, though a cursor or position
 * may have moved.
 */
#include "platform/text.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

char AsciiLower(char c) { return ('A' <= c && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsDigit(int c) { return '0' <= c && c <= '9'; }

// A cursor over text in memory.
class TTextCursor final : public IByteCursor {
 public:
  TTextCursor(std::string_view text, size_t pos) : text(text), pos(pos) {}
  // The cast keeps byte 0xFF at 255, distinct from the -1 that marks the end. A start position
  // beyond the text also reads as the end.
  int Peek() override { return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1; }
  void Next() override {
    if (pos < text.size()) ++pos;
  }
  size_t Pos() const { return pos; }

 private:
  std::string_view text;  // what is read
  size_t pos;             // index of the next byte
};

// "00" to "99", for writing two digits at a time.
constexpr char TwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// No terminating zero is written, so the caller must use the returned end.
char* WriteDecimal(char* p, int value) {
  // The magnitude as unsigned, so that INT_MIN has one too.
  unsigned u = unsigned(value);
  if (value < 0) {
    *p++ = '-';
    // Unsigned subtraction wraps without overflow: -5 is held as 4294967291, and 0 minus that
    // gives 5.
    u = 0u - u;
  }
  if (u < 10) {
    *p++ = char('0' + u);
    return p;
  }
  // Each pair starts at twice its number: 42 takes the characters at 84 and 85.
  if (u < 100) {
    *p++ = TwoDigits[2 * u];
    *p++ = TwoDigits[2 * u + 1];
    return p;
  }
  // Digits come out last first and are then written backwards: 305 stores 5 and 0, leaves 3 in u,
  // and writes 3, 0, 5.
  char digits[10];
  int n = 0;
  for (; u >= 10; u /= 10) digits[n++] = char('0' + u % 10);
  *p++ = char('0' + u);
  while (n > 0) *p++ = digits[--n];
  return p;
}

std::string Trim(std::string_view s) {
  // For text that is all white space, b reaches e, the second loop ends at once and the result is
  // empty.
  size_t b = 0, e = s.size();
  while (b < e && IsCSpace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsCSpace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// A carriage return goes only together with a line feed: "ab\r\n" becomes "ab", but "ab\r" stays
// as it is.
void StripLineEnd(std::string& line) {
  if (line.empty() || line.back() != '\n') return;
  line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

std::string QuoteLine(std::string_view text, size_t maxBytes) {
  std::string q = "\"";
  for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      q += char(c);
    } else {
      char buf[8];
      // An escaped byte takes four characters, so maxBytes limits the input and not the result: 60
      // such bytes of a longer text give 245 characters with quotes and dots.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      q += buf;
    }
  }
  if (text.size() > maxBytes) q += "...";
  return q + "\"";
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

namespace {

// One integer at the cursor in "syntax", as a sign and a magnitude that stops growing past
// UINT64_MAX ("overflow" then), so that any number of digits is read without overflowing.
bool ReadMagnitude(IByteCursor& in, TIntSyntax syntax, bool& negative, uint64_t& magnitude,
                   bool& overflow) {
  if (syntax == TIntSyntax::scanf)
    while (IsCSpace(in.Peek())) in.Next();
  negative = false;
  if (syntax != TIntSyntax::digits && in.Peek() == '-') {
    negative = true;
    in.Next();
  } else if (syntax == TIntSyntax::scanf && in.Peek() == '+') {
    in.Next();
  }
  // A cursor cannot step back, so white space or a sign before a missing digit stays consumed.
  if (!IsDigit(in.Peek())) return false;
  const bool leadingZero = in.Peek() == '0';
  uint64_t v = 0;
  int nDigits = 0;
  overflow = false;
  for (; IsDigit(in.Peek()); in.Next(), ++nDigits) {
    const uint64_t digit = uint64_t(in.Peek() - '0');
    // Tests v * 10 + digit against UINT64_MAX without computing it: at v = 1844674407370955161 a 5
    // still fits and a 6 does not. After an overflow v stays frozen, but the remaining digits are
    // still read so that the cursor ends behind the number.
    if (v > (UINT64_MAX - digit) / 10)
      overflow = true;
    else if (!overflow)
      v = v * 10 + digit;
  }
  // Refuses "07", "-0" and "-07" but keeps a lone "0".
  if (syntax == TIntSyntax::canonical && leadingZero && (nDigits > 1 || negative)) return false;
  magnitude = v;
  return true;
}

// The signed value of a magnitude when it lies within [lo, hi].  Otherwise false, or with
// "saturate" true and the value at the end of the range on its side.
bool SignedIn(bool negative, uint64_t magnitude, bool overflow, int64_t lo, int64_t hi,
              bool saturate, int64_t& value) {
  // The negative side reaches one further, to 9223372036854775808. That magnitude is mapped to
  // INT64_MIN directly below, because negating it as int64_t would overflow.
  const uint64_t maxMagnitude = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  if (!overflow && magnitude <= maxMagnitude) {
    const int64_t v = !negative                              ? int64_t(magnitude)
                      : magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN
                                                             : -int64_t(magnitude);
    if (lo <= v && v <= hi) {
      value = v;
      return true;
    }
  }
  if (!saturate) return false;
  // The sign alone picks the end, which is right for a range that spans zero, such as the int
  // range from ReadInt: 3000000000 becomes 2147483647.
  value = negative ? lo : hi;
  return true;
}

}  // namespace

bool ReadInt(IByteCursor& in, TIntSyntax syntax, int& value) {
  bool negative = false, overflow = false;
  uint64_t magnitude = 0;
  int64_t v = 0;
  if (!ReadMagnitude(in, syntax, negative, magnitude, overflow) ||
      !SignedIn(negative, magnitude, overflow, INT_MIN, INT_MAX, syntax == TIntSyntax::scanf, v))
    return false;
  value = int(v);
  return true;
}

bool ReadInt(std::string_view text, size_t& pos, TIntSyntax syntax, int& value) {
  TTextCursor in(text, pos);
  const bool ok = ReadInt(in, syntax, value);
  // The position is handed back on failure too, so a caller that wants to retry must keep its own
  // copy.
  pos = in.Pos();
  return ok;
}

bool ParseInt(std::string_view text, TIntSyntax syntax, int& value) {
  size_t pos = 0;
  int v = 0;
  // Trailing text fails even under scanf: " 12" is accepted, "12 " is not.
  if (!ReadInt(text, pos, syntax, v) || pos != text.size()) return false;
  value = v;
  return true;
}

bool ParseIntIn(std::string_view text, TIntSyntax syntax, int64_t lo, int64_t hi, int64_t& value) {
  TTextCursor in(text, 0);
  bool negative = false, overflow = false;
  uint64_t magnitude = 0;
  int64_t v = 0;
  if (!ReadMagnitude(in, syntax, negative, magnitude, overflow) || in.Pos() != text.size() ||
      !SignedIn(negative, magnitude, overflow, lo, hi, false, v))
    return false;
  value = v;
  return true;
}

bool ParseUnsigned(std::string_view text, uint64_t& value) {
  TTextCursor in(text, 0);
  bool negative = false, overflow = false;
  uint64_t magnitude = 0;
  // On overflow the magnitude holds just the leading digits, so it must not be handed out.
  if (!ReadMagnitude(in, TIntSyntax::digits, negative, magnitude, overflow) ||
      in.Pos() != text.size() || overflow)
    return false;
  value = magnitude;
  return true;
}

}  // namespace platform
