// db_test_connection, db_connect, db_disconnect.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

asio::awaitable<std::string> db_test_connection(DbState& state, const nlohmann::json& args);
// The request must carry a server id; connecting the same server again replaces its mapping and
// closes the earlier connection.
asio::awaitable<std::string> db_connect(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_disconnect(DbState& state, const nlohmann::json& args);

}  // namespace vantora
