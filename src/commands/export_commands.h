// db_export_rows, db_export_progress. An export is registered in the executions table under
// the caller's id while it runs, so db_cancel_query stops it and db_export_progress reads it.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

asio::awaitable<std::string> db_export_rows(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_export_progress(DbState& state, const nlohmann::json& args);

}  // namespace vantora
