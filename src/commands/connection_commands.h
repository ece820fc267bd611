// db_test_connection, db_connect, db_disconnect, db_list_databases, db_release_database.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

asio::awaitable<std::string> db_test_connection(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_connect(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_disconnect(DbState& state, const nlohmann::json& args);
// The server's databases (templates only with includeTemplates), those the user cannot connect
// to marked with the reason.
asio::awaitable<std::string> db_list_databases(DbState& state, const nlohmann::json& args);
// Closes the sessions of one database other than the server's default (the page's rule says
// when); its tabs' open transactions end rolled back.
asio::awaitable<std::string> db_release_database(DbState& state, const nlohmann::json& args);

}  // namespace vantora
