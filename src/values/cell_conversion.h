// One cell of a text-format result to one JSON value. Five groups of types keep a JSON form of
// their own (strings, exact integers, doubles, booleans); every other type, json and jsonb
// included, is the text PostgreSQL prints for the value, as a JSON string (a JSON document
// arrives with its own digits, member order and repeated keys, and JSON null as "null").
// SQL NULL is null, as are a float8's NaN and infinities, which JSON has no number for.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <string>
#include <string_view>


namespace vantora {

enum class CellGroup { Text, Int8, Int4, Float8, Bool, Other };

// The group of a column type. Domains arrive as their base type's OID; citext, ltree and the
// other extension types print as text, so the OID alone decides.
CellGroup cell_group(Oid type);

// How much of one cell's text is written: a longer value is cut at a character boundary.
struct CellLimit {
  std::size_t max_bytes;
};

// Appends the JSON form of one cell given as PostgreSQL's text output. Returns false when the
// value was cut to `limit` (a cut value is always a JSON string of its first bytes). Never
// fails: text that its group cannot read (which the server does not send) is written as a
// string, and invalid UTF-8 becomes U+FFFD.
bool append_cell_json(std::string& out, CellGroup group, std::string_view text, bool is_null, CellLimit limit);

}  // namespace vantora
