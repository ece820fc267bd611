// db_get_table_data, db_count_table_rows (cancellable through db_cancel_query), db_update_row.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// Takes request and serverId.
asio::awaitable<std::string> db_get_table_data(DbState& state, const nlohmann::json& args);
// Takes an optional executionId too; one that is still running is refused.
asio::awaitable<std::string> db_count_table_rows(DbState& state, const nlohmann::json& args);
// Rejects a refused request, but answers when the server refuses the statement.
asio::awaitable<std::string> db_update_row(DbState& state, const nlohmann::json& args);

}  // namespace vantora
