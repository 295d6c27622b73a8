// One line of JSON per record: a writer for flat objects and a reader of the same, both through
// the project's one JSON library (platform/json.h).
//
// A record is a JSON object whose values are strings, numbers, booleans or null; no nesting.
// The game's texts are 8-bit: a string is written as platform::Utf8Text of its bytes, so what
// is UTF-8 stays as it is and other bytes are read as Windows-1250, and it reads back as that
// UTF-8 text.
#ifndef TAVRIK_ARENA_JSON_H
#define TAVRIK_ARENA_JSON_H

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.h"

namespace arena {

// Builds one object on one line, fields in the order added.
class TJsonWriter {
 public:
  TJsonWriter& Str(const char* key, const std::string& value);
  TJsonWriter& Int(const char* key, int64_t value);
  // Written with "%.*f" at "decimals" places, so that the same number always gives the same
  // text (the library itself writes the shortest text that reads back); a value that is not
  // finite is written as null.
  TJsonWriter& Num(const char* key, double value, int decimals);
  TJsonWriter& Bool(const char* key, bool value);
  TJsonWriter& Null(const char* key);
  // The object, "{...}", without a line feed.
  std::string Text() const { return text + "}"; }

 private:
  void Key(const char* key);
  std::string text = "{";  // the object so far, without its closing brace
};

// A record as read: a JSON object whose values are all strings, numbers, booleans or null.
using TJsonRecord = nlohmann::json;

// Reads one flat object that fills the whole line (white space around it allowed).  Gives
// nothing for anything else: a torn line, nesting, a duplicate key, trailing bytes, a string
// that is not UTF-8.
std::optional<TJsonRecord> ParseJsonRecord(const std::string& line);

}  // namespace arena

#endif  // TAVRIK_ARENA_JSON_H
