// One line of JSON per record: a writer for flat objects and a reader of the same.
//
// A record is a JSON object whose values are strings, numbers, booleans or null; no nesting.
// Strings hold bytes: the game's texts are 8-bit (Windows-1250), so every byte outside
// printable ASCII is written as \u00XX and read back as that byte.  The output is always valid
// JSON and every record reads back exactly.
#ifndef TAVRIK_ARENA_JSON_H
#define TAVRIK_ARENA_JSON_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace arena {

// Builds one object on one line, fields in the order added.
class TJsonWriter {
 public:
  TJsonWriter& Str(const char* key, const std::string& value);
  TJsonWriter& Int(const char* key, int64_t value);
  // Written with "%.*f" at "decimals" places, so that the same number always gives the same
  // text; a value that is not finite is written as null.
  TJsonWriter& Num(const char* key, double value, int decimals);
  TJsonWriter& Bool(const char* key, bool value);
  TJsonWriter& Null(const char* key);
  // The object, "{...}", without a line feed.
  std::string Text() const { return text + "}"; }

 private:
  void Key(const char* key);
  std::string text = "{";  // the object so far, without its closing brace
};

// A JSON string literal, quotes included, with the escapes described above.
std::string JsonQuote(const std::string& bytes);

// One value of a record as read: its kind and text (a string's bytes, a number's or a
// literal's own text).
struct TJsonValue {
  enum TKind_ { kString, kNumber, kBool, kNull } kind = kNull;
  std::string text;  // bytes of a string; the literal text of a number; "true"/"false"/"null"
};

// A record as read: field name to value.
using TJsonRecord = std::map<std::string, TJsonValue>;

// Reads one flat object that fills the whole line (white space around it allowed).  Gives
// nothing for anything else: a torn line, nesting, a duplicate key, trailing bytes.
std::optional<TJsonRecord> ParseJsonRecord(const std::string& line);

}  // namespace arena

#endif  // TAVRIK_ARENA_JSON_H
