// db_get_table_columns, db_list_schemas, db_list_tables, db_list_functions, db_list_indexes.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// The coroutine holds state and args by reference, so both must outlive the awaited call.
// schemaName, tableName and serverId are required here.
asio::awaitable<std::string> db_get_table_columns(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_schemas(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_tables(DbState& state, const nlohmann::json& args);
// schemaName is optional here, unlike in db_list_tables.
asio::awaitable<std::string> db_list_functions(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_list_indexes(DbState& state, const nlohmann::json& args);

}  // namespace vantora
