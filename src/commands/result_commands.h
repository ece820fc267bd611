// The result sets larger than a reply (executor/result_stream.h): db_result_rows reads a window
// of their rows by number, db_result_status tells how far they have come, db_result_close
// stops one and frees its file.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// A window asks for at most this many rows (the reply budget may give fewer).
inline constexpr std::int64_t kMostWindowRows = 100000;

asio::awaitable<std::string> db_result_rows(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_result_status(DbState& state, const nlohmann::json& args);
asio::awaitable<std::string> db_result_close(DbState& state, const nlohmann::json& args);

}  // namespace vantora
