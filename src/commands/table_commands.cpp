#include "commands/table_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "queries/row_update.h"
#include "queries/table_data.h"
#include "types/request_decoding.h"

namespace vantora {

asio::awaitable<std::string> db_get_table_data(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_get_table_data", args);
  auto request = arguments.record("request", decode_get_table_data_request);
  const auto server_id = arguments.string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  // Columns, page and count under one hold: no other statement comes between them.
  auto guard = co_await state.connection_manager.mutex.lock();
  auto page = co_await get_table_data(state.connection_manager.value, std::move(connection_id),
                                      std::move(request));
  co_return to_json_text(std::move(page).value_or_throw<CommandError>());
}

asio::awaitable<std::string> db_update_row(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_update_row", args);
  auto request = arguments.record("request", decode_update_row_request);
  const auto server_id = arguments.string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  // A refused request rejects; a statement the server refuses answers success false.
  auto guard = co_await state.connection_manager.mutex.lock();
  auto update = co_await update_row(state.connection_manager.value, std::move(connection_id),
                                    std::move(request));
  co_return to_json_text(std::move(update).value_or_throw<CommandError>());
}

}  // namespace vantora
