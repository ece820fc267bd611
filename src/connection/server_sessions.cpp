/*
 * Keeps the connections of one database by purpose: one for metadata, opened at once, a bounded
 * pool for pages and one per tab, both opened on first use. `page` and `tab` choose a slot under
 * mutex_, `opened_id` connects it under the slot's own lock, and the manager turns the id into a
 * Session. mutex_ is not held across a co_await, so closing marks the slot, and an opener that
 * returns to a marked slot disconnects its new connection. Tab slots draw on a quota that several
 * ServerSessions can share.
 */
#include "connection/server_sessions.h"

#include <algorithm>
#include <utility>

#include "connection/ssh_tunnel.h"

namespace vantora {

// A shared_ptr runs its deleter even when it holds a null pointer, so the count drops when the
// last copy goes. The deleter's capture keeps the slot alive until then, even after it has left
// the pool.
std::shared_ptr<void> ServerSessions::counted_use(std::shared_ptr<Slot> slot) {
  ++slot->users;
  return std::shared_ptr<void>(nullptr, [slot = std::move(slot)](void*) { --slot->users; });
}

// A refusal leaves the count as it was. Each success is paired with one `give_back`, made when the
// tab's slot leaves tabs_.
bool TabQuota::take() {
  std::lock_guard hold(mutex_);
  if (used_ >= kTabSessions) return false;
  ++used_;
  return true;
}

void TabQuota::give_back() {
  std::lock_guard hold(mutex_);
  if (used_ > 0) --used_;
}

asio::awaitable<std::shared_ptr<ServerSessions>> ServerSessions::open(ConnectionManager manager,
                                                                      ConnectRequest request,
                                                                      std::shared_ptr<TabQuota> tabs,
                                                                      std::shared_ptr<SshTunnel> tunnel) {
  SessionSetup setup;
  // Applies to the metadata connection only; page and tab connections start from a default
  // SessionSetup and get just the tunnel added.
  setup.statement_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kCatalogDeadline);
  // Read before the move below empties `tunnel`. A tunnel passed in belongs to the caller; one
  // opened here is closed by `close_all`.
  const bool owns_tunnel = !tunnel;
  setup.tunnel = std::move(tunnel);
  if (!setup.tunnel && request.ssh) setup.tunnel = co_await SshTunnel::open(*request.ssh, request.host, request.port);
  // The tunnel has to exist by now, since the connection goes through it. If this throws, no
  // ServerSessions is made.
  auto metadata_id = co_await manager.connect(request, setup);
  auto version = co_await manager.lookup_server_version(metadata_id);
  co_return std::make_shared<ServerSessions>(std::move(manager), std::move(request), std::move(metadata_id),
                                             version.value_or(""), std::move(tabs), std::move(setup.tunnel),
                                             owns_tunnel);
}

ServerSessions::ServerSessions(ConnectionManager manager, ConnectRequest request, std::string metadata_id,
                               std::string server_version, std::shared_ptr<TabQuota> tabs,
                               std::shared_ptr<SshTunnel> tunnel, bool owns_tunnel)
    : manager_(std::move(manager)),
      request_(std::move(request)),
      metadata_id_(std::move(metadata_id)),
      server_version_(std::move(server_version)),
      tab_quota_(tabs ? std::move(tabs) : std::make_shared<TabQuota>()),
      tunnel_(std::move(tunnel)),
      owns_tunnel_(owns_tunnel) {}

SessionSetup ServerSessions::setup(SessionSetup base) const {
  base.tunnel = tunnel_;
  return base;
}

asio::awaitable<Session> ServerSessions::metadata() {
  co_return co_await manager_.acquire(metadata_id_);
}

// Returns the slot's connection id, connecting if there is none. Callers of one slot take turns,
// so a second one finds the id the first stored. A failed connect stores nothing, and the next
// caller tries again.
asio::awaitable<std::string> ServerSessions::opened_id(const std::shared_ptr<Slot>& slot, SessionSetup setup) {
  auto opening = co_await slot->opening.lock();
  {
    std::lock_guard hold(mutex_);
    if (slot->closed) throw ConnectionError::connection_lost("the session was closed");
    if (slot->connection_id) co_return *slot->connection_id;
  }
  // Only this slot's users wait while it connects.
  auto id = co_await manager_.connect(request_, this->setup(std::move(setup)));
  bool closed = false;
  {
    std::lock_guard hold(mutex_);
    // The slot may have been closed during the connect. The id is stored only when it was not, so
    // either the closing side finds it or this function disconnects it, not both.
    closed = slot->closed;
    if (!closed) slot->connection_id = id;
  }
  if (closed) {
    co_await manager_.disconnect(id);
    throw ConnectionError::connection_lost("the session was closed");
  }
  co_return id;
}

// Prefers an unused slot, then a new one, then the least used. In a full pool with 2, 1 and 3
// users, the second slot is shared. The slot returned may not be connected yet.
std::shared_ptr<ServerSessions::Slot> ServerSessions::pick_page_slot() {
  std::lock_guard hold(mutex_);
  if (closed_) throw ConnectionError::connection_lost("the server was disconnected");
  for (const auto& slot : pages_) {
    if (slot->users == 0) return slot;
  }
  if (pages_.size() < kPageSessions) return pages_.emplace_back(std::make_shared<Slot>());
  return *std::min_element(pages_.begin(), pages_.end(),
                           [](const auto& a, const auto& b) { return a->users < b->users; });
}

std::optional<std::string> ServerSessions::other_opened_page(const std::shared_ptr<Slot>& failed) {
  std::lock_guard hold(mutex_);
  // Dropping the failed slot also frees its place in the pool.
  std::erase(pages_, failed);  // tried again by a later page
  for (const auto& slot : pages_) {
    if (slot->connection_id) return slot->connection_id;
  }
  return std::nullopt;
}

asio::awaitable<Session> ServerSessions::page() {
  auto slot = pick_page_slot();
  // Counted before connecting, so that pages arriving meanwhile see the slot as in use and look
  // for another.
  auto use = counted_use(slot);
  std::optional<std::string> id;
  std::optional<ConnectionError> failure;
  try {
    id = co_await opened_id(slot, {});
  } catch (const ConnectionError& error) {
    failure = error;
  }
  // The server refused one more session: share a page session already open.
  if (failure) id = other_opened_page(slot);
  // `failure` is set whenever `id` is empty, because `opened_id` either returns an id or throws.
  // With no other page connection to share, the first error goes to the caller.
  if (!id) throw *failure;
  auto session = co_await manager_.acquire(*id);
  // Passes the count to the session; kept as a local it would drop on return, while the session is
  // still in use.
  session.release_with(std::move(use));
  co_return session;
}

asio::awaitable<Session> ServerSessions::tab(std::string tab_id) {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard hold(mutex_);
    if (closed_) throw ConnectionError::connection_lost("the server was disconnected");
    auto found = tabs_.find(tab_id);
    if (found == tabs_.end()) {
      // The look-up, the quota and the new slot share one hold of mutex_, so two calls for the
      // same new tab take one place. The place is taken before connecting; if the connect fails,
      // the slot keeps it and a later call for the tab tries again without taking another.
      if (!tab_quota_->take()) {
        throw ConnectionError::connection_failed("this server already has " + std::to_string(kTabSessions) +
                                                 " query tabs with sessions of their own; close one of them "
                                                 "to run a query in another");
      }
      found = tabs_.emplace(std::move(tab_id), std::make_shared<Slot>()).first;
    }
    slot = found->second;
  }
  auto id = co_await opened_id(slot, {});
  co_return co_await manager_.acquire(std::move(id));
}

// Gives nullopt for an unknown tab and for one whose connection is not open yet, without opening
// one.
asio::awaitable<std::optional<TransactionState>> ServerSessions::tab_state(std::string tab_id) {
  std::optional<std::string> id;
  {
    std::lock_guard hold(mutex_);
    if (auto found = tabs_.find(tab_id); found != tabs_.end()) id = found->second->connection_id;
  }
  if (!id) co_return std::nullopt;
  co_return co_await manager_.transaction_state(std::move(*id));
}

asio::awaitable<TabSessionClosed> ServerSessions::close_tab(std::string tab_id) {
  std::optional<std::string> id;
  {
    std::lock_guard hold(mutex_);
    auto found = tabs_.find(tab_id);
    if (found == tabs_.end()) co_return TabSessionClosed{};
    // An opener still connecting for this tab sees the flag and disconnects what it opened.
    found->second->closed = true;
    id = found->second->connection_id;
    tabs_.erase(found);
    // Returned together with the erase, so `close_all` cannot return the same place again.
    tab_quota_->give_back();
  }
  if (!id) co_return TabSessionClosed{};
  const auto state = co_await manager_.transaction_state(*id);
  // Worked out before the rollback, after which the state would no longer show the open work.
  TabSessionClosed result{true, state && holds_open_work(*state)};
  // An ended session has no state, matches neither value and goes straight to the disconnect.
  if (state == TransactionState::InTransaction || state == TransactionState::Failed) {
    // Rolled back before the session closes, so the rollback is done when this answers.
    try {
      auto session = co_await manager_.acquire(*id);
      std::string rollback = "ROLLBACK";
      co_await session.query(std::move(rollback));
    } catch (const ConnectionError&) {
      // The session ended: the server has rolled the transaction back itself.
    }
  }
  try {
    co_await manager_.disconnect(std::move(*id));
  } catch (const ConnectionError&) {
    // already gone
  }
  co_return result;
}

// The caller must hold mutex_; this does not lock. The metadata id is included even when no page
// or tab is open, and slots still connecting are left out.
std::vector<std::string> ServerSessions::opened_ids() const {
  std::vector<std::string> ids{metadata_id_};
  for (const auto& slot : pages_) {
    if (slot->connection_id) ids.push_back(*slot->connection_id);
  }
  for (const auto& [tab, slot] : tabs_) {
    if (slot->connection_id) ids.push_back(*slot->connection_id);
  }
  return ids;
}

asio::awaitable<std::vector<int>> ServerSessions::backend_pids() {
  std::vector<std::string> ids;
  {
    std::lock_guard hold(mutex_);
    ids = opened_ids();
  }
  std::vector<int> pids;
  for (auto& id : ids) {
    // A connection that reports no process is left out, so there may be fewer pids than ids.
    if (auto pid = co_await manager_.backend_pid(std::move(id))) pids.push_back(*pid);
  }
  co_return pids;
}

asio::awaitable<void> ServerSessions::close_all() {
  std::vector<std::string> ids;
  {
    std::lock_guard hold(mutex_);
    closed_ = true;
    // Copied before the tables are cleared, which would lose the ids. A second call finds both
    // tables empty and so gives back no tab place twice.
    ids = opened_ids();
    for (const auto& slot : pages_) slot->closed = true;
    for (const auto& [tab, slot] : tabs_) {
      slot->closed = true;
      tab_quota_->give_back();
    }
    pages_.clear();
    tabs_.clear();
  }
  for (auto& id : ids) {
    // Caught for each id, so one connection that has already gone does not keep the others open.
    try {
      co_await manager_.disconnect(std::move(id));
    } catch (const ConnectionError&) {
      // already gone
    }
  }
  // Last, because the disconnects above may still use the tunnel. A borrowed one stays open for
  // its owner and the other databases on it.
  if (tunnel_ && owns_tunnel_) tunnel_->close();
}

}  // namespace vantora
