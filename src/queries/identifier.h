// Names from the page enter SQL only as quoted identifiers made here.
#pragma once

#include <string>
#include <string_view>

#include "runtime/outcome.h"

namespace vantora {

// PostgreSQL truncates longer identifiers; the limit counts bytes, not characters.
inline constexpr std::size_t kMaxIdentifierBytes = 63;

// `name` between double quotes with every inner double quote doubled. Refuses an empty name,
// a name with a zero byte and a name longer than kMaxIdentifierBytes, checked in that order.
Outcome<std::string> quote_identifier(std::string_view name);

// The quoted schema, a full stop and the quoted table; the schema is checked first.
Outcome<std::string> quote_qualified_identifier(std::string_view schema, std::string_view table);

// Doubles inner double quotes and wraps in double quotes, without any check. Only for names
// that the server itself must judge (row updates); never for names of a statement's shape.
std::string quote_unchecked(std::string_view name);

}  // namespace vantora
