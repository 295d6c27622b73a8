#include "platform/console.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "platform/text.h"

namespace platform {
namespace {

// The locale name that setlocale(LC_CTYPE, "") would use: the first non-empty variable.
std::string CtypeLocaleName() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "";
}

bool NamesUtf8(const std::string& codeset) {
  return EqualsNoCase(codeset, "utf-8") || EqualsNoCase(codeset, "utf8");
}

// The code set part of a locale name: "sl_SI.UTF-8@euro" gives "UTF-8".
std::string CodesetOfName(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return "";
  const size_t at = name.find('@', dot);
  return name.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

// The Unicode code point of a Windows-1250 byte of 0x80 or above; 0 for the bytes not mapped.
unsigned Cp1250Letter(unsigned char b) {
  switch (b) {
    case 0x8A: return 0x160;  // S caron
    case 0x8C: return 0x15A;  // S acute
    case 0x8D: return 0x164;  // T caron
    case 0x8E: return 0x17D;  // Z caron
    case 0x8F: return 0x179;  // Z acute
    case 0x9A: return 0x161;  // s caron
    case 0x9C: return 0x15B;  // s acute
    case 0x9D: return 0x165;  // t caron
    case 0x9E: return 0x17E;  // z caron
    case 0x9F: return 0x17A;  // z acute
    case 0xC6: return 0x106;  // C acute
    case 0xC8: return 0x10C;  // C caron
    case 0xD0: return 0x110;  // D stroke
    case 0xE6: return 0x107;  // c acute
    case 0xE8: return 0x10D;  // c caron
    case 0xF0: return 0x111;  // d stroke
    default: return 0;
  }
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
  }
  out += char(0x80 | (cp & 0x3F));
}

// The length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = s[i];
  if (c < 0x80) return 1;
  size_t n;
  unsigned min;
  unsigned cp;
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
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

}  // namespace

bool ConsoleIsUtf8() {
  const std::string name = CtypeLocaleName();
  if (name.empty()) return false;
  // The locale's own code set when it is installed; otherwise what its name says.
  const locale_t loc = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return NamesUtf8(CodesetOfName(name));
  const bool utf8 = NamesUtf8(nl_langinfo_l(CODESET, loc));
  freelocale(loc);
  return utf8;
}

std::string Cp1250ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      const unsigned cp = Cp1250Letter(b);
      AppendUtf8(out, cp ? cp : 0xFFFD);
    }
  }
  return out;
}

std::string ConsoleText(const char* cp1250) {
  return ConsoleIsUtf8() ? Cp1250ToUtf8(cp1250) : std::string(cp1250);
}

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8Text(const std::string& bytes) {
  return IsUtf8(bytes) ? bytes : Cp1250ToUtf8(bytes);
}

std::string HtmlText(const std::string& bytes) {
  const std::string text = Utf8Text(bytes);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    // U+0080..U+009F, the C1 controls, are 0xC2 0x80..0x9F in UTF-8.
    const bool c1 = c == 0xc2 && i + 1 < text.size() && (unsigned char)text[i + 1] < 0xa0;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n':
      case '\r': out += char(c); break;
      default:
        if (c < 0x20 || c == 0x7f || c1) {
          out += "&#xfffd;";
          i += c1;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

}  // namespace platform
