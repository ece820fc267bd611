// Decoders for single JSON values with precise descriptions of a mismatch, e.g.
// `invalid type: string "5432", expected an integer from 0 to 65535`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// The deepest nesting a request may have: far beyond any real request, and well within what the
// recursive walks of a parsed value (copies, dumps, decoders) take on a worker's stack.
inline constexpr int kMaxRequestDepth = 200;

// `text` parsed; fails with "not valid JSON" or "nested deeper than 200 levels". Parsing itself
// does not recurse, so no text can exhaust the stack here.
Outcome<nlohmann::json> parse_request_json(std::string_view text);

// How a JSON value is named in a description: `integer `5``, `string "x"`, `null`, ...
std::string describe_json_value(const nlohmann::json& value);

Outcome<std::string> decode_string(const nlohmann::json& value);
// A JSON number without a fraction in the signed 64-bit range (10.5, 10.0 and "5" fail).
Outcome<std::int64_t> decode_int64(const nlohmann::json& value);
// An integer from 0 to 65535.
Outcome<std::uint16_t> decode_u16(const nlohmann::json& value);
// "disable", "prefer" or "require", exactly in lower case.
Outcome<SslMode> decode_ssl_mode(const nlohmann::json& value);
// Any JSON value at all.
Outcome<nlohmann::json> decode_any(const nlohmann::json& value);
// true or false.
Outcome<bool> decode_bool(const nlohmann::json& value);

}  // namespace vantora
