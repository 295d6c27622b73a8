#include "platform/text.h"

#include <climits>

namespace platform {
namespace {

char AsciiLower(char c) { return ('A' <= c && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsDigit(int c) { return '0' <= c && c <= '9'; }

// A cursor over text in memory.
class TTextCursor final : public IByteCursor {
 public:
  TTextCursor(std::string_view text, size_t pos) : text(text), pos(pos) {}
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

char* WriteDecimal(char* p, int value) {
  // The magnitude as unsigned, so that INT_MIN has one too.
  unsigned u = unsigned(value);
  if (value < 0) {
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

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsCSpace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsCSpace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

void StripLineEnd(std::string& line) {
  if (line.empty() || line.back() != '\n') return;
  line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool ReadInt(IByteCursor& in, TIntSyntax syntax, int& value) {
  if (syntax == TIntSyntax::scanf)
    while (IsCSpace(in.Peek())) in.Next();
  bool negative = false;
  if (syntax != TIntSyntax::digits && in.Peek() == '-') {
    negative = true;
    in.Next();
  } else if (syntax == TIntSyntax::scanf && in.Peek() == '+') {
    in.Next();
  }
  if (!IsDigit(in.Peek())) return false;
  const bool leadingZero = in.Peek() == '0';
  // Digits past the int range are still read; the value stops growing once it is out of range,
  // so that it cannot overflow however many follow.
  long long v = 0;
  int nDigits = 0;
  for (; IsDigit(in.Peek()); in.Next(), ++nDigits)
    if (v <= INT_MAX) v = v * 10 + (in.Peek() - '0');
  if (syntax == TIntSyntax::canonical && leadingZero && (nDigits > 1 || negative)) return false;
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) {
    if (syntax != TIntSyntax::scanf) return false;
    v = v < INT_MIN ? INT_MIN : INT_MAX;
  }
  value = int(v);
  return true;
}

bool ReadInt(std::string_view text, size_t& pos, TIntSyntax syntax, int& value) {
  TTextCursor in(text, pos);
  const bool ok = ReadInt(in, syntax, value);
  pos = in.Pos();
  return ok;
}

bool ParseInt(std::string_view text, TIntSyntax syntax, int& value) {
  size_t pos = 0;
  int v = 0;
  if (!ReadInt(text, pos, syntax, v) || pos != text.size()) return false;
  value = v;
  return true;
}

}  // namespace platform
