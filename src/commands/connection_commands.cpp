#include "commands/connection_commands.h"

#include <chrono>

#include "commands/arguments.h"
#include "types/request_decoding.h"

namespace vantora {

asio::awaitable<std::string> db_test_connection(DbState& state, const nlohmann::json& args) {
  const auto request = Arguments("db_test_connection", args).record("request", decode_connect_request);
  // A private registry that shares only the manager's threads (set once at start, never
  // changed), so a trial takes none of the shared locks.
  ConnectionManager trial = state.connection_manager.value.with_empty_registry();

  const auto started = std::chrono::steady_clock::now();
  std::optional<std::string> connection_id;
  std::optional<std::string> failure;
  try {
    connection_id = co_await trial.connect(request);
  } catch (const ConnectionError& error) {
    failure = error.text();
  }
  // Connecting, authenticating and the version query; closing is not counted.
  const auto latency_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  if (connection_id) co_await trial.disconnect(*connection_id);

  TestConnectionResponse response{!failure, latency_ms, failure};
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_connect(DbState& state, const nlohmann::json& args) {
  const auto request = Arguments("db_connect", args).record("request", decode_connect_request);
  if (!request.server_id) throw CommandError("server_id is required for connection");

  // Held for the whole attempt, including a slow or unreachable host.
  auto manager_guard = co_await state.connection_manager.mutex.lock();
  auto& manager = state.connection_manager.value;
  std::string connection_id;
  try {
    connection_id = co_await manager.connect(request);
  } catch (const ConnectionError& error) {
    ConnectResponse failed{false, "", "", error.text()};
    co_return to_json_text(failed);
  }
  const auto version = co_await manager.lookup_server_version(connection_id);

  std::optional<std::string> superseded;
  {
    auto map_guard = co_await state.server_connections.mutex.lock();
    auto& map = state.server_connections.value;
    if (auto found = map.find(*request.server_id); found != map.end()) superseded = found->second;
    map[*request.server_id] = connection_id;
  }
  // No command can reach the server's earlier connection any more: close it.
  if (superseded && *superseded != connection_id) {
    try {
      co_await manager.disconnect(*superseded);
    } catch (const ConnectionError&) {
      // already gone
    }
  }

  ConnectResponse connected{true, connection_id, version.value_or(""), std::nullopt};
  co_return to_json_text(connected);
}

asio::awaitable<std::string> db_disconnect(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_disconnect", args).string("serverId");

  std::optional<std::string> connection_id;
  {
    auto map_guard = co_await state.server_connections.mutex.lock();
    const auto& map = state.server_connections.value;
    if (auto found = map.find(server_id); found != map.end()) connection_id = found->second;
  }
  if (!connection_id) co_return to_json_text(DisconnectResponse{false});
  {
    auto map_guard = co_await state.server_connections.mutex.lock();
    state.server_connections.value.erase(server_id);
  }
  {
    // Rejects with "Connection not found: <id>" when the registry lost it; the mapping is gone
    // either way.
    auto manager_guard = co_await state.connection_manager.mutex.lock();
    co_await state.connection_manager.value.disconnect(*connection_id);
  }
  co_return to_json_text(DisconnectResponse{true});
}

}  // namespace vantora
