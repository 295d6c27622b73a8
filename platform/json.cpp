#include "platform/json.h"

#include "platform/console.h"

namespace platform {

std::string JsonString(const std::string& bytes) {
  // Utf8Text gives well-formed UTF-8, which the library writes as it is; "replace" only guards
  // the contract.
  return nlohmann::json(Utf8Text(bytes))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// A copy of "value" whose strings are all Utf8Text.
nlohmann::json WithUtf8Texts(const nlohmann::json& value) {
  if (value.is_string()) return Utf8Text(value.get_ref<const std::string&>());
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& v : value) out.push_back(WithUtf8Texts(v));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      out[Utf8Text(it.key())] = WithUtf8Texts(it.value());
    return out;
  }
  return value;
}

}  // namespace

std::string JsonText(const nlohmann::json& value, int indent) {
  return WithUtf8Texts(value).dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<int64_t> JsonIntIn(const nlohmann::json& value, int64_t lo, int64_t hi) {
  // The library keeps a non-negative integer unsigned, a negative one signed, and a number
  // beyond 64 bits as a fraction.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (hi < 0 || v > uint64_t(hi) || int64_t(v) < lo) return std::nullopt;
    return int64_t(v);
  }
  if (!value.is_number_integer()) return std::nullopt;
  const int64_t v = value.get<int64_t>();
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace platform
