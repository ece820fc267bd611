/*
 * Turns names into double-quoted SQL identifiers. quote_unchecked only escapes; quote_identifier
 * adds the checks, and quote_qualified_identifier applies it to schema, then table, returning the
 * first failure.
 */
#include "queries/identifier.h"

namespace vantora {

std::string quote_unchecked(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted.push_back('"');
  for (char c : name) {
    // An inner quote is doubled: a"b becomes "a""b".
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

Outcome<std::string> quote_identifier(std::string_view name) {
  if (name.empty()) return Outcome<std::string>::failure("Identifier cannot be empty");
  if (name.find('\0') != std::string_view::npos) {
    return Outcome<std::string>::failure("Identifier contains null byte");
  }
  // Counts bytes, not characters. PostgreSQL cuts longer names short, which could make them match
  // another object.
  if (name.size() > kMaxIdentifierBytes) {
    return Outcome<std::string>::failure("Identifier exceeds maximum length of 63 characters");
  }
  return quote_unchecked(name);
}

Outcome<std::string> quote_qualified_identifier(std::string_view schema, std::string_view table) {
  auto quoted_schema = quote_identifier(schema);
  if (!quoted_schema) return quoted_schema;
  auto quoted_table = quote_identifier(table);
  if (!quoted_table) return quoted_table;
  return quoted_schema.value() + "." + quoted_table.value();
}

}  // namespace vantora
