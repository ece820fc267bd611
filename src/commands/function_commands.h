// db_get_function_source: one routine's definition text and language.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// Arguments: schemaName, functionName, serverId; arguments (the listing's argument text,
// absent or null meaning none).
asio::awaitable<std::string> db_get_function_source(DbState& state, const nlohmann::json& args);

}  // namespace vantora
