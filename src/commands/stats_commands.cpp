/*
 * Answers two server-wide commands, each by reading `serverId`, waiting for a metadata session
 * without naming a database, and running one query whose result is returned as JSON text.
 */
#include "commands/stats_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "queries/server_stats.h"

namespace vantora {

asio::awaitable<std::string> db_get_stats(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_get_stats", args).string("serverId");
  auto session = co_await metadata_session(state, server_id);
  auto stats = co_await get_stats(session);
  co_return to_json_text(std::move(stats).value_or_throw<CommandError>());
}

asio::awaitable<std::string> db_list_users(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_list_users", args).string("serverId");
  auto session = co_await metadata_session(state, server_id);
  auto users = co_await list_users(session);
  // list_users gives no outcome to unwrap, unlike get_stats, so its result is written as it comes.
  co_return to_json_text(users);
}

}  // namespace vantora
