#include "replay/text.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/json.h"

namespace replay {

std::string JsonString(const std::string& bytes) {
  // '<', '>' and '&' stand only inside the literal, where an escape means the same character.
  std::string out;
  for (const char c : platform::JsonString(bytes)) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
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
