// db_execute_query, db_cancel_query, and the query tabs' sessions: db_close_session,
// db_session_status.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// With `stream` set, the answer can come while the run goes on in the background, so `state` must
// outlive that run.
asio::awaitable<std::string> db_execute_query(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_cancel_query(DbState& state, const nlohmann::json& args);
// Also closes the tab's streamed results, even when the database is not open.
asio::awaitable<std::string> db_close_session(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_session_status(DbState& state, const nlohmann::json& args);

}  // namespace vantora
