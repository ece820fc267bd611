#include "executor/execute_query.h"

#include <chrono>
#include <optional>

#include "values/result_rows.h"

namespace vantora {
namespace {

QueryResult completed_result(const QueryRun& run, RowCollector& rows, std::int64_t limit) {
  QueryResult result;
  result.total_row_count = run.total_rows;
  if (run.total_rows == 0 || !run.shape) {
    result.total_row_count = 0;
    return result;  // no row: no columns either, even when the statement described some
  }
  result.columns = query_column_meta(*run.shape, run.type_names);
  result.rows_json = rows.take_rows_json();
  result.cuts = rows.take_cuts();
  // Rows the budget left out are more rows, as are rows past the limit.
  result.has_more = run.total_rows > limit || result.cuts.rows_kept.has_value();
  return result;
}

}  // namespace

asio::awaitable<ExecuteQueryResponse> execute_query_with_cancel(Session& session, std::string sql,
                                                                std::int64_t limit,
                                                                std::shared_ptr<CancellationToken> token,
                                                                ReplyBudget budget) {
  const auto started = std::chrono::steady_clock::now();
  // Rows are converted as they arrive, in text format (every type prints as text), so memory
  // stays bounded by the limit and the reply budget whatever the result's size.
  RowCollector rows(limit < 0 ? std::nullopt : std::optional<std::int64_t>(limit), budget);
  StatementOptions options{ResultFormat::Text, [&rows](const PGresult& row) { rows.take(row); }};
  auto run = co_await session.run_cancellable(std::move(sql), 0, std::move(token),
                                              std::move(options));
  ExecuteQueryResponse response;
  response.execution_time_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(run.finished_at - started).count());
  switch (run.outcome) {
    case QueryRun::Outcome::Cancelled:
      response.status = "cancelled";
      response.error = "Query cancelled by user";
      break;
    case QueryRun::Outcome::Failed:
      response.status = "error";
      response.error = std::move(run.error);
      break;
    case QueryRun::Outcome::Completed:
      response.status = "completed";
      response.result = completed_result(run, rows, limit);
      break;
  }
  co_return response;
}

}  // namespace vantora
