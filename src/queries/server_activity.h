// What the server is doing, for the Activity view: its sessions with who blocks whom, its
// settings, where its space goes, and signals to one of its sessions. Each report is one
// statement whose JSON the server builds; the reply passes it on with every byte made valid
// UTF-8 (a SQL_ASCII database's statements can hold any bytes). Statement failures are thrown as
// ConnectionError.
#pragma once

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// {"takenAt", "sessions": [...]}: every session of pg_stat_activity (those whose process is in
// `own_pids` left out unless `include_own`), each with the pids that block it and, when it
// waits for a lock, that lock. Times are seconds since the epoch (fractions kept).
asio::awaitable<std::string> server_activity(Session& session, std::vector<int> own_pids, bool include_own);

// {"settings": [...]}: every row of pg_settings, by name.
asio::awaitable<std::string> server_settings(Session& session);

// {"databases": [...], "tables": [...], "indexes": [...]}: the size of every database the user
// may connect to, and the largest tables and indexes of this one with their dead rows and scans.
asio::awaitable<std::string> space_usage(Session& session);

// Whether the server process `pid` waits for a lock, and the first session that blocks it.
asio::awaitable<LockWaitResponse> lock_wait(Session& session, int pid);

enum class BackendSignal { Cancel, Terminate };
Outcome<BackendSignal> parse_backend_signal(const std::string& text);

// pg_cancel_backend or pg_terminate_backend of `pid`: success false with the server's text when
// the server refuses (no right to signal that session), or when no such session exists.
asio::awaitable<SignalBackendResponse> signal_backend(Session& session, int pid, BackendSignal signal);

}  // namespace vantora
