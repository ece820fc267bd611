#include "commands/query_commands.h"

#include "commands/arguments.h"
#include "commands/executions.h"
#include "executor/execute_query.h"
#include "executor/rolled_back_query.h"

namespace vantora {

asio::awaitable<std::string> db_execute_query(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_execute_query", args);
  auto sql = arguments.string("sql");
  const auto limit = arguments.optional_int64("limit").value_or(kDefaultRowLimit);
  const auto server_id = arguments.string("serverId");
  const auto execution_id = execution_id_of("db_execute_query", arguments);
  // Optional: run inside a transaction that is rolled back before the answer.
  const bool roll_back = arguments.optional_bool("rollBack").value_or(false);
  // Optional: no value is cut short (a plan's JSON is one value); the rows' budget still holds.
  ReplyBudget budget;
  if (arguments.optional_bool("wholeValues").value_or(false)) budget.max_value_bytes = budget.max_rows_bytes;

  // 1. The server's connection; nothing is registered when there is none.
  auto connection_id = co_await get_connection_id(state, server_id);

  // 2-3. Registered before waiting for the global lock, so the run can be cancelled while it waits.
  auto token = std::make_shared<CancellationToken>(state.executor);
  co_await register_execution(state, execution_id, token);

  // 4-9. The statement under connection_manager, first of it and the token.
  ExecuteQueryResponse response;
  {
    auto manager_guard = co_await state.connection_manager.mutex.lock();
    std::exception_ptr failure;
    try {
      auto& manager = state.connection_manager.value;
      if (roll_back) {
        response = co_await execute_rolled_back(manager, std::move(connection_id), std::move(sql), limit,
                                                 std::move(token), budget);
      } else {
        response = co_await execute_query_with_cancel(manager, std::move(connection_id), std::move(sql), limit,
                                                      std::move(token), budget);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // 10. Removed before connection_manager is released, on every path.
    co_await unregister_execution(state, execution_id);
    if (failure) std::rethrow_exception(failure);
  }
  response.execution_id = execution_id;
  if (response.result) response.result->execution_id = execution_id;
  co_return to_json_text(std::move(response));
}

asio::awaitable<std::string> db_cancel_query(DbState& state, const nlohmann::json& args) {
  const auto execution_id = Arguments("db_cancel_query", args).string("executionId");
  // Only the executions table: never waits for a running statement.
  auto guard = co_await state.executions.mutex.lock();
  auto& executions = state.executions.value;
  auto found = executions.find(execution_id);
  if (found == executions.end()) {
    co_return to_json_text(CancelQueryResponse{false, "No query with this ID running"});
  }
  found->second.token->cancel();  // the entry stays until the run removes it
  co_return to_json_text(CancelQueryResponse{true, "Query cancelled"});
}

}  // namespace vantora
