// JSON through one library, Debian's nlohmann-json, for every JSON the project writes and reads,
// with the project's one text policy for the game's 8-bit texts (Utf8Text of console.h): what
// leaves as a JSON string is UTF-8, whatever bytes it came from.
#ifndef TAVRIK_PLATFORM_JSON_H
#define TAVRIK_PLATFORM_JSON_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace platform {

// A JSON string literal, quotes included, of Utf8Text(bytes): '"', '\\' and the control
// characters below U+0020 escaped, every other character as its UTF-8 bytes.
std::string JsonString(const std::string& bytes);

// "value" as JSON text, every string in it (the keys of its objects too) by Utf8Text first, so
// that whatever bytes its texts came from it is written, not refused (nlohmann-json throws on a
// string that is not UTF-8).  "indent" as nlohmann::json::dump takes it (-1: one line).
std::string JsonText(const nlohmann::json& value, int indent = -1);

// The integer of "value" when it is a JSON integer from lo to hi; nothing for another kind of
// value (a string, a fraction, a number written with an exponent) or one outside the range.
std::optional<int64_t> JsonIntIn(const nlohmann::json& value, int64_t lo, int64_t hi);

}  // namespace platform

#endif  // TAVRIK_PLATFORM_JSON_H
