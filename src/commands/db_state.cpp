/*
 * Turns a server id into what a command works with, in steps that build on each other: the cluster
 * from the shared table, one database's sessions from the cluster, the metadata session from
 * those. The table's lock ends with get_cluster, so the later steps wait without holding it.
 */
#include "commands/db_state.h"

#include "commands/command_error.h"

namespace vantora {

DbState::DbState(asio::any_io_executor executor_)
    : executor(executor_), connections(executor_), connection_tests(executor_) {}

asio::awaitable<std::shared_ptr<ServerCluster>> get_cluster(DbState& state, const std::string& server_id) {
  auto guard = co_await state.servers.mutex.lock();
  const auto& map = state.servers.value;
  // The returned pointer shares ownership, so the cluster outlives a db_disconnect that erases its
  // entry meanwhile.
  if (auto found = map.find(server_id); found != map.end()) co_return found->second;
  throw CommandError("No connection found for server '" + server_id + "'", FailureCode::NotConnected);
}

asio::awaitable<std::shared_ptr<ServerSessions>> get_server(DbState& state, const std::string& server_id,
                                                            std::optional<std::string> database) {
  auto cluster = co_await get_cluster(state, server_id);
  co_return co_await cluster->database(std::move(database));
}

asio::awaitable<Session> metadata_session(DbState& state, const std::string& server_id,
                                          std::optional<std::string> database) {
  auto server = co_await get_server(state, server_id, std::move(database));
  co_return co_await server->metadata();
}

}  // namespace vantora
