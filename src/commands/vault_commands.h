// The credential vault's commands, on the desktop's Secret Service. A secret is kept per
// service key (the page uses "database:postgres:<serverId>") with an account text. Only
// get_credential ever returns a secret; no other reply, error text or log carries one.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

// serviceKey, account, secret -> null
asio::awaitable<std::string> store_credential(DbState& state, const nlohmann::json& args);
// serviceKey -> {"secret"}; nothing stored rejects with the code not_found
asio::awaitable<std::string> get_credential(DbState& state, const nlohmann::json& args);
// serviceKey -> null, also when nothing was stored
asio::awaitable<std::string> delete_credential(DbState& state, const nlohmann::json& args);
// serviceKey -> true or false
asio::awaitable<std::string> has_credential(DbState& state, const nlohmann::json& args);
// -> {"available", "backend": "secret-service", "reason" (only when unavailable)}
asio::awaitable<std::string> get_storage_status(DbState& state, const nlohmann::json& args);
// -> null; removes every secret this application stored
asio::awaitable<std::string> delete_all_credentials(DbState& state, const nlohmann::json& args);

}  // namespace vantora
