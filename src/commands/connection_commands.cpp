#include "commands/connection_commands.h"

#include <chrono>
#include <memory>
#include <utility>

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "types/request_decoding.h"

namespace vantora {

asio::awaitable<std::string> db_test_connection(DbState& state, const nlohmann::json& args) {
  const auto request = Arguments("db_test_connection", args).record("request", decode_connect_request);
  // Its turn first (in order of arrival): the connect deadline and the latency start once it
  // runs, so a test that waited is not failed for the wait.
  auto slot = co_await state.connection_test_slots.acquire();
  // A private registry that shares only the tests' threads (set once at start, never changed),
  // so a trial takes none of the shared locks and none of the other commands' threads.
  ConnectionManager trial = state.connection_tests.with_empty_registry();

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
  auto request = Arguments("db_connect", args).record("request", decode_connect_request);
  if (!request.server_id) throw CommandError("server_id is required for connection");
  const std::string server_id = *request.server_id;

  // Nothing is held while the server is reached: a slow or silent host delays only this call.
  std::shared_ptr<ServerSessions> server;
  try {
    server = co_await ServerSessions::open(state.connections, std::move(request));
  } catch (const ConnectionError& error) {
    ConnectResponse failed{false, "", "", error.text()};
    co_return to_json_text(failed);
  }

  std::shared_ptr<ServerSessions> superseded;
  {
    auto map_guard = co_await state.servers.mutex.lock();
    auto& slot = state.servers.value[server_id];
    superseded = std::exchange(slot, server);
  }
  // No command can reach the server's earlier sessions any more: close them.
  if (superseded) co_await superseded->close_all();

  ConnectResponse connected{true, server->metadata_id(), server->server_version(), std::nullopt};
  co_return to_json_text(connected);
}

asio::awaitable<std::string> db_disconnect(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_disconnect", args).string("serverId");

  std::shared_ptr<ServerSessions> server;
  {
    auto map_guard = co_await state.servers.mutex.lock();
    auto& map = state.servers.value;
    if (auto found = map.find(server_id); found != map.end()) {
      server = std::move(found->second);
      map.erase(found);
    }
  }
  if (!server) co_return to_json_text(DisconnectResponse{false});
  state.results.close_server(server_id);
  // Every session of the server; open transactions end rolled back, running statements cancelled.
  co_await server->close_all();
  co_return to_json_text(DisconnectResponse{true});
}

}  // namespace vantora
