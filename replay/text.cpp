/*
 * Turns logged bytes into text for JSON, markup and the terminal. The three writers first pass
 * their input through Utf8Text, which keeps a string that is well-formed UTF-8 throughout and
 * otherwise converts the whole of it from Windows-1250. They then escape or replace byte by byte,
 * which cannot split a character by mistake, since the bytes of a multi-byte UTF-8 sequence are
 * all 0x80 or above.
 */
#include "replay/text.h"

#include <cstdio>

#include "platform/console.h"

namespace replay {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = s[i];
  if (c < 0x80) return 1;
  size_t n;
  unsigned min;
  unsigned cp;
  // The lead byte gives the length n; min is the smallest code point that needs that many bytes.
  if ((c & 0xe0) == 0xc0) {
    n = 2, min = 0x80, cp = c & 0x1f;
  } else if ((c & 0xf0) == 0xe0) {
    n = 3, min = 0x800, cp = c & 0x0f;
  } else if ((c & 0xf8) == 0xf0) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char t = s[i + k];
    if ((t & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3f);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range: C0 AF decodes to 0x2f,
  // below the minimum of 0x80.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string Utf8Text(const std::string& bytes) {
  return IsUtf8(bytes) ? bytes : platform::Cp1250ToUtf8(bytes);
}

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (const char ch : Utf8Text(bytes)) {
    const unsigned char c = ch;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7f) {
          char buf[8];
          // Six characters and the closing zero fit in the buffer of eight.
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string MarkupText(const std::string& bytes) {
  std::string out;
  for (const char ch : Utf8Text(bytes)) {
    const unsigned char c = ch;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += (c < 0x20 && c != '\t') || c == 0x7f ? '?' : ch;
    }
  }
  return out;
}

std::string TerminalText(const std::string& bytes) {
  const std::string text = Utf8Text(bytes);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    // In UTF-8 these controls are 0xC2 and a second byte below 0xA0; the pair becomes a single
    // '?'.
    const bool c1 = c == 0xc2 && i + 1 < text.size() && (unsigned char)text[i + 1] < 0xa0;
    if (c1) ++i;  // U+0080..U+009F, the C1 controls
    out += (c < 0x20 || c == 0x7f || c1) ? '?' : char(c);
  }
  return out;
}

}  // namespace replay
