/*
 * Counts a table's rows in two stages: the request is checked and turned into SQL, then run so
 * that a token can stop it. count_table_rows checks names and filters, loads the table's shape,
 * has count_statement build the text and its parameters, and maps the run's outcome to a status.
 * Refused requests come back as a failed Outcome, while errors met in the shape lookup or the
 * count itself travel inside a successful one.
 */
#include "queries/table_count.h"

#include <charconv>

#include "queries/identifier.h"
#include "queries/table_filter.h"
#include "queries/table_shape.h"

namespace vantora {
namespace {

// The count's one row, one column, in text format.
std::optional<std::int64_t> count_of(const QueryRun& run) {
  if (run.rows.empty()) return std::nullopt;
  const PGresult* row = run.rows.front().get();
  if (PQntuples(row) < 1 || PQnfields(row) < 1 || PQgetisnull(row, 0, 0)) return std::nullopt;
  const char* text = PQgetvalue(row, 0, 0);
  const char* end = text + PQgetlength(row, 0, 0);
  std::int64_t count = 0;
  // The whole text must be one number: "42" gives 42, while an empty text, trailing characters or
  // a value beyond 64 bits gives nullopt.
  auto [stop, error] = std::from_chars(text, end, count);
  if (error != std::errc() || stop != end) return std::nullopt;
  return count;
}

}  // namespace

Outcome<std::string> count_statement(const CountRowsRequest& request, const TableShape& shape, QueryParams& params) {
  auto table = quote_qualified_identifier(request.schema_name, request.table_name);
  if (!table) return table;
  // This fills `params` before the column names are checked, so after a refusal below the caller
  // should discard them.
  auto conditions = filter_conditions(request.filters, params);
  if (!conditions) return conditions;
  std::vector<std::string> columns;
  for (const auto& column : shape.columns) columns.push_back(column.name);
  if (auto refusal = unknown_filter_column(request.filters, columns); !refusal.empty()) {
    return Outcome<std::string>::failure(std::move(refusal));
  }
  std::string sql = "SELECT pg_catalog.count(*) FROM " + shape.from_text(table.value());
  if (!conditions.value().empty()) sql += " WHERE " + conditions.value();
  return sql;
}

asio::awaitable<Outcome<CountRowsResponse>> count_table_rows(Session& session,
                                                             const CountRowsRequest& request,
                                                             std::shared_ptr<CancellationToken> token) {
  using Result = Outcome<CountRowsResponse>;
  // The names and the filters' shape are judged before the catalog is asked about the table.
  auto table = quote_qualified_identifier(request.schema_name, request.table_name);
  if (!table) co_return Result::failure(table.error());
  // A throwaway list: count_statement builds the conditions again, and sharing one list would bind
  // one filter's value twice.
  QueryParams unused;
  if (auto conditions = filter_conditions(request.filters, unused); !conditions) {
    co_return Result::failure(conditions.error());
  }
  CountRowsResponse response;
  TableShape shape;
  try {
    shape = co_await get_table_shape(session, table.value());
  } catch (const ConnectionError& error) {
    response.status = "error";
    response.error = error.text();
    response.error_code = error.code();
    co_return response;
  }
  QueryParams params;
  auto sql = count_statement(request, shape, params);
  if (!sql) co_return Result::failure(sql.error());
  // Text because count_of parses digits; no row consumer, so the row itself is kept in run.rows.
  StatementOptions options{ResultFormat::Text, {}};
  auto run = co_await session.run_cancellable(std::move(sql).value(), 1,
                                              std::move(token), std::move(options), std::move(params));
  switch (run.outcome) {
    case QueryRun::Outcome::Cancelled:
      response.status = "cancelled";
      break;
    case QueryRun::Outcome::Failed:
      response.status = "error";
      response.error = std::move(run.error);
      response.error_code = run.error_code;
      break;
    case QueryRun::Outcome::Completed:
      response.count = count_of(run);
      // This tests whether a number is present, not its value: a count of 0 is "completed".
      response.status = response.count ? "completed" : "error";
      if (!response.count) {
        response.error = "The server answered the count without a number";
        response.error_code = FailureCode::Internal;
      }
      break;
  }
  co_return response;
}

}  // namespace vantora
