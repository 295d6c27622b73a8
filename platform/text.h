// Text helpers that every layer shares: white space as the C locale sees it, trimming, the one
// case-insensitive compare, and the one decimal integer writer and reader of the project.
//
// Bytes are taken as unsigned and never by the process's locale: a byte above 127 is neither
// white space nor a letter.
#ifndef TAVRIK_PLATFORM_TEXT_H
#define TAVRIK_PLATFORM_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// White space as the C locale's isspace classifies a byte: space, \t, \n, \v, \f, \r.
inline bool IsCSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Writes "value" in decimal at "p", as "%d" prints it (a '-' when negative, no leading zeros);
// the end of what it wrote, at most 11 bytes on.
char* WriteDecimal(char* p, int value);

// A copy of "s" without its leading and trailing white space (IsCSpace).
std::string Trim(std::string_view s);

// Removes one line feed at the end of "line" and then one carriage return before it, if there.
void StripLineEnd(std::string& line);

// True when "a" and "b" are the same bytes but for the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The one quoting of outside text (a line from a file or a peer, a value from the command line)
// in a one-line message: in double quotes, at most "maxBytes" of it with "..." after a longer
// text, printable ASCII as it is and every other byte (control characters, DEL, bytes above
// 0x7F) as \xNN, so that what is quoted can neither steer a terminal nor break the line.
std::string QuoteLine(std::string_view text, size_t maxBytes = 60);

// A source of bytes read one at a time, so that a reader of a stream can use ReadInt without
// holding the stream's text.
class IByteCursor {
 public:
  virtual int Peek() = 0;   // the next byte, 0..255, or -1 at the end
  virtual void Next() = 0;  // moves past the byte that Peek gives

 protected:
  ~IByteCursor() = default;
};

// The spellings of a decimal integer that ReadInt accepts.
enum class TIntSyntax {
  // As the "%d" input conversion reads: white space, then an optional "+" or "-", then at least
  // one digit.  A value beyond the int range saturates at its end.
  scanf,
  // Decimal digits only, leading zeros allowed.  A value beyond the int range fails.
  digits,
  // The shortest form, as a number is written: an optional "-", then digits without a leading
  // zero; "-0" fails.  A value beyond the int range fails.
  canonical,
};

// Reads one integer at the cursor.  True with "value" set when the bytes there spell one in
// "syntax"; the cursor then stands on the first byte after its digits, which is not read.  False
// with "value" unchanged otherwise; the cursor has then moved past what was read.
bool ReadInt(IByteCursor& in, TIntSyntax syntax, int& value);
// The same over "text" from index "pos", which moves as the cursor would.
bool ReadInt(std::string_view text, size_t& pos, TIntSyntax syntax, int& value);
// True when the whole of "text" is one integer in "syntax".
bool ParseInt(std::string_view text, TIntSyntax syntax, int& value);
// True when the whole of "text" is one integer in "syntax" from lo to hi (a value beyond the
// range fails, also under scanf); "value" is unchanged otherwise.
bool ParseIntIn(std::string_view text, TIntSyntax syntax, int64_t lo, int64_t hi, int64_t& value);
// True when the whole of "text" is decimal digits of a number from 0 to UINT64_MAX (seeds).
bool ParseUnsigned(std::string_view text, uint64_t& value);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_TEXT_H
