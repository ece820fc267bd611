// db_execute_query, db_cancel_query.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// Rejects an executionId that is still running; the reply carries the id the run was registered
// under.
asio::awaitable<std::string> db_execute_query(DbState& state, const nlohmann::json& args);
// An id that is not running gets a reply, not an error.
asio::awaitable<std::string> db_cancel_query(DbState& state, const nlohmann::json& args);

}  // namespace vantora
