/*
 * Builds a record by appending fields to one growing text, and reads one back through the
 * library's parser with a callback that spots repeated keys.
 */
#include "arena/json.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace arena {

void TJsonWriter::Key(const char* key) {
  // The text starts as "{", so size 1 means no field yet; later ones need a comma.
  if (text.size() > 1) text += ',';
  text += platform::JsonString(key);
  text += ':';
}

TJsonWriter& TJsonWriter::Str(const char* key, const std::string& value) {
  Key(key);
  text += platform::JsonString(value);
  return *this;
}

TJsonWriter& TJsonWriter::Int(const char* key, int64_t value) {
  Key(key);
  text += nlohmann::json(value).dump();
  return *this;
}

TJsonWriter& TJsonWriter::Num(const char* key, double value, int decimals) {
  // Tested before Key, since Null writes the key itself.
  if (!std::isfinite(value)) return Null(key);
  Key(key);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  text += buf;
  return *this;
}

TJsonWriter& TJsonWriter::Bool(const char* key, bool value) {
  Key(key);
  text += nlohmann::json(value).dump();
  return *this;
}

TJsonWriter& TJsonWriter::Null(const char* key) {
  Key(key);
  text += nlohmann::json(nullptr).dump();
  return *this;
}

std::optional<TJsonRecord> ParseJsonRecord(const std::string& line) {
  // The library keeps the last of two equal keys; a record that names a field twice is damaged,
  // so the keys of the object are watched as they are read.
  std::set<std::string> keys;
  bool repeated = false;
  const auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
    // Depth 1 is the outer object: in {"a":1,"a":2} the second insert fails and sets the flag.
    if (depth == 1 && event == nlohmann::json::parse_event_t::key &&
        !keys.insert(value.get<std::string>()).second)
      repeated = true;
    // Returning false would drop the value from the result.
    return true;
  };
  // With false the parser doesn't throw; malformed text gives a discarded value.
  TJsonRecord rec = nlohmann::json::parse(line, watch, false);
  if (rec.is_discarded() || !rec.is_object() || repeated) return std::nullopt;
  // Even an empty array or object as a value refuses the record.
  for (const auto& field : rec.items())
    if (field.value().is_structured()) return std::nullopt;
  return rec;
}

}  // namespace arena
