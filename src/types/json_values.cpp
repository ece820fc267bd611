/*
 * Turns request text into a JSON tree and converts single values of it to the C++ type a caller
 * wants. The decoders return an Outcome holding either the converted value or a sentence built
 * from describe_json_value, so a mismatch is an ordinary result and not an exception. They share
 * no state, and they tell a value of the wrong kind from one of the right kind that is not
 * accepted.
 */
#include "types/json_values.h"

#include <limits>

namespace vantora {
namespace {

using nlohmann::json;

// For a value of the wrong JSON kind. The caller names T, since no argument carries it. The string
// "x" given to decode_bool reads: invalid type: string "x", expected a boolean.
template <typename T>
Outcome<T> invalid_type(const json& value, const char* expected) {
  return Outcome<T>::failure("invalid type: " + describe_json_value(value) + ", expected " +
                             expected);
}

// For a value of the right kind whose content is not accepted, such as 65536 in decode_u16.
template <typename T>
Outcome<T> invalid_value(const json& value, const char* expected) {
  return Outcome<T>::failure("invalid value: " + describe_json_value(value) + ", expected " +
                             expected);
}

}  // namespace

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    // Containers are named by kind alone, so their contents never swell a message.
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary:
    case json::value_t::discarded: break;
  }
  return "unexpected value";
}

Outcome<std::string> decode_string(const json& value) {
  if (!value.is_string()) return invalid_type<std::string>(value, "a string");
  return Outcome<std::string>(value.get<std::string>());
}

Outcome<std::int64_t> decode_int64(const json& value) {
  constexpr const char* kExpected = "a signed 64-bit integer";
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return Outcome<std::int64_t>(value.get<std::int64_t>());
  }
  // The parser stores non-negative integers as unsigned, so a parsed 5 arrives here while -5 took
  // the branch above. 9223372036854775808 is one past the limit and is refused before the cast
  // could turn it negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return invalid_value<std::int64_t>(value, kExpected);
    }
    return Outcome<std::int64_t>(static_cast<std::int64_t>(number));
  }
  return invalid_type<std::int64_t>(value, kExpected);
}

Outcome<std::uint16_t> decode_u16(const json& value) {
  constexpr const char* kExpected = "an integer from 0 to 65535";
  if (!value.is_number_integer()) return invalid_type<std::uint16_t>(value, kExpected);
  const bool in_range = value.is_number_unsigned()
                            ? value.get<std::uint64_t>() <= 65535
                            : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 65535;
  if (!in_range) return invalid_value<std::uint16_t>(value, kExpected);
  return Outcome<std::uint16_t>(static_cast<std::uint16_t>(value.get<std::int64_t>()));
}

Outcome<SslMode> decode_ssl_mode(const json& value) {
  constexpr const char* kExpected =
      "one of \"disable\", \"prefer\", \"require\", \"verify-ca\", \"verify-full\"";
  if (!value.is_string()) return invalid_type<SslMode>(value, kExpected);
  const auto& text = value.get_ref<const std::string&>();
  for (auto mode : {SslMode::Disable, SslMode::Prefer, SslMode::Require, SslMode::VerifyCa, SslMode::VerifyFull}) {
    if (text == ssl_mode_name(mode)) return Outcome<SslMode>(mode);
  }
  return invalid_value<SslMode>(value, kExpected);
}

Outcome<json> decode_any(const json& value) { return Outcome<json>(value); }

Outcome<json> parse_request_json(std::string_view text) {
  bool too_deep = false;
  const json::parser_callback_t depth_guard = [&too_deep](int depth, json::parse_event_t, json&) {
    if (depth > kMaxRequestDepth) too_deep = true;
    return !too_deep;  // nothing more is kept once too deep
  };
  auto parsed = json::parse(text.begin(), text.end(), depth_guard, /*allow_exceptions=*/false);
  // Tested before is_discarded, because a rejection by the callback is not a parse error: the
  // library then hands back null, which would pass as a valid request.
  if (too_deep) return Outcome<json>::failure("nested deeper than " + std::to_string(kMaxRequestDepth) + " levels");
  if (parsed.is_discarded()) return Outcome<json>::failure("not valid JSON");
  return Outcome<json>(std::move(parsed));
}

Outcome<bool> decode_bool(const json& value) {
  if (!value.is_boolean()) return invalid_type<bool>(value, "a boolean");
  return Outcome<bool>(value.get<bool>());
}

}  // namespace vantora
