#include "commands/table_commands.h"

#include "commands/arguments.h"
#include "types/request_decoding.h"

namespace vantora {

asio::awaitable<std::string> db_get_table_data(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_get_table_data", args);
  const auto request = arguments.record("request", decode_get_table_data_request);
  const auto server_id = arguments.string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  // TODO(catalog): page the table under the connection_manager lock.
  throw CommandError("db_get_table_data is not implemented yet");
}

asio::awaitable<std::string> db_update_row(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_update_row", args);
  const auto request = arguments.record("request", decode_update_row_request);
  const auto server_id = arguments.string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  // TODO(catalog): validate and run the update under the connection_manager lock.
  throw CommandError("db_update_row is not implemented yet");
}

}  // namespace vantora
