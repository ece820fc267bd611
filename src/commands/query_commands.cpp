#include "commands/query_commands.h"

#include "commands/arguments.h"

namespace vantora {

asio::awaitable<std::string> db_execute_query(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_execute_query", args);
  const auto sql = arguments.string("sql");
  const auto limit = arguments.optional_int64("limit");
  const auto server_id = arguments.string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  // TODO(db-core): cancellable execution under the connection_manager lock.
  (void)sql;
  (void)limit;
  (void)connection_id;
  throw CommandError("db_execute_query is not implemented yet");
}

asio::awaitable<std::string> db_cancel_query(DbState& state, const nlohmann::json& args) {
  const auto execution_id = Arguments("db_cancel_query", args).string("executionId");
  auto guard = co_await state.executions.mutex.lock();
  auto& executions = state.executions.value;
  auto found = executions.find(execution_id);
  if (found == executions.end()) {
    co_return to_json_text(CancelQueryResponse{false, "No query with this ID running"});
  }
  found->second.token->cancel();
  co_return to_json_text(CancelQueryResponse{true, "Query cancelled"});
}

}  // namespace vantora
