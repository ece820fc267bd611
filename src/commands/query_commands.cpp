#include "commands/query_commands.h"

#include <atomic>
#include <exception>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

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
  bool stream = false;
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
                                                 std::shared_ptr<CancellationToken> token, ExecutionSite& site,
                                                 SpillRequest& spill) {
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
                                                   run.budget, &spill);
  }
  if (auto state = co_await session->transaction_state()) {
    response.transaction_status = std::string(transaction_state_name(*state));
  }
  co_return response;
}

// The run's answer, given once: by a statement that goes on streaming, or by the run's end.
class RunAnswer {
 public:
  explicit RunAnswer(const asio::any_io_executor& executor) : channel_(executor, 1) {}

  void give(std::string text) {
    if (!given_.exchange(true)) channel_.try_send(asio::error_code{}, std::move(text), nullptr);
  }
  void fail(std::exception_ptr failure) {
    if (!given_.exchange(true)) channel_.try_send(asio::error_code{}, std::string(), std::move(failure));
  }
  asio::awaitable<std::string> wait() {
    auto [error, text, failure] = co_await channel_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (failure) std::rethrow_exception(failure);
    co_return std::move(text);
  }

 private:
  std::atomic<bool> given_{false};
  asio::experimental::concurrent_channel<void(asio::error_code, std::string, std::exception_ptr)> channel_;
};

void set_execution_ids(ExecuteQueryResponse& response, const std::string& execution_id) {
  response.execution_id = execution_id;
  if (response.result) response.result->execution_id = execution_id;
  for (auto& statement : response.statements) {
    if (statement.result) statement.result->execution_id = execution_id;
  }
}

// The whole run, which may outlive the command's answer while its last result streams. The
// execution stays registered until the run ends, so db_cancel_query stops the stream too.
asio::awaitable<void> run_to_end(DbState& state, std::shared_ptr<ServerSessions> server, std::string execution_id,
                                 std::string tab_id, TabRun run, std::shared_ptr<CancellationToken> token,
                                 std::shared_ptr<ExecutionSite> site, std::shared_ptr<RunAnswer> answer) {
  SpillRequest spill;
  spill.streams = run.stream ? &state.results : nullptr;
  spill.owner = StreamOwner{site->server_id, tab_id};
  spill.early_reply = [answer, execution_id](ExecuteQueryResponse early) {
    set_execution_ids(early, execution_id);
    answer->give(to_json_text(std::move(early)));
  };
  ExecuteQueryResponse response;
  std::exception_ptr failure;
  try {
    response = co_await run_in_tab(*server, std::move(tab_id), std::move(run), std::move(token), *site, spill);
  } catch (...) {
    failure = std::current_exception();
  }
  // Removed on every path.
  co_await unregister_execution(state, execution_id);
  if (failure) {
    answer->fail(failure);
    co_return;
  }
  if (response.result && response.result->stream && response.transaction_status) {
    if (auto stream = state.results.find(response.result->stream->handle)) {
      stream->set_transaction_status(*response.transaction_status);
    }
  }
  set_execution_ids(response, execution_id);
  answer->give(to_json_text(std::move(response)));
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
  // Optional: a result set past the limit or the budget is spilled whole and read in windows
  // (db_result_rows); the answer comes with the last statement's first rows. Without it, rows
  // past the page are only counted and the answer waits for the run's end.
  run.stream = arguments.optional_bool("stream").value_or(false);
  // Optional: no value is cut short (a plan's JSON is one value); the rows' budget still holds.
  if (arguments.optional_bool("wholeValues").value_or(false)) run.budget.max_value_bytes = run.budget.max_rows_bytes;

  // The server's sessions; nothing is registered when it is not connected.
  auto server = co_await get_server(state, server_id, arguments.optional_string("database"));

  // A new run in the tab stops what its last run still streams and frees its files; the tab's
  // session is then free for this one.
  state.results.close_owned(StreamOwner{server_id, tab_id});

  // Registered before the tab's session is held, so the run can be cancelled while it waits.
  auto token = std::make_shared<CancellationToken>(state.executor);
  auto site = std::make_shared<ExecutionSite>(server_id);
  co_await register_execution(state, execution_id, token, site);
  auto answer = std::make_shared<RunAnswer>(state.executor);
  auto whole_run = run_to_end(state, std::move(server), execution_id, std::move(tab_id), std::move(run),
                              std::move(token), std::move(site), answer);
  asio::co_spawn(state.executor, std::move(whole_run), [answer](std::exception_ptr failure) {
    if (failure) answer->fail(failure);
  });
  co_return co_await answer->wait();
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
  auto cluster = co_await get_cluster(state, server_id);
  state.results.close_owned(StreamOwner{server_id, tab_id});
  // A database that is not open has no tab sessions: nothing is opened to close one.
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
