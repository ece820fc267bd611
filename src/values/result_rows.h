// Result rows to JSON: a row to an array of its cells in column order (so columns of the same
// name each keep their value), rows collected under a reply budget, and a result's columns to
// ColumnMeta records. Rows are written straight into JSON text, the hot path of every data result.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/pg_result.h"
#include "types/records.h"
#include "values/cell_conversion.h"
#include "values/text_cell.h"

namespace vantora {

// How large one reply's rows may grow. The rows of a result stop before the row that would
// pass `max_rows_bytes`; a value longer than `max_value_bytes` is cut. With the defaults a
// reply stays under 33 MiB, whatever the result.
struct ReplyBudget {
  std::size_t max_rows_bytes = std::size_t{32} << 20;
  std::size_t max_value_bytes = std::size_t{4} << 20;
};

// Writes the rows of text-format results of one shape as arrays.
class RowArrayWriter {
 public:
  // Only the first `column_count` columns of the shape (all when negative) are written.
  explicit RowArrayWriter(const PGresult& shape, int column_count = -1);
  // Columns of these types.
  explicit RowArrayWriter(const std::vector<Oid>& types);
  // Appends row `row` of `result`; the values cut to `limit` are added to `cut` as
  // {row 0, column name, column position}: the caller sets the row.
  void append_row(std::string& out, const PGresult& result, int row, CellLimit limit,
                  std::vector<TruncatedValue>& cut) const;
  // Appends a row given as its values' texts (one per column); the positions of the values cut
  // to `limit` are added to `cut`.
  void append_row(std::string& out, const std::vector<TextCell>& cells, CellLimit limit,
                  std::vector<std::int64_t>& cut) const;

 private:
  std::vector<CellGroup> groups_;
};

// Collects the rows of one text-format result as they arrive (one single-row result at a
// time, or whole results): the first `max_rows` (all when absent) are written as row arrays
// while they fit the budget; every row is counted.
class RowCollector {
 public:
  explicit RowCollector(std::optional<std::int64_t> max_rows = std::nullopt, ReplyBudget budget = {});

  void take(const PGresult& result);  // every row of `result`

  std::int64_t rows_seen() const { return seen_; }
  std::int64_t rows_written() const { return written_; }
  // The rows written, as one JSON array; the collector is spent afterwards.
  std::string take_rows_json();
  // The rows written so far, copied; the collector goes on.
  std::string rows_json_so_far() const { return rows_ + "]"; }
  const ResultCuts& cuts() const { return cuts_; }
  ResultCuts take_cuts() { return std::move(cuts_); }

 private:
  // Sizes the text once for the rows expected, from the first row's size.
  void reserve_for(std::size_t first_row_bytes);

  std::optional<std::int64_t> max_rows_;
  ReplyBudget budget_;
  std::optional<RowArrayWriter> writer_;
  std::string rows_ = "[";
  std::int64_t seen_ = 0;
  std::int64_t written_ = 0;
  ResultCuts cuts_;
  std::vector<TruncatedValue> cut_scratch_;
};

// The member names of an object holding one row: each column's name, with a repeated name
// written "<name> (2)", "<name> (3)", … (skipping any that another column already has), so every
// column keeps its value.
std::vector<std::string> distinct_member_names(const PGresult& shape);
std::vector<std::string> distinct_member_names(const std::vector<std::string>& column_names);

// Descriptors of a query result's columns: the type's typname, always nullable.
std::vector<ColumnMeta> query_column_meta(const PGresult& result, const TypeNames& names);

// Descriptors of a table page's columns, copied from the catalog's column records.
std::vector<ColumnMeta> table_column_meta(const std::vector<ColumnInfo>& columns);

}  // namespace vantora
