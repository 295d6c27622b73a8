#include "replay/text.h"

#include <cstdio>

#include "platform/console.h"

namespace replay {

std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (const char ch : platform::Utf8Text(bytes)) {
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
  for (const char ch : platform::Utf8Text(bytes)) {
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
  const std::string text = platform::Utf8Text(bytes);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    const bool c1 = c == 0xc2 && i + 1 < text.size() && (unsigned char)text[i + 1] < 0xa0;
    if (c1) ++i;  // U+0080..U+009F, the C1 controls
    out += (c < 0x20 || c == 0x7f || c1) ? '?' : char(c);
  }
  return out;
}

}  // namespace replay
