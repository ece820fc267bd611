/*
 * Answers requests about a server's sessions, settings, space use and lock waits, and sends
 * signals to its backends. Arguments are decoded first, so a bad one is rejected before a session
 * is awaited; the query then runs on a metadata session and its answer is returned as text. The
 * lock wait starts differently: the caller gives only an execution id, and the server and backend
 * process id come from the table of executions in the shared state.
 */
#include "commands/activity_commands.h"

#include <cstdint>
#include <limits>

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "queries/server_activity.h"

namespace vantora {

asio::awaitable<std::string> db_server_activity(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_server_activity", args);
  const auto server_id = arguments.string("serverId");
  // Optional: list the tool's own sessions too (flagged "own").
  const bool include_own = arguments.optional_bool("includeOwn").value_or(false);
  // Cluster-wide: the tool's own sessions of every open database are told apart.
  auto cluster = co_await get_cluster(state, server_id);
  auto own = co_await cluster->backend_pids();
  auto server = co_await cluster->database(std::nullopt);
  auto session = co_await server->metadata();
  co_return co_await server_activity(session, std::move(own), include_own);
}

asio::awaitable<std::string> db_server_settings(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_server_settings", args).string("serverId");
  auto session = co_await metadata_session(state, server_id);
  co_return co_await server_settings(session);
}

asio::awaitable<std::string> db_space_usage(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_space_usage", args);
  const auto server_id = arguments.string("serverId");
  // The databases of the server, and the tables and indexes of the one named (the default).
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  co_return co_await space_usage(session);
}

asio::awaitable<std::string> db_signal_backend(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_signal_backend", args);
  const auto server_id = arguments.string("serverId");
  const auto pid = arguments.int64("pid");
  const auto signal = parse_backend_signal(arguments.string("signal")).value_or_throw<CommandError>();
  // The id arrives as 64 bits but is passed on as an int, so the range is checked before the cast:
  // 4294967297 would otherwise narrow to 1 and name another process. Zero and negative ids are
  // refused too, and 2147483647 is the largest accepted.
  if (pid <= 0 || pid > std::numeric_limits<std::int32_t>::max()) {
    throw CommandError("invalid args `pid` for command `db_signal_backend`: not a process id", FailureCode::InvalidArgs);
  }
  auto session = co_await metadata_session(state, server_id);
  auto response = co_await signal_backend(session, static_cast<int>(pid), signal);
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_lock_wait(DbState& state, const nlohmann::json& args) {
  const auto execution_id = Arguments("db_lock_wait", args).string("executionId");
  std::shared_ptr<ExecutionSite> site;
  {
    // The lock covers the lookup alone and is released before the session and the query are
    // awaited. Copying the shared pointer keeps the site alive afterwards, even if its execution
    // leaves the table meanwhile.
    auto guard = co_await state.executions.mutex.lock();
    const auto& executions = state.executions.value;
    if (auto found = executions.find(execution_id); found != executions.end()) site = found->second.site;
  }
  // Not running, or not on a session yet: nothing to wait for.
  if (!site || site->backend_pid == 0) co_return to_json_text(LockWaitResponse{});
  auto session = co_await metadata_session(state, site->server_id);
  auto response = co_await lock_wait(session, site->backend_pid);
  co_return to_json_text(response);
}

}  // namespace vantora
