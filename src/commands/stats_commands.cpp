/*
 * Both commands take the same path: read serverId, resolve its connection id, then query while
 * holding the connection manager's mutex and write the result as JSON.
 */
#include "commands/stats_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "queries/server_stats.h"

namespace vantora {

asio::awaitable<std::string> db_get_stats(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_get_stats", args).string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  auto guard = co_await state.connection_manager.mutex.lock();
  auto stats = co_await get_stats(state.connection_manager.value, std::move(connection_id));
  // The outcome holds either the stats or a refusal, which leaves here as a CommandError.
  co_return to_json_text(std::move(stats).value_or_throw<CommandError>());
}

asio::awaitable<std::string> db_list_users(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_list_users", args).string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  auto guard = co_await state.connection_manager.mutex.lock();
  auto users = co_await list_users(state.connection_manager.value, std::move(connection_id));
  // There is no outcome to unwrap here; an exception from the query passes straight through.
  co_return to_json_text(users);
}

}  // namespace vantora
