/*
 * Hands out one ServerSessions per database and opens each one besides the default on first use.
 * `database` finds or makes a slot under mutex_, then `opened` connects it under the slot's own
 * lock, so a slow connect holds up only callers of the same database. mutex_ is released before
 * each co_await, so what was read before a wait is checked again after it. The slot's closed flag
 * tells an opener still connecting to close what it has just opened.
 */
#include "connection/server_cluster.h"

#include <utility>

namespace vantora {

asio::awaitable<std::shared_ptr<ServerCluster>> ServerCluster::open(ConnectionManager manager,
                                                                    ConnectRequest request) {
  // One quota for all databases, so tab sessions are counted per server.
  auto tabs = std::make_shared<TabQuota>();
  auto sessions = co_await ServerSessions::open(manager, std::move(request), tabs);
  co_return std::make_shared<ServerCluster>(std::move(manager), std::move(sessions), std::move(tabs));
}

ServerCluster::ServerCluster(ConnectionManager manager, std::shared_ptr<ServerSessions> default_sessions,
                             std::shared_ptr<TabQuota> tabs)
    : manager_(std::move(manager)), default_(std::move(default_sessions)), tabs_(std::move(tabs)) {}

// Finds or makes the slot without connecting. An empty slot already takes a place, so first uses
// of several databases at once cannot pass the limit together.
std::shared_ptr<ServerCluster::Opened> ServerCluster::slot_of(const std::string& database) {
  std::lock_guard hold(mutex_);
  if (closed_) throw ConnectionError::connection_lost("the server was disconnected");
  if (auto found = others_.find(database); found != others_.end()) return found->second;
  // The default database counts as one of the open ones.
  if (others_.size() + 1 >= kOpenDatabases) {
    // With a limit of 8, seven others give 7 + 1 = 8 and end here. A database already in the table
    // was returned above and is not refused.
    throw ConnectionError::connection_failed("this server already has " + std::to_string(kOpenDatabases) +
                                             " databases open; close the tabs of one and collapse it in the "
                                             "tree to open another");
  }
  return others_.emplace(database, std::make_shared<Opened>()).first->second;
}

asio::awaitable<std::shared_ptr<ServerSessions>> ServerCluster::database(std::optional<std::string> database) {
  if (!database || *database == default_database()) co_return default_;
  // A refusal reaches the caller that made the attempt as an exception and ends its loop. Callers
  // that queued behind it get null, fetch a fresh slot and make an attempt of their own.
  for (;;) {
    auto slot = slot_of(*database);
    if (auto sessions = co_await opened(slot, *database)) co_return sessions;
    // An earlier opener was refused and its slot dropped: ask the server again.
  }
}

asio::awaitable<std::shared_ptr<ServerSessions>> ServerCluster::opened(const std::shared_ptr<Opened>& slot,
                                                                      const std::string& database) {
  auto opening = co_await slot->opening.lock();
  {
    std::lock_guard hold(mutex_);
    if (slot->closed) throw ConnectionError::connection_lost("the database's sessions were closed");
    if (slot->sessions) co_return slot->sessions;
    auto found = others_.find(database);
    // The pointer is compared as well as the name, because a newer slot may have taken the name
    // while this caller waited.
    if (found == others_.end() || found->second != slot) co_return nullptr;
  }
  // The server's own settings, password and SSH tunnel; only the database differs.
  ConnectRequest request = default_->request();
  request.database = database;
  std::shared_ptr<ServerSessions> sessions;
  std::optional<ConnectionError> refused;
  try {
    // Given the default's tunnel, the new sessions borrow it and do not close it when they are
    // closed.
    sessions = co_await ServerSessions::open(manager_, std::move(request), tabs_, default_->tunnel());
  } catch (const ConnectionError& error) {
    // Kept rather than thrown on, so that the slot leaves the table before the error goes out.
    refused = error;
  }
  bool closed = false;
  {
    std::lock_guard hold(mutex_);
    closed = slot->closed;
    if (refused) {
      // Not kept: the next use asks the server again (a right granted meanwhile counts).
      if (auto found = others_.find(database); found != others_.end() && found->second == slot) {
        others_.erase(found);
      }
    } else if (!closed) {
      slot->sessions = sessions;
    }
  }
  if (refused) throw *refused;
  if (closed) {
    // The database was released or the server disconnected during the connect. The sessions were
    // not stored in the slot, so no one else can close them.
    co_await sessions->close_all();
    throw ConnectionError::connection_lost("the database's sessions were closed");
  }
  co_return sessions;
}

// Does not wait: a database still being opened gives null as well.
std::shared_ptr<ServerSessions> ServerCluster::if_open(const std::optional<std::string>& database) {
  if (!database || *database == default_database()) return default_;
  std::lock_guard hold(mutex_);
  auto found = others_.find(*database);
  return found == others_.end() ? nullptr : found->second->sessions;
}

asio::awaitable<bool> ServerCluster::release(std::string database) {
  std::shared_ptr<ServerSessions> sessions;
  {
    std::lock_guard hold(mutex_);
    auto found = others_.find(database);
    if (found == others_.end()) co_return false;
    // Set before the slot leaves the table, since an opener in progress holds its own reference
    // and sees only this flag.
    found->second->closed = true;
    sessions = found->second->sessions;
    others_.erase(found);
  }
  // An opener may still be connecting here; it closes its sessions itself, and the answer is false
  // because none were open yet.
  if (!sessions) co_return false;
  co_await sessions->close_all();
  co_return true;
}

std::vector<std::string> ServerCluster::open_databases() {
  std::vector<std::string> names{default_database()};
  std::lock_guard hold(mutex_);
  for (const auto& [name, slot] : others_) {
    // A slot still connecting is not listed, though it counts towards kOpenDatabases.
    if (slot->sessions) names.push_back(name);
  }
  return names;
}

std::vector<std::shared_ptr<ServerSessions>> ServerCluster::every_sessions() {
  std::vector<std::shared_ptr<ServerSessions>> all{default_};
  std::lock_guard hold(mutex_);
  for (const auto& [name, slot] : others_) {
    if (slot->sessions) all.push_back(slot->sessions);
  }
  return all;
}

asio::awaitable<std::vector<int>> ServerCluster::backend_pids() {
  std::vector<int> pids;
  // Works on a copy of the list, as mutex_ cannot be held across the awaits; a database opened
  // meanwhile is not included.
  for (const auto& sessions : every_sessions()) {
    auto more = co_await sessions->backend_pids();
    pids.insert(pids.end(), more.begin(), more.end());
  }
  co_return pids;
}

asio::awaitable<void> ServerCluster::close_all() {
  std::vector<std::shared_ptr<ServerSessions>> all;
  {
    std::lock_guard hold(mutex_);
    // Set under the same lock that collects the sessions, so `slot_of` cannot add a database after
    // the list is taken.
    closed_ = true;
    all.push_back(default_);
    for (const auto& [name, slot] : others_) {
      slot->closed = true;
      if (slot->sessions) all.push_back(slot->sessions);
    }
    others_.clear();
  }
  for (const auto& sessions : all) co_await sessions->close_all();
}

}  // namespace vantora
