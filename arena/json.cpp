#include "arena/json.h"

#include <cmath>
#include <cstdio>

namespace arena {

std::string JsonQuote(const std::string& bytes) {
  std::string out = "\"";
  for (const unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

void TJsonWriter::Key(const char* key) {
  if (text.size() > 1) text += ',';
  text += JsonQuote(key);
  text += ':';
}

TJsonWriter& TJsonWriter::Str(const char* key, const std::string& value) {
  Key(key);
  text += JsonQuote(value);
  return *this;
}

TJsonWriter& TJsonWriter::Int(const char* key, int64_t value) {
  Key(key);
  text += std::to_string(value);
  return *this;
}

TJsonWriter& TJsonWriter::Num(const char* key, double value, int decimals) {
  if (!std::isfinite(value)) return Null(key);
  Key(key);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  text += buf;
  return *this;
}

TJsonWriter& TJsonWriter::Bool(const char* key, bool value) {
  Key(key);
  text += value ? "true" : "false";
  return *this;
}

TJsonWriter& TJsonWriter::Null(const char* key) {
  Key(key);
  text += "null";
  return *this;
}

namespace {

// A cursor over one line; every Read* gives false, leaving the cursor anywhere, on bad input.
class TJsonReader {
 public:
  explicit TJsonReader(const std::string& s) : s(s) {}

  void SkipSpace() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  }
  bool Eat(char c) {
    SkipSpace();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    SkipSpace();
    return i == s.size();
  }
  bool ReadString(std::string& out);
  bool ReadValue(TJsonValue& v);

 private:
  bool ReadEscape(std::string& out);
  bool ReadNumber(std::string& out);
  bool ReadLiteral(const char* word);

  const std::string& s;  // the line
  size_t i = 0;          // next byte to read
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool TJsonReader::ReadEscape(std::string& out) {
  if (i >= s.size()) return false;
  const char c = s[i++];
  switch (c) {
    case '"':
    case '\\':
    case '/': out += c; return true;
    case 'n': out += '\n'; return true;
    case 't': out += '\t'; return true;
    case 'r': out += '\r'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'u': break;
    default: return false;
  }
  if (i + 4 > s.size()) return false;
  unsigned code = 0;
  for (int k = 0; k < 4; ++k) {
    const int d = HexDigit(s[i++]);
    if (d < 0) return false;
    code = code * 16 + unsigned(d);
  }
  // Only the byte escapes that the writer makes are taken: a string holds bytes.
  if (code > 0xff) return false;
  out += char(code);
  return true;
}

bool TJsonReader::ReadString(std::string& out) {
  if (!Eat('"')) return false;
  out.clear();
  while (i < s.size()) {
    const char c = s[i++];
    if (c == '"') return true;
    if (c == '\\') {
      if (!ReadEscape(out)) return false;
    } else if ((unsigned char)c < 0x20) {
      return false;
    } else {
      out += c;
    }
  }
  return false;
}

bool TJsonReader::ReadNumber(std::string& out) {
  const size_t from = i;
  if (i < s.size() && s[i] == '-') ++i;
  const size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits) return false;
  if (i < s.size() && s[i] == '.') {
    const size_t frac = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == frac) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t exp = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == exp) return false;
  }
  out = s.substr(from, i - from);
  return true;
}

bool TJsonReader::ReadLiteral(const char* word) {
  const std::string w(word);
  if (s.compare(i, w.size(), w) != 0) return false;
  i += w.size();
  return true;
}

bool TJsonReader::ReadValue(TJsonValue& v) {
  SkipSpace();
  if (i >= s.size()) return false;
  const char c = s[i];
  if (c == '"') {
    v.kind = TJsonValue::kString;
    return ReadString(v.text);
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    v.kind = TJsonValue::kNumber;
    return ReadNumber(v.text);
  }
  for (const char* word : {"true", "false"}) {
    if (ReadLiteral(word)) {
      v.kind = TJsonValue::kBool;
      v.text = word;
      return true;
    }
  }
  if (ReadLiteral("null")) {
    v.kind = TJsonValue::kNull;
    v.text = "null";
    return true;
  }
  return false;
}

}  // namespace

std::optional<TJsonRecord> ParseJsonRecord(const std::string& line) {
  TJsonReader r(line);
  TJsonRecord rec;
  if (!r.Eat('{')) return std::nullopt;
  if (!r.Eat('}')) {
    do {
      std::string key;
      TJsonValue v;
      if (!r.ReadString(key) || !r.Eat(':') || !r.ReadValue(v)) return std::nullopt;
      if (!rec.emplace(std::move(key), std::move(v)).second) return std::nullopt;
    } while (r.Eat(','));
    if (!r.Eat('}')) return std::nullopt;
  }
  if (!r.AtEnd()) return std::nullopt;
  return rec;
}

}  // namespace arena
