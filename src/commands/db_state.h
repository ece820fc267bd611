// The one shared state of the native core, created empty at start and shared by every command.
// Nothing in it is shared by two servers beyond these short-held tables: each connected server
// owns its sessions (ServerCluster: those of each of its open databases), and work on one session never waits for another. The
// tables' locks are held only to look up or change an entry, never across a statement or a
// connect; `servers` and `executions` are never held together.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "connection/connection_manager.h"
#include "connection/server_cluster.h"
#include "connection/server_sessions.h"
#include "executor/execution_table.h"
#include "executor/result_stream.h"
#include "runtime/fair_limit.h"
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

// Connection tests that reach servers at once; later ones wait their turn, in order.
inline constexpr std::size_t kConcurrentConnectionTests = 4;

struct DbState {
  explicit DbState(asio::any_io_executor executor_);

  asio::any_io_executor executor;
  ConnectionManager connections;  // the registry of every open session; locks its own table
  // Connection tests: blocking threads of their own (host look-ups, cancel requests), so that
  // many tests never delay a connect or a cancel of the other commands, and a fair limit, so
  // that they never open more than a few sessions at once.
  ConnectionManager connection_tests;
  FairLimit connection_test_slots{kConcurrentConnectionTests};
  Locked<ExecutionTable> executions;
  Locked<std::unordered_map<std::string, std::shared_ptr<ServerCluster>>> servers;  // by server id
  CredentialVault vault;  // the keyring calls' own thread
  // Result sets larger than a reply, spilled to files of the cache folder; those that crashed
  // runs left are removed here.
  ResultStreams results{spill_folder()};
  // The completion snapshots' cache files are read and written on this thread, one at a time,
  // never on a command thread: a snapshot runs to megabytes.
  asio::thread_pool snapshot_files{1};
};

// The connected server `server_id`; rejects with "No connection found for server '<id>'".
asio::awaitable<std::shared_ptr<ServerCluster>> get_cluster(DbState& state, const std::string& server_id);

// The sessions of one database of the connected server `server_id` (its default database when
// `database` is nullopt), opened on first use (see get_cluster and ServerCluster::database).
asio::awaitable<std::shared_ptr<ServerSessions>> get_server(DbState& state, const std::string& server_id,
                                                            std::optional<std::string> database = std::nullopt);

// The metadata session of that database, held (see get_server).
asio::awaitable<Session> metadata_session(DbState& state, const std::string& server_id,
                                          std::optional<std::string> database = std::nullopt);

}  // namespace vantora
