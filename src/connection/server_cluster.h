// A connected server is the whole cluster: the sessions of its default database (the one its
// settings name), opened at connect, and those of every other database the page opens, each
// opened on its first use with the same settings and password (kept in memory only, as for a
// session opened again) and the other database's name. Each database has its own per-purpose
// sessions (ServerSessions): metadata, page pool and tabs; nothing of one database is used for
// another.
//
// Limits, per server: at most kOpenDatabases databases open at once (the default included),
// each with 1 metadata + kPageSessions page sessions, and kTabSessions tab sessions in all of
// its databases together, plus one per running export. A database other than the default is
// closed when the page releases it (release); the default one stays until disconnect.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "connection/server_sessions.h"
#include "runtime/fair_mutex.h"

namespace vantora {

inline constexpr std::size_t kOpenDatabases = 8;

class ServerCluster {
 public:
  // Opens the default database's sessions; throws ConnectionError when the server cannot be
  // reached.
  static asio::awaitable<std::shared_ptr<ServerCluster>> open(ConnectionManager manager, ConnectRequest request);

  ServerCluster(ConnectionManager manager, std::shared_ptr<ServerSessions> default_sessions,
                std::shared_ptr<TabQuota> tabs);

  const std::string& default_database() const { return default_->request().database; }
  const ServerSessions& default_sessions() const { return *default_; }

  // The sessions of `database` (the default database's when nullopt or its name), opened on
  // first use. ConnectionError with the server's text when it refuses the database, or when
  // kOpenDatabases are open already.
  asio::awaitable<std::shared_ptr<ServerSessions>> database(std::optional<std::string> database);
  // The database's sessions when they are open now (the default's when nullopt), else null.
  std::shared_ptr<ServerSessions> if_open(const std::optional<std::string>& database);
  // Closes every session of a database other than the default (open transactions end rolled
  // back); false when it had none open. The default database is never released.
  asio::awaitable<bool> release(std::string database);
  // The databases with sessions open now, the default first.
  std::vector<std::string> open_databases();
  // The server processes of every open session of every database.
  asio::awaitable<std::vector<int>> backend_pids();
  // Closes every session of every database (on disconnect).
  asio::awaitable<void> close_all();

 private:
  struct Opened {
    FairMutex opening;  // one opener at a time
    // Guarded by the owner's mutex_:
    std::shared_ptr<ServerSessions> sessions;  // set once opened
    bool closed = false;                       // sessions opened after this are closed at once
  };

  std::shared_ptr<Opened> slot_of(const std::string& database);
  // The slot's sessions, opened now when they are not yet; null when the slot was dropped (its
  // opener was refused) before this caller's turn.
  asio::awaitable<std::shared_ptr<ServerSessions>> opened(const std::shared_ptr<Opened>& slot,
                                                          const std::string& database);
  std::vector<std::shared_ptr<ServerSessions>> every_sessions();

  ConnectionManager manager_;
  const std::shared_ptr<ServerSessions> default_;
  const std::shared_ptr<TabQuota> tabs_;

  std::mutex mutex_;  // guards the table below; never held across an await
  std::unordered_map<std::string, std::shared_ptr<Opened>> others_;
  bool closed_ = false;
};

}  // namespace vantora
