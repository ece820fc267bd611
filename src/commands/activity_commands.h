// The server's own activity: db_server_activity, db_server_settings, db_space_usage and
// db_signal_backend, and db_lock_wait for one of the tool's own runs. Each runs one statement on
// the server's metadata session.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

asio::awaitable<std::string> db_server_activity(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_server_settings(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_space_usage(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_signal_backend(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_lock_wait(DbState& state, const nlohmann::json& args);

}  // namespace vantora
