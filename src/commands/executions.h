// The running cancellable statements (db_execute_query, db_count_table_rows), each registered in
// DbState::executions under its execution id for as long as it runs, so db_cancel_query can
// trip its token.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "commands/arguments.h"
#include "commands/db_state.h"
#include "runtime/cancellation_token.h"

namespace vantora {

// The caller's `executionId` (a lower-case UUID v4), or a new one; `command` names the
// command in the refusal of any other text.
std::string execution_id_of(std::string_view command, const Arguments& arguments);

// Registers the run under `id`; a caller's id that is already running is refused.
asio::awaitable<void> register_execution(DbState& state, const std::string& id,
                                         std::shared_ptr<CancellationToken> token,
                                         std::shared_ptr<ExecutionSite> site = nullptr);

// Records the server process of the session `session` in `site` (what db_lock_wait asks about).
asio::awaitable<void> note_backend(Session& session, ExecutionSite& site);

asio::awaitable<void> unregister_execution(DbState& state, const std::string& id);

}  // namespace vantora
