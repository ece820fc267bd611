// One cell of a text-format result to one JSON value. Six groups of types keep a JSON form of
// their own (strings, exact integers, doubles, booleans, embedded JSON documents); every other
// type is the text PostgreSQL prints for the value, as a JSON string. Only SQL NULL is null.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "values/embedded_json.h"

namespace vantora {

enum class CellGroup { Text, Int8, Int4, Float8, Bool, Json, Other };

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
bool append_cell_json(std::string& out, CellGroup group, std::string_view text, bool is_null, CellLimit limit,
                      EmbeddedJsonWriter& json);

}  // namespace vantora
