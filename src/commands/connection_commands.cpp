#include "commands/connection_commands.h"

#include <chrono>

#include "commands/arguments.h"
#include "types/request_decoding.h"

namespace vantora {

asio::awaitable<std::string> db_test_connection(DbState& state, const nlohmann::json& args) {
  const auto request = Arguments("db_test_connection", args).record("request", decode_connect_request);
  const auto started = std::chrono::steady_clock::now();
  auto elapsed_ms = [&started] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
  };
  // A private registry: a trial never takes the shared connection_manager lock.
  ConnectionManager trial(state.executor);
  std::optional<std::string> failure;
  try {
    const auto connection_id = co_await trial.connect(request);
    co_await trial.disconnect(connection_id);
  } catch (const ConnectionError& error) {
    failure = error.text();
  }
  TestConnectionResponse response{!failure, elapsed_ms(), failure};
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_connect(DbState& state, const nlohmann::json& args) {
  const auto request = Arguments("db_connect", args).record("request", decode_connect_request);
  if (!request.server_id) throw CommandError("server_id is required for connection");

  auto manager_guard = co_await state.connection_manager.mutex.lock();
  auto& manager = state.connection_manager.value;
  ConnectResponse response;
  try {
    const auto connection_id = co_await manager.connect(request);
    const auto version = co_await manager.lookup_server_version(connection_id);
    auto map_guard = co_await state.server_connections.mutex.lock();
    state.server_connections.value[*request.server_id] = connection_id;
    response = ConnectResponse{true, connection_id, version.value_or(""), std::nullopt};
  } catch (const ConnectionError& error) {
    response = ConnectResponse{false, "", "", error.text()};
  }
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_disconnect(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_disconnect", args).string("serverId");

  auto manager_guard = co_await state.connection_manager.mutex.lock();
  std::optional<std::string> connection_id;
  {
    auto map_guard = co_await state.server_connections.mutex.lock();
    auto& map = state.server_connections.value;
    if (auto found = map.find(server_id); found != map.end()) {
      connection_id = found->second;
      map.erase(found);
    }
  }
  if (!connection_id) co_return to_json_text(DisconnectResponse{false});
  co_await state.connection_manager.value.disconnect(*connection_id);
  co_return to_json_text(DisconnectResponse{true});
}

}  // namespace vantora
