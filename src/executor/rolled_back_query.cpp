#include "executor/rolled_back_query.h"

#include <utility>
#include <vector>

#include "executor/execute_query.h"

namespace vantora {
namespace {

// An implicit transaction starts with its statement; one the session opened earlier started
// before it. Fails in a transaction that has already failed.
constexpr const char* kInTransactionBlock =
    "SELECT 1 WHERE pg_catalog.transaction_timestamp() OPERATOR(pg_catalog.<>) pg_catalog.statement_timestamp()";
constexpr const char* kSavepoint = "vantora_rolled_back";

struct Bracket {
  std::string open;
  std::vector<std::string> close;
};

asio::awaitable<Bracket> bracket_for(ConnectionManager& manager, const std::string& connection_id) {
  std::string probe_sql = kInTransactionBlock;
  auto probe = co_await manager.query(connection_id, std::move(probe_sql));
  Bracket bracket;
  if (PQntuples(probe.get()) == 0) {
    bracket.open = "BEGIN";
    bracket.close = {"ROLLBACK"};
  } else {
    // The session's own transaction stays open; only this run's part of it is undone.
    const std::string name = kSavepoint;
    bracket.open = "SAVEPOINT " + name;
    bracket.close = {"ROLLBACK TO SAVEPOINT " + name, "RELEASE SAVEPOINT " + name};
  }
  co_return bracket;
}

ExecuteQueryResponse failed(const std::string& error) {
  ExecuteQueryResponse response;
  response.status = "error";
  response.error = error;
  return response;
}

}  // namespace

asio::awaitable<ExecuteQueryResponse> execute_rolled_back(ConnectionManager& manager, std::string connection_id,
                                                          std::string sql, std::int64_t limit,
                                                          std::shared_ptr<CancellationToken> token) {
  if (token->cancelled()) {
    // Nothing is sent for a run cancelled while it waited.
    co_return co_await execute_query_with_cancel(manager, std::move(connection_id), std::move(sql), limit,
                                                 std::move(token));
  }
  // 1. Open the transaction or savepoint.
  Bracket bracket;
  try {
    bracket = co_await bracket_for(manager, connection_id);
    co_await manager.query(connection_id, std::move(bracket.open));
  } catch (const ConnectionError& error) {
    co_return failed(error.text());
  }
  // 2. The statement, cancellable as any run.
  auto response = co_await execute_query_with_cancel(manager, connection_id, std::move(sql), limit, token);
  // 3. Undo it, after the server has let a cancelled statement go.
  try {
    for (auto& statement : bracket.close) co_await manager.query(connection_id, std::move(statement));
  } catch (const ConnectionError& error) {
    const auto elapsed = response.execution_time_ms;
    response = failed(error.text());
    response.execution_time_ms = elapsed;
  }
  co_return response;
}

}  // namespace vantora
