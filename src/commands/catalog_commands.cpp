#include "commands/catalog_commands.h"

#include "commands/arguments.h"

namespace vantora {
namespace {

// TODO(catalog): run the catalog statements under the connection_manager lock.
[[noreturn]] void not_implemented(const char* command) {
  throw CommandError(std::string(command) + " is not implemented yet");
}

}  // namespace

asio::awaitable<std::string> db_get_table_columns(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_get_table_columns", args);
  const auto schema_name = arguments.string("schemaName");
  const auto table_name = arguments.string("tableName");
  const auto server_id = arguments.string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  not_implemented("db_get_table_columns");
}

asio::awaitable<std::string> db_list_schemas(DbState& state, const nlohmann::json& args) {
  const auto server_id = Arguments("db_list_schemas", args).string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  not_implemented("db_list_schemas");
}

asio::awaitable<std::string> db_list_tables(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_tables", args);
  const auto schema_name = arguments.string("schemaName");
  const auto server_id = arguments.string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  not_implemented("db_list_tables");
}

asio::awaitable<std::string> db_list_functions(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_functions", args);
  const auto schema_name = arguments.optional_string("schemaName");
  const auto server_id = arguments.string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  not_implemented("db_list_functions");
}

asio::awaitable<std::string> db_list_indexes(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_list_indexes", args);
  const auto schema_name = arguments.optional_string("schemaName");
  const auto table_name = arguments.optional_string("tableName");
  const auto server_id = arguments.string("serverId");
  const auto connection_id = co_await get_connection_id(state, server_id);
  not_implemented("db_list_indexes");
}

}  // namespace vantora
