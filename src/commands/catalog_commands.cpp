/*
 * Answers catalog questions, such as a table's columns or a schema's tables, with JSON text. A
 * command reads its arguments, has get_connection_id turn the server id into a connection id, and
 * passes that id to a query function under the connection_manager lock. The server_connections
 * lock is taken and released inside get_connection_id, which keeps the lock order that DbState
 * requires. Failures leave as exceptions, and dispatch turns them into rejection texts.
 */
#include "commands/catalog_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "queries/catalog.h"

namespace vantora {

// Each command: decode, find the connection, then hold connection_manager for the statement.

asio::awaitable<std::string> db_get_table_columns(DbState& state, const nlohmann::json& args) {
  // The first missing key decides the rejection: for an empty object that is schemaName, although
  // serverId is missing too.
  const Arguments arguments("db_get_table_columns", args);
  auto schema_name = arguments.string("schemaName");
  auto table_name = arguments.string("tableName");
  const auto server_id = arguments.string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  // The guard lives until the coroutine returns, so other users of the manager wait for the query
  // and for the conversion to text.
  auto guard = co_await state.connection_manager.mutex.lock();
  auto columns =
      co_await get_table_columns(state.connection_manager.value, std::move(connection_id),
                                 std::move(schema_name), std::move(table_name));
  // A refusal comes back as an Outcome and is thrown as a CommandError, so its text reaches the
  // caller without a prefix.
  co_return to_json_text(std::move(columns).value_or_throw<CommandError>());
}

asio::awaitable<std::string> db_list_schemas(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_list_schemas", args).string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  auto guard = co_await state.connection_manager.mutex.lock();
  auto schemas = co_await list_schemas(state.connection_manager.value, std::move(connection_id));
  co_return to_json_text(schemas);
}

asio::awaitable<std::string> db_list_tables(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_tables", args);
  auto schema_name = arguments.string("schemaName");
  const auto server_id = arguments.string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  auto guard = co_await state.connection_manager.mutex.lock();
  auto tables = co_await list_tables(state.connection_manager.value, std::move(connection_id),
                                     std::move(schema_name));
  co_return to_json_text(tables);
}

asio::awaitable<std::string> db_list_functions(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_functions", args);
  // An absent or null schemaName stays nullopt and is passed on as such; serverId is still
  // required.
  auto schema_name = arguments.optional_string("schemaName");
  const auto server_id = arguments.string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  auto guard = co_await state.connection_manager.mutex.lock();
  auto functions = co_await list_functions(state.connection_manager.value, std::move(connection_id),
                                           std::move(schema_name));
  co_return to_json_text(functions);
}

asio::awaitable<std::string> db_list_indexes(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_indexes", args);
  // The two filters are independent here: tableName may be given without schemaName.
  auto schema_name = arguments.optional_string("schemaName");
  auto table_name = arguments.optional_string("tableName");
  const auto server_id = arguments.string("serverId");
  auto connection_id = co_await get_connection_id(state, server_id);

  auto guard = co_await state.connection_manager.mutex.lock();
  auto indexes = co_await list_indexes(state.connection_manager.value, std::move(connection_id),
                                       std::move(schema_name), std::move(table_name));
  co_return to_json_text(indexes);
}

}  // namespace vantora
