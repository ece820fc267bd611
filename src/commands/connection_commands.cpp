#include "commands/connection_commands.h"

#include <chrono>
#include <memory>
#include <utility>

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "connection/ssh_tunnel.h"
#include "queries/server_stats.h"
#include "types/request_decoding.h"

namespace vantora {
namespace {

// Which step failed: the tunnel's own, else (through a tunnel) the database server's.
std::optional<std::string> failed_step(const ConnectRequest& request, const ConnectionError& error) {
  if (error.step()) return error.step();
  if (request.ssh) return "postgres";
  return std::nullopt;
}

}  // namespace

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
  TestConnectionResponse response;
  SessionSetup setup;
  try {
    // Through the bastion when one is named: each step of the tunnel, then the server.
    if (request.ssh) setup.tunnel = co_await SshTunnel::open(*request.ssh, request.host, request.port);
    connection_id = co_await trial.connect(request, setup);
  } catch (const ConnectionError& error) {
    response.error = error.text();
    response.error_code = error.code();
    response.error_kind = failed_step(request, error);
    response.host_key_fingerprint = error.fingerprint();
  }
  // Connecting, authenticating and the version query; closing is not counted.
  response.latency_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  response.success = !response.error;
  if (connection_id) co_await trial.disconnect(*connection_id);
  if (setup.tunnel) setup.tunnel->close();
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_connect(DbState& state, const nlohmann::json& args) {
  auto request = Arguments("db_connect", args).record("request", decode_connect_request);
  if (!request.server_id) throw CommandError("server_id is required for connection", FailureCode::InvalidArgs);
  const std::string server_id = *request.server_id;

  // Nothing is held while the server is reached: a slow or silent host delays only this call.
  std::shared_ptr<ServerCluster> server;
  std::optional<ConnectResponse> failed;
  try {
    server = co_await ServerCluster::open(state.connections, request);
  } catch (const ConnectionError& error) {
    failed = ConnectResponse{false, "", error.text(), failed_step(request, error), error.fingerprint(), error.code()};
  }
  if (failed) co_return to_json_text(*failed);

  std::shared_ptr<ServerCluster> superseded;
  {
    auto map_guard = co_await state.servers.mutex.lock();
    auto& slot = state.servers.value[server_id];
    superseded = std::exchange(slot, server);
  }
  // No command can reach the server's earlier sessions any more: close them.
  if (superseded) co_await superseded->close_all();

  const auto& sessions = server->default_sessions();
  ConnectResponse connected{true, sessions.server_version(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  co_return to_json_text(connected);
}

asio::awaitable<std::string> db_disconnect(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_disconnect", args).string("serverId");

  std::shared_ptr<ServerCluster> server;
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

asio::awaitable<std::string> db_list_databases(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_databases", args);
  const auto server_id = arguments.string("serverId");
  const bool include_templates = arguments.optional_bool("includeTemplates").value_or(false);
  auto session = co_await metadata_session(state, server_id);
  auto databases = co_await list_databases(session, include_templates);
  co_return to_json_text(databases);
}

asio::awaitable<std::string> db_release_database(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_release_database", args);
  const auto server_id = arguments.string("serverId");
  auto database = arguments.string("database");
  auto cluster = co_await get_cluster(state, server_id);
  const bool released = co_await cluster->release(std::move(database));
  co_return to_json_text(ReleaseDatabaseResponse{released});
}

}  // namespace vantora
