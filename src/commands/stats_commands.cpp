#include "commands/stats_commands.h"

#include "commands/arguments.h"

namespace vantora {

asio::awaitable<std::string> db_get_stats(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_get_stats", args).string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  // TODO(catalog): server statistics under the connection_manager lock.
  throw CommandError("db_get_stats is not implemented yet");
}

asio::awaitable<std::string> db_list_users(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_list_users", args).string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  // TODO(catalog): role catalog under the connection_manager lock.
  throw CommandError("db_list_users is not implemented yet");
}

}  // namespace vantora
