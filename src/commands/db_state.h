// The one shared state of the native core, created empty at start and shared by every command.
// Each table has its own fair asynchronous lock. Lock order: connection_manager first, then
// server_connections or executions; those two are never held while connection_manager is
// requested.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "executor/execution_table.h"
#include "runtime/fair_mutex.h"
#include "vault/credential_vault.h"

namespace vantora {

// A value behind its own fair lock: `auto guard = co_await table.mutex.lock();` then use `value`.
template <typename T>
struct Locked {
  template <typename... Args>
  explicit Locked(Args&&... args) : value(std::forward<Args>(args)...) {}

  FairMutex mutex;
  T value;
};

struct DbState {
  explicit DbState(asio::any_io_executor executor_);

  asio::any_io_executor executor;
  Locked<ConnectionManager> connection_manager;
  Locked<ExecutionTable> executions;
  Locked<std::unordered_map<std::string, std::string>> server_connections;  // server -> connection
  CredentialVault vault;  // the keyring calls' own thread
};

// The connection id mapped to `server_id`; rejects with "No connection found for server '<id>'".
asio::awaitable<std::string> get_connection_id(DbState& state, const std::string& server_id);

}  // namespace vantora
