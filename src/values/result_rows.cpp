/*
 * Turns libpq results into JSON row text and column descriptors. A row writer resolves each
 * column's type to a cell group once, then walks those groups for every row, so a row's array
 * length depends on the groups and not on the cells supplied. The collector feeds rows through one
 * such writer into a single growing text that starts with an open bracket and is closed only when
 * read out. Each row is written first and measured afterwards, and is taken back if it breaks the
 * budget.
 */
#include "values/result_rows.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "types/json_writer.h"

namespace vantora {

RowArrayWriter::RowArrayWriter(const PGresult& shape, int column_count) {
  const int fields = PQnfields(&shape);
  // A count above the result's own is clamped, so PQftype is asked only about columns that exist.
  const int count = column_count < 0 ? fields : std::min(column_count, fields);
  groups_.reserve(static_cast<std::size_t>(count));
  for (int column = 0; column < count; ++column) groups_.push_back(cell_group(PQftype(&shape, column)));
}

RowArrayWriter::RowArrayWriter(const std::vector<Oid>& types) {
  groups_.reserve(types.size());
  for (const Oid type : types) groups_.push_back(cell_group(type));
}

void RowArrayWriter::append_row(std::string& out, const std::vector<TextCell>& cells, CellLimit limit,
                                std::vector<std::int64_t>& cut) const {
  out.push_back('[');
  for (std::size_t index = 0; index < groups_.size(); ++index) {
    if (index != 0) out.push_back(',');
    // A row with too few cells is filled up with NULLs; cells beyond the last group are ignored.
    const TextCell cell = index < cells.size() ? cells[index] : TextCell{{}, true};
    if (!append_cell_json(out, groups_[index], cell.text, cell.is_null, limit)) {
      cut.push_back(static_cast<std::int64_t>(index));
    }
  }
  out.push_back(']');
}

void RowArrayWriter::append_row(std::string& out, const PGresult& result, int row, CellLimit limit,
                                std::vector<TruncatedValue>& cut) const {
  out.push_back('[');
  for (std::size_t index = 0; index < groups_.size(); ++index) {
    const int column = static_cast<int>(index);
    if (index != 0) out.push_back(',');
    const std::string_view text(PQgetvalue(&result, row, column),
                                static_cast<std::size_t>(PQgetlength(&result, row, column)));
    if (!append_cell_json(out, groups_[index], text, PQgetisnull(&result, row, column) != 0, limit)) {
      cut.push_back({0, PQfname(&result, column), static_cast<std::int64_t>(index)});
    }
  }
  out.push_back(']');
}

RowCollector::RowCollector(std::optional<std::int64_t> max_rows, ReplyBudget budget)
    : max_rows_(max_rows), budget_(budget) {}

void RowCollector::take(const PGresult& result) {
  const int count = PQntuples(&result);
  for (int row = 0; row < count; ++row) {
    ++seen_;
    // Rows past a stop are still counted. Once one row has failed the budget, a later, smaller one
    // must not slip in, so the rows written stay an unbroken prefix of the result.
    if (cuts_.rows_kept || (max_rows_ && written_ >= *max_rows_)) continue;
    // Built from the first result that has a row to write and then reused, so later results must
    // have the same columns.
    if (!writer_) writer_.emplace(result);
    const std::size_t before = rows_.size();
    if (written_ != 0) rows_.push_back(',');
    cut_scratch_.clear();
    writer_->append_row(rows_, result, row, CellLimit{budget_.max_value_bytes}, cut_scratch_);
    // The extra byte is the closing bracket. With a budget of 10, `[[1],[2]` takes 8 + 1 and fits;
    // adding `,[3]` needs 12 + 1, so the text goes back to 8 bytes, comma included.
    if (rows_.size() + 1 > budget_.max_rows_bytes) {
      rows_.resize(before);  // this row does not fit: the result stops before it
      cuts_.rows_kept = written_;
      continue;
    }
    // Cuts are recorded only once their row is kept, numbered from zero by its place among the
    // written rows.
    for (auto& value : cut_scratch_) {
      value.row = written_;
      cuts_.values.push_back(std::move(value));
    }
    if (++written_ == 1) reserve_for(rows_.size() - before);
  }
}

void RowCollector::reserve_for(std::size_t first_row_bytes) {
  if (!max_rows_) return;  // no limit: the text grows as the rows come
  // Pages that are reserved but never written cost no memory; the headroom holds the rest of
  // the reply, which is written around the rows in this buffer.
  constexpr std::size_t kReplyHeadroom = 4096;
  constexpr std::size_t kMostReserved = std::size_t{8} << 20;
  const auto rows = static_cast<std::size_t>(*max_rows_);
  const std::size_t per_row = first_row_bytes + 1;
  // For a 99-byte first row and 1000 rows, `per_row` is 100 and the estimate 100000 + 12500 bytes.
  // Comparing by division first keeps a huge row limit from overflowing the product.
  const std::size_t cap = std::min(budget_.max_rows_bytes, kMostReserved);
  // Rows vary in size: an eighth more than `rows` copies of the first one.
  const std::size_t expected = rows > cap / per_row ? cap : std::min(cap, rows * per_row + rows * per_row / 8);
  rows_.reserve(expected + kReplyHeadroom);
}

std::string RowCollector::take_rows_json() {
  rows_.push_back(']');
  return std::move(rows_);
}

std::vector<std::string> distinct_member_names(const PGresult& shape) {
  std::vector<std::string> names;
  for (int column = 0; column < PQnfields(&shape); ++column) names.emplace_back(PQfname(&shape, column));
  return distinct_member_names(names);
}

std::vector<std::string> distinct_member_names(const std::vector<std::string>& column_names) {
  // All original names are set aside up front, so a generated name can't take one that comes
  // later: a, a, a (2) becomes a, a (3), a (2).
  const std::set<std::string> taken(column_names.begin(), column_names.end());
  std::set<std::string> used;
  std::vector<std::string> names;
  for (std::string name : column_names) {
    if (used.count(name) != 0) {
      const std::string base = name;
      int n = 2;
      do {
        name = base + " (" + std::to_string(n++) + ")";
      } while (used.count(name) != 0 || taken.count(name) != 0);
    }
    used.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<ColumnMeta> query_column_meta(const PGresult& result, const TypeNames& names) {
  std::vector<ColumnMeta> columns;
  const int count = PQnfields(&result);
  for (int column = 0; column < count; ++column) {
    const auto index = static_cast<std::size_t>(column);
    // A column without an entry in `names` gets an empty type name.
    columns.push_back({PQfname(&result, column), index < names.size() ? names[index] : std::string(), true});
  }
  return columns;
}

std::vector<ColumnMeta> table_column_meta(const std::vector<ColumnInfo>& columns) {
  std::vector<ColumnMeta> out;
  out.reserve(columns.size());
  for (const auto& column : columns) out.push_back({column.name, column.data_type, column.is_nullable});
  return out;
}

}  // namespace vantora
