#include "commands/query_commands.h"

#include <optional>

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "commands/executions.h"
#include "executor/execute_query.h"
#include "executor/execute_script.h"
#include "executor/rolled_back_query.h"

namespace vantora {
namespace {

// The query tab whose session runs the statement. Callers without tabs (scripts, the headless
// bridge) share one unnamed session.
std::string session_id_of(std::string_view command, const Arguments& arguments) {
  auto given = arguments.optional_string("sessionId").value_or("");
  if (given.size() > 200) {
    throw CommandError("invalid args `sessionId` for command `" + std::string(command) +
                       "`: longer than 200 characters", FailureCode::InvalidArgs);
  }
  return given;
}

struct TabRun {
  std::string sql;
  std::int64_t limit = 0;
  bool roll_back = false;
  ReplyBudget budget;
};

ExecuteQueryResponse failed_run(const ConnectionError& error) {
  ExecuteQueryResponse response;
  response.status = "error";
  response.error = error.text();
  response.error_code = error.code();
  return response;
}

// The run on the tab's own session, with where the session's transaction stands afterwards.
asio::awaitable<ExecuteQueryResponse> run_in_tab(ServerSessions& server, std::string tab_id, TabRun run,
                                                 std::shared_ptr<CancellationToken> token, ExecutionSite& site) {
  std::optional<Session> session;
  std::optional<ConnectionError> unopened;
  try {
    session.emplace(co_await server.tab(std::move(tab_id)));
  } catch (const ConnectionError& error) {
    unopened = error;  // the server refused the tab's session: the run's own failure
  }
  if (unopened) co_return failed_run(*unopened);
  co_await note_backend(*session, site);

  ExecuteQueryResponse response;
  if (run.roll_back) {
    response = co_await execute_rolled_back(*session, std::move(run.sql), run.limit, std::move(token), run.budget);
  } else {
    // Several statements run one by one, each ending as in psql; the rolled-back run stays one
    // statement.
    response = co_await execute_script_with_cancel(*session, std::move(run.sql), run.limit, std::move(token),
                                                   run.budget);
  }
  if (auto state = co_await session->transaction_state()) {
    response.transaction_status = std::string(transaction_state_name(*state));
  }
  co_return response;
}

}  // namespace

asio::awaitable<std::string> db_execute_query(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_execute_query", args);
  TabRun run;
  run.sql = arguments.string("sql");
  run.limit = arguments.optional_int64("limit").value_or(kDefaultRowLimit);
  const auto server_id = arguments.string("serverId");
  const auto execution_id = execution_id_of("db_execute_query", arguments);
  auto tab_id = session_id_of("db_execute_query", arguments);
  // Optional: run inside a transaction (or savepoint) that is rolled back before the answer.
  run.roll_back = arguments.optional_bool("rollBack").value_or(false);
  // Optional: no value is cut short (a plan's JSON is one value); the rows' budget still holds.
  if (arguments.optional_bool("wholeValues").value_or(false)) run.budget.max_value_bytes = run.budget.max_rows_bytes;

  // The server's sessions; nothing is registered when it is not connected.
  auto server = co_await get_server(state, server_id, arguments.optional_string("database"));

  // Registered before the tab's session is held, so the run can be cancelled while it waits.
  auto token = std::make_shared<CancellationToken>(state.executor);
  auto site = std::make_shared<ExecutionSite>(server_id);
  co_await register_execution(state, execution_id, token, site);
  ExecuteQueryResponse response;
  std::exception_ptr failure;
  try {
    response = co_await run_in_tab(*server, std::move(tab_id), std::move(run), std::move(token), *site);
  } catch (...) {
    failure = std::current_exception();
  }
  // Removed on every path.
  co_await unregister_execution(state, execution_id);
  if (failure) std::rethrow_exception(failure);

  response.execution_id = execution_id;
  if (response.result) response.result->execution_id = execution_id;
  for (auto& statement : response.statements) {
    if (statement.result) statement.result->execution_id = execution_id;
  }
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

asio::awaitable<std::string> db_close_session(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_close_session", args);
  const auto server_id = arguments.string("serverId");
  auto tab_id = session_id_of("db_close_session", arguments);
  // A database that is not open has no tab sessions: nothing is opened to close one.
  auto cluster = co_await get_cluster(state, server_id);
  auto server = cluster->if_open(arguments.optional_string("database"));
  if (!server) co_return to_json_text(CloseSessionResponse{false, false});
  const auto closed = co_await server->close_tab(std::move(tab_id));
  co_return to_json_text(CloseSessionResponse{closed.closed, closed.rolled_back});
}

asio::awaitable<std::string> db_session_status(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_session_status", args);
  const auto server_id = arguments.string("serverId");
  auto tab_id = session_id_of("db_session_status", arguments);
  auto cluster = co_await get_cluster(state, server_id);
  auto server = cluster->if_open(arguments.optional_string("database"));
  std::optional<TransactionState> status;
  if (server) status = co_await server->tab_state(std::move(tab_id));
  SessionStatusResponse response{status ? std::string(transaction_state_name(*status)) : "none"};
  co_return to_json_text(response);
}

}  // namespace vantora
