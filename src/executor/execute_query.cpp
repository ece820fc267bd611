#include "executor/execute_query.h"

#include <chrono>

#include "executor/row_conversion.h"

namespace vantora {
namespace {

QueryResult completed_result(const QueryRun& run, std::int64_t limit) {
  QueryResult result;
  result.total_row_count = run.total_rows;
  if (run.total_rows == 0 || !run.shape) {
    result.total_row_count = 0;
    return result;  // no row: no columns either, even when the statement described some
  }
  result.columns = query_column_meta(*run.shape, run.type_names);
  const RowObjectWriter writer(*run.shape, run.type_names);
  std::string rows = "[";
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    if (i != 0) rows.push_back(',');
    writer.append_row(rows, *run.rows[i], 0);
  }
  rows.push_back(']');
  result.rows_json = std::move(rows);
  result.has_more = run.total_rows > limit;
  return result;
}

}  // namespace

asio::awaitable<ExecuteQueryResponse> execute_query_with_cancel(ConnectionManager& manager,
                                                                std::string connection_id, std::string sql,
                                                                std::int64_t limit,
                                                                std::shared_ptr<CancellationToken> token) {
  const auto started = std::chrono::steady_clock::now();
  auto run = co_await manager.run_cancellable(std::move(connection_id), std::move(sql), limit, std::move(token));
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
      response.result = completed_result(run, limit);
      break;
  }
  co_return response;
}

}  // namespace vantora
