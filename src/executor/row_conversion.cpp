/*
 * Converts binary libpq results into JSON text and column descriptors. Each column's type is first
 * mapped to a CellGroup, which decides how its bytes are decoded; a NULL, an unsupported type or
 * bytes that do not fit the group become null. RowObjectWriter does the per-column work once, when
 * it is built: it sorts the names, drops duplicates and quotes the keys, so that writing a row is
 * one pass over the prepared members. Output is appended to the caller's string, and json cells
 * share one parser's buffers.
 */
#include "executor/row_conversion.h"

#include <endian.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "executor/embedded_json.h"
#include "executor/utf8.h"
#include "types/json_writer.h"

namespace vantora {
namespace {

// Fixed OIDs of the built-in types that the groups accept.
enum : Oid {
  kBool = 16, kName = 19, kInt8 = 20, kInt4 = 23, kText = 25, kJson = 114,
  kUnknown = 705, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kJsonb = 3802,
};

template <typename Unsigned>
Unsigned read_big_endian(const char* data) {
  // The server sends binary numbers in network byte order: 00 00 01 00 is 256. memcpy is used
  // because a cell's address need not be aligned; callers check the length first, as nothing here
  // does.
  Unsigned value;
  std::memcpy(&value, data, sizeof value);
  if constexpr (sizeof(Unsigned) == 8) return be64toh(value);
  else return be32toh(value);
}

template <typename Number>
void append_number(std::string& out, Number value) {
  // 32 characters hold any value used here: a 64-bit integer takes at most 20, the shortest form
  // of a double at most 24. That is why ec is not looked at.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// The text of a text-like cell: jsonb and the ltree family carry a leading format version 1.
std::optional<std::string_view> text_payload(CellGroup group, std::string_view value) {
  if (group == CellGroup::VersionedText || group == CellGroup::Jsonb) {
    // The bytes 01 61 2E 62 give "a.b". An empty value has no version byte, and another version
    // may have another layout, so both are refused.
    if (value.empty() || value.front() != 1) return std::nullopt;
    value.remove_prefix(1);
  }
  // Invalid UTF-8 would make the whole JSON document invalid, so the cell is refused. The returned
  // view still points into the caller's bytes.
  if (!is_valid_utf8(value)) return std::nullopt;
  return value;
}

// Decodes `value` as `group`; false when the bytes do not fit the group.
bool append_decoded(std::string& out, CellGroup group, std::string_view value, EmbeddedJsonWriter& json) {
  // Size and text checks come before anything is appended, because the caller adds "null" to the
  // same string after a false.
  switch (group) {
    case CellGroup::Text:
    case CellGroup::VersionedText: {
      auto text = text_payload(group, value);
      if (!text) return false;
      append_json_string(out, *text);
      return true;
    }
    case CellGroup::Int8:
      if (value.size() != 8) return false;
      // Read as unsigned, then cast: eight FF bytes become -1.
      append_number(out, static_cast<std::int64_t>(read_big_endian<std::uint64_t>(value.data())));
      return true;
    case CellGroup::Int4:
      if (value.size() != 4) return false;
      append_number(out, static_cast<std::int32_t>(read_big_endian<std::uint32_t>(value.data())));
      return true;
    case CellGroup::Float8: {
      if (value.size() != 8) return false;
      const std::uint64_t bits = read_big_endian<std::uint64_t>(value.data());
      double number;
      std::memcpy(&number, &bits, sizeof number);
      // JSON has no literal for NaN or the infinities. The cell counts as decoded, so true is
      // returned with null already written.
      if (!std::isfinite(number)) {
        out.append("null");
        return true;
      }
      const std::size_t start = out.size();
      append_number(out, number);
      // Keep it a floating-point literal, as the standard serializer writes it ("1.0", not "1").
      if (out.find_first_of(".e", start) == std::string::npos) out.append(".0");
      return true;
    }
    case CellGroup::Bool:
      if (value.size() != 1) return false;
      out.append(value.front() != 0 ? "true" : "false");
      return true;
    case CellGroup::Json:
    case CellGroup::Jsonb: {
      auto text = text_payload(group, value);
      if (!text) return false;
      // Parsed and written again: members come out sorted, a repeated member keeps its last value.
      return json.append(out, *text);
    }
    case CellGroup::Other:
      return false;
  }
  return false;
}

}  // namespace

// Built-in types are told by OID, and their typname is not looked at. The types matched by name
// come from extensions, whose OIDs differ between databases. A type in neither list, such as
// numeric, is Other, and its cells are written as null.
CellGroup cell_group(Oid type, std::string_view typname) {
  switch (type) {
    case kText: case kVarchar: case kBpchar: case kName: case kUnknown: return CellGroup::Text;
    case kInt8: return CellGroup::Int8;
    case kInt4: return CellGroup::Int4;
    case kFloat8: return CellGroup::Float8;
    case kBool: return CellGroup::Bool;
    case kJson: return CellGroup::Json;
    case kJsonb: return CellGroup::Jsonb;
    default: break;
  }
  if (typname == "citext") return CellGroup::Text;  // sent exactly like text
  if (typname == "ltree" || typname == "lquery" || typname == "ltxtquery") return CellGroup::VersionedText;
  return CellGroup::Other;
}

void append_cell_json(std::string& out, CellGroup group, std::string_view value, bool is_null,
                      EmbeddedJsonWriter& json) {
  // A value the accepting group cannot decode would go to the next group; no later group
  // accepts the same type, so it ends as null.
  if (is_null || !append_decoded(out, group, value, json)) out.append("null");
}

void append_cell_json(std::string& out, CellGroup group, std::string_view value, bool is_null) {
  // A new parser for each call; loops over many cells should pass their own to the other overload.
  EmbeddedJsonWriter json;
  append_cell_json(out, group, value, is_null, json);
}

std::string row_value_to_json(const PGresult& result, int row, int column, std::string_view typname) {
  std::string out;
  append_cell_json(out, cell_group(PQftype(&result, column), typname),
                   std::string_view(PQgetvalue(&result, row, column),
                                    static_cast<std::size_t>(PQgetlength(&result, row, column))),
                   PQgetisnull(&result, row, column) != 0);
  return out;
}

RowObjectWriter::RowObjectWriter(const PGresult& shape, const TypeNames& names, int column_count) {
  const int fields = PQnfields(&shape);
  const int count = column_count < 0 ? fields : std::min(column_count, fields);
  std::vector<std::pair<std::string_view, int>> order;
  order.reserve(static_cast<std::size_t>(count));
  // The views point into names owned by the result, which is enough here because each key copies
  // its name.
  for (int column = 0; column < count; ++column) order.emplace_back(PQfname(&shape, column), column);
  // Byte order of names; among equal names the column order stays, so the last one is rightmost.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Skips a column when the next one has the same name. Columns b, a, b sort to a(1), b(0),
    // b(2); b(0) is dropped and the members read columns 1 and 2.
    if (i + 1 < order.size() && order[i + 1].first == order[i].first) continue;
    const auto [name, column] = order[i];
    std::string key;
    append_json_string(key, name);
    key.push_back(':');
    const auto index = static_cast<std::size_t>(column);
    // With fewer type names than columns, the rest are grouped by OID alone.
    const std::string_view typname = index < names.size() ? std::string_view(names[index]) : std::string_view();
    members_.push_back({std::move(key), column, cell_group(PQftype(&shape, column), typname)});
  }
}

// Columns are read by the positions and groups stored at construction, so the result must have the
// same column order and types as that shape. With no members the row is {}.
void RowObjectWriter::append_row(std::string& out, const PGresult& result, int row) const {
  out.push_back('{');
  bool first = true;
  for (const auto& member : members_) {
    if (!first) out.push_back(',');
    first = false;
    out.append(member.key);
    append_cell_json(out, member.group,
                     std::string_view(PQgetvalue(&result, row, member.column),
                                      static_cast<std::size_t>(PQgetlength(&result, row, member.column))),
                     PQgetisnull(&result, row, member.column) != 0, json_);
  }
  out.push_back('}');
}

std::string rows_to_json(const PGresult& result, const TypeNames& names, std::optional<std::size_t> max_rows) {
  const auto available = static_cast<std::size_t>(PQntuples(&result));
  // A max_rows beyond the rows present is harmless, and 0 gives [].
  const std::size_t count = max_rows ? std::min(*max_rows, available) : available;
  const RowObjectWriter writer(result, names);
  std::string out = "[";
  for (std::size_t row = 0; row < count; ++row) {
    if (row != 0) out.push_back(',');
    writer.append_row(out, result, static_cast<int>(row));
  }
  out.push_back(']');
  return out;
}

std::vector<ColumnMeta> query_column_meta(const PGresult& result, const TypeNames& names) {
  std::vector<ColumnMeta> columns;
  const int count = PQnfields(&result);
  for (int column = 0; column < count; ++column) {
    const auto index = static_cast<std::size_t>(column);
    // A result does not say whether a column can be NULL, so true is the answer that holds for
    // each. A missing type name is left empty.
    columns.push_back({PQfname(&result, column), index < names.size() ? names[index] : std::string(), true});
  }
  return columns;
}

std::vector<ColumnMeta> table_column_meta(const std::vector<ColumnInfo>& columns) {
  std::vector<ColumnMeta> out;
  out.reserve(columns.size());
  // Unlike for a query result, nullability is known here and is taken from the column record.
  for (const auto& column : columns) out.push_back({column.name, column.data_type, column.is_nullable});
  return out;
}

}  // namespace vantora
