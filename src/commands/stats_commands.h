// db_get_stats, db_list_users.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// Takes serverId and waits for the connection manager's mutex, so a running statement delays it.
asio::awaitable<std::string> db_get_stats(DbState& state, const nlohmann::json& args);
// Waits for the same mutex.
asio::awaitable<std::string> db_list_users(DbState& state, const nlohmann::json& args);

}  // namespace vantora
