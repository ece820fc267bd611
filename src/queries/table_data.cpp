#include "queries/table_data.h"

#include <algorithm>
#include <cctype>

#include "executor/row_conversion.h"
#include "queries/catalog.h"
#include "queries/identifier.h"
#include "queries/result_reader.h"
#include "queries/statement.h"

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

  // Without an order clause the text holds two blanks before LIMIT.
  std::string page_sql =
      "SELECT * FROM " + table.value() + " " + order.value() + " LIMIT $1 OFFSET $2";
  QueryParams page_params{std::to_string(request.limit), std::to_string(request.offset)};
  auto page =
      co_await fetch_result(manager, connection_id, std::move(page_sql), std::move(page_params));
  auto type_names = co_await manager.type_names(connection_id, *page);
  response.rows_json = rows_to_json(*page, type_names);

  std::string count_sql = "SELECT pg_catalog.count(*) FROM " + table.value();
  QueryParams no_params;
  auto count =
      co_await fetch_result(manager, connection_id, std::move(count_sql), std::move(no_params));
  const ResultReader count_reader(count.get());
  response.total_count = count_reader.row_count() > 0 ? count_reader.integer(0, 0) : 0;

  response.has_more = rows_follow(request.limit, request.offset, response.total_count);
  co_return response;
}

}  // namespace vantora
