#include "queries/table_data.h"

#include <algorithm>
#include <cctype>

#include "executor/row_conversion.h"
#include "queries/catalog.h"
#include "queries/identifier.h"
#include "queries/result_reader.h"
#include "queries/page_order.h"
#include "queries/statement.h"
#include "queries/table_filter.h"
#include "queries/table_shape.h"

namespace vantora {
namespace {

std::string upper_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// limit + offset < total, also for a page so large that the sum does not fit.
bool rows_follow(std::int64_t limit, std::int64_t offset, std::int64_t total) {
  std::int64_t end = 0;
  if (__builtin_add_overflow(limit, offset, &end)) return limit < 0;  // past either end
  return end < total;
}

}  // namespace

Outcome<std::string> order_clause(const std::optional<std::string>& order_by,
                                  const std::optional<std::string>& order_dir) {
  if (!order_by) return std::string();
  auto column = quote_identifier(*order_by);
  if (!column) return column;
  std::string clause = "ORDER BY " + column.value();
  if (!order_dir) return clause;
  const std::string direction = upper_ascii(*order_dir);
  if (direction != "ASC" && direction != "DESC") {
    return Outcome<std::string>::failure("Invalid sort direction");
  }
  return clause + " " + direction;
}

namespace {

constexpr std::int64_t kExactCountLimit = 100000;

// Sort column first (when given), then the key, else the physical row position: a total order
// wherever the relation has one.
// Columns are qualified with the table: the cursor columns of the select list carry the same
// names, and a bare name in ORDER BY would be ambiguous between them.
PageOrder page_order(const GetTableDataRequest& request, const std::string& table,
                     const std::string& sort_column, const std::vector<ColumnInfo>& columns,
                     const TableShape& shape, bool small) {
  PageOrder order;
  order.descending = request.order_dir && upper_ascii(*request.order_dir) == "DESC";
  if (!sort_column.empty()) {
    bool nullable = true;
    for (const auto& column : columns) {
      if (column.name == *request.order_by) nullable = column.is_nullable;
    }
    order.columns.push_back({table + "." + sort_column, nullable});
  }
  if (!shape.key_columns.empty()) {
    for (const auto& key : shape.key_columns) {
      order.columns.push_back({table + "." + quote_unchecked(key), false});
    }
  } else if (!small) {
    // Sorting a large keyless table by row position costs a full scan per page: it is read
    // in storage order instead, which holds while the table does not change.
  } else if (shape.kind == 'p') {
    order.columns.push_back({table + ".tableoid", false});
    order.columns.push_back({table + ".ctid", false});
  } else if (shape.has_row_ids()) {
    order.columns.push_back({table + ".ctid", false});
  }
  return order;
}

std::string where_text(const std::vector<std::string>& conditions) {
  std::string text;
  for (const auto& condition : conditions) {
    if (condition.empty()) continue;
    text += text.empty() ? " WHERE " : " AND ";
    text += condition;
  }
  return text;
}

// The planner's row estimate for `from_where`, from EXPLAIN: partitions summed, never-analysed
// tables estimated from their size.
asio::awaitable<std::int64_t> estimate_rows(ConnectionManager& manager, std::string connection_id,
                                            std::string from_where, QueryParams params) {
  std::string sql = "EXPLAIN (FORMAT JSON) SELECT 1 FROM " + from_where;
  auto plan = co_await fetch_result(manager, std::move(connection_id), std::move(sql), std::move(params));
  const ResultReader reader(plan.get());
  if (reader.row_count() == 0) co_return 0;
  const auto parsed = nlohmann::json::parse(reader.text(0, 0), nullptr, false);
  if (!parsed.is_array() || parsed.empty()) co_return 0;
  const auto& rows = parsed[0]["Plan"]["Plan Rows"];
  co_return rows.is_number() ? static_cast<std::int64_t>(rows.get<double>()) : 0;
}

asio::awaitable<std::int64_t> count_rows(ConnectionManager& manager, std::string connection_id,
                                         std::string from_where, QueryParams params) {
  std::string sql = "SELECT pg_catalog.count(*) FROM " + from_where;
  auto count = co_await fetch_result(manager, std::move(connection_id), std::move(sql), std::move(params));
  const ResultReader reader(count.get());
  co_return reader.row_count() > 0 ? reader.integer(0, 0) : 0;
}

PageCursor cursor_of(const ResultReader& reader, int row, int first_column, int count) {
  PageCursor cursor;
  for (int column = first_column; column < first_column + count; ++column) {
    cursor.push_back(reader.optional_text(row, column));
  }
  return cursor;
}

}  // namespace

asio::awaitable<Outcome<GetTableDataResponse>> get_table_data(ConnectionManager& manager,
                                                              std::string connection_id,
                                                              GetTableDataRequest request) {
  using Result = Outcome<GetTableDataResponse>;

  auto columns =
      co_await get_table_columns(manager, connection_id, request.schema_name, request.table_name);
  if (!columns) co_return Result::failure(columns.error());
  GetTableDataResponse response;
  response.columns = table_column_meta(columns.value().columns);

  auto table = quote_qualified_identifier(request.schema_name, request.table_name);
  if (!table) co_return Result::failure(table.error());
  auto order = order_clause(request.order_by, request.order_dir);
  if (!order) co_return Result::failure(order.error());
  std::string sort_column;
  if (request.order_by) sort_column = quote_unchecked(*request.order_by);

  QueryParams params;
  auto filters = filter_conditions(request.filters, params);
  if (!filters) co_return Result::failure(filters.error());
  const QueryParams filter_params = params;
  const std::string filtered_table = table.value() + where_text({filters.value()});

  const TableShape shape = co_await get_table_shape(manager, connection_id, table.value());
  response.key_columns = shape.key_columns;
  response.read_only_columns = shape.read_only_columns;
  if (auto reason = read_only_reason(shape); !reason.empty()) response.read_only_reason = reason;

  // The planner's estimate decides whether an exact count (and a position order) is cheap.
  std::int64_t estimate = 0;
  if (!request.exact_count || shape.key_columns.empty()) {
    estimate = co_await estimate_rows(manager, connection_id, filtered_table, filter_params);
  }
  const bool small = estimate <= kExactCountLimit;
  const PageOrder page =
      page_order(request, table.value(), sort_column, columns.value().columns, shape, small);
  const bool keyset = !shape.key_columns.empty();
  response.paging = keyset ? "keyset" : "offset";
  const bool backward = keyset && (request.before || request.from_end);
  const bool from_cursor = keyset && (request.after || request.before || request.from_end);

  std::string cursor_test;
  if (keyset && (request.after || request.before)) {
    const bool after = request.after.has_value();
    auto test = cursor_condition(page, after ? *request.after : *request.before, after, params);
    if (!test) co_return Result::failure(test.error());
    cursor_test = test.value();
  }

  // One row more than the page tells whether more rows follow (or precede, backwards).
  std::int64_t fetch = request.limit;
  const bool probe = request.limit >= 0 && !__builtin_add_overflow(request.limit, 1, &fetch);
  if (!probe) fetch = request.limit;
  const std::int64_t offset = from_cursor ? 0 : request.offset;
  const int cursor_columns = keyset ? static_cast<int>(page.columns.size()) : 0;

  std::string page_sql = "SELECT *";
  if (keyset) page_sql += ", " + cursor_select_list(page);
  page_sql += " FROM " + table.value() + where_text({filters.value(), cursor_test}) + " " +
              order_by_text(page, backward) + " LIMIT " + bind_parameter(params, std::to_string(fetch)) +
              " OFFSET " + bind_parameter(params, std::to_string(offset));
  auto result =
      co_await fetch_result(manager, connection_id, std::move(page_sql), std::move(params));
  auto type_names = co_await manager.type_names(connection_id, *result);

  const ResultReader reader(result.get());
  const int fields = PQnfields(result.get());
  const int received = reader.row_count();
  const int shown = probe && request.limit < received ? static_cast<int>(request.limit) : received;
  const bool extra = received > shown;
  const RowObjectWriter writer(*result, type_names, fields - cursor_columns);
  std::string rows = "[";
  for (int i = 0; i < shown; ++i) {
    if (i != 0) rows.push_back(',');
    writer.append_row(rows, *result, backward ? shown - 1 - i : i);
  }
  rows.push_back(']');
  response.rows_json = std::move(rows);
  if (keyset && shown > 0) {
    const int first = backward ? shown - 1 : 0;
    const int last = backward ? 0 : shown - 1;
    response.first_cursor = cursor_of(reader, first, fields - cursor_columns, cursor_columns);
    response.last_cursor = cursor_of(reader, last, fields - cursor_columns, cursor_columns);
  }

  // An exact count only where it is cheap, or when asked for.
  if (!request.exact_count && !small) {
    response.total_count = estimate;
    response.count_is_estimate = true;
  } else {
    response.total_count = co_await count_rows(manager, connection_id, filtered_table, filter_params);
  }

  if (backward) {
    response.has_previous = extra;
    response.has_more = request.before.has_value();
  } else {
    response.has_previous = request.after.has_value() || offset > 0;
    response.has_more = probe ? extra : rows_follow(request.limit, offset, response.total_count);
  }
  co_return response;
}

}  // namespace vantora
