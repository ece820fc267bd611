// Result rows to JSON: one cell to one JSON value, a row to a row object, a result's columns
// to ColumnMeta records. Rows are written straight into JSON text (the hot path of every
// data result). Nothing here fails: a cell that cannot be decoded becomes null.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connection/pg_result.h"
#include "executor/embedded_json.h"
#include "types/records.h"

namespace vantora {

// How a cell of a column is decoded; the order of the enumerators is the order in which the
// groups are tried.
enum class CellGroup { Text, VersionedText, Int8, Int4, Float8, Bool, Json, Jsonb, Other };

CellGroup cell_group(Oid type, std::string_view typname);

// Appends the JSON text of one binary cell. A value that its group cannot decode is null.
void append_cell_json(std::string& out, CellGroup group, std::string_view value, bool is_null);
// The same, reusing `json`'s parser buffers for json and jsonb cells.
void append_cell_json(std::string& out, CellGroup group, std::string_view value, bool is_null,
                      EmbeddedJsonWriter& json);

// One cell of `result` as JSON text.
std::string row_value_to_json(const PGresult& result, int row, int column, std::string_view typname);

// Writes row objects for results of one shape: members in ascending byte order of the column
// name; of columns with equal names the rightmost wins. One writer serves one thread at a time
// (it keeps parser buffers for json cells).
class RowObjectWriter {
 public:
  // Only the first `column_count` columns of `shape` become members (all when negative).
  RowObjectWriter(const PGresult& shape, const TypeNames& names, int column_count = -1);
  void append_row(std::string& out, const PGresult& result, int row) const;

 private:
  struct Member {
    std::string key;  // the quoted name followed by ':'
    int column;
    CellGroup group;
  };
  std::vector<Member> members_;
  mutable EmbeddedJsonWriter json_;  // scratch buffers, not part of the writer's value
};

// The rows of `result` (the first `max_rows` of them when given) as one JSON array.
std::string rows_to_json(const PGresult& result, const TypeNames& names,
                         std::optional<std::size_t> max_rows = std::nullopt);

// Descriptors of a query result's columns: the type's typname, always nullable.
std::vector<ColumnMeta> query_column_meta(const PGresult& result, const TypeNames& names);

// Descriptors of a table page's columns, copied from the catalog's column records.
std::vector<ColumnMeta> table_column_meta(const std::vector<ColumnInfo>& columns);

}  // namespace vantora
