// The sessions of one connected server, each for one purpose, so that work of one kind never
// waits for work of another:
//
//   metadata  opened at connect: tree, completion, statistics and object views. Its statements
//             have a deadline (kCatalogDeadline), enforced by the server.
//   pages     table pages, counts and row updates: a pool of at most kPageSessions, opened on
//             demand, so a slow page never delays the tree and one page waiting on a lock does
//             not hold the next.
//   tabs      one per query tab, opened on the tab's first run and closed with the tab, so a
//             BEGIN or SET in one tab is not seen by another. At most kTabSessions.
//
// A server therefore holds at most 1 + kPageSessions + kTabSessions sessions, plus one per
// running export. When the server refuses one more (max_connections), the command that needed
// it fails with the server's text; a page then falls back to a page session already open.
// Nothing here is shared with another server. A server behind an SSH bastion has one SSH
// tunnel (ssh_tunnel.h), opened with the metadata session and closed with the last: every
// session of the server, exports included, is a channel of it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "runtime/fair_mutex.h"

namespace vantora {

inline constexpr std::size_t kPageSessions = 2;
inline constexpr std::size_t kTabSessions = 16;
// Catalog and statistics statements that run longer are cancelled by the server.
inline constexpr std::chrono::seconds kCatalogDeadline{30};

struct TabSessionClosed {
  bool closed = false;       // the tab had a session
  bool rolled_back = false;  // a transaction (or a running statement) was rolled back
};

class ServerSessions {
 public:
  // Opens the SSH tunnel when the request names one, then the metadata session; throws
  // ConnectionError when the server cannot be reached.
  static asio::awaitable<std::shared_ptr<ServerSessions>> open(ConnectionManager manager, ConnectRequest request);

  ServerSessions(ConnectionManager manager, ConnectRequest request, std::string metadata_id,
                 std::string server_version, std::shared_ptr<SshTunnel> tunnel = nullptr);

  const ConnectRequest& request() const { return request_; }
  // What a session of this server is opened with besides `request()`: `base` and the tunnel.
  SessionSetup setup(SessionSetup base = {}) const;
  const std::string& server_version() const { return server_version_; }
  const std::string& metadata_id() const { return metadata_id_; }

  asio::awaitable<Session> metadata();
  // A page session of the pool: a free one, else a new one while the pool has room, else the
  // one fewest wait for.
  asio::awaitable<Session> page();
  // The tab's own session, opened on its first use. ConnectionError when it cannot be opened.
  asio::awaitable<Session> tab(std::string tab_id);

  // Where the tab's transaction stands (nullopt: the tab has no session).
  asio::awaitable<std::optional<TransactionState>> tab_state(std::string tab_id);
  // Closes the tab's session; an open transaction is rolled back first, a running statement is
  // cancelled.
  asio::awaitable<TabSessionClosed> close_tab(std::string tab_id);
  // The server processes of every open session of this server (to tell the tool's own sessions
  // apart in the server's activity).
  asio::awaitable<std::vector<int>> backend_pids();
  // Closes every session of the server (on disconnect); open transactions end rolled back.
  asio::awaitable<void> close_all();

 private:
  struct Slot {
    FairMutex opening;  // one opener at a time
    // Guarded by the owner's mutex_:
    std::optional<std::string> connection_id;  // set once opened
    bool closed = false;                       // a session opened after this is closed at once
    std::atomic<std::size_t> users = 0;        // page pool: holders and waiters
  };

  asio::awaitable<std::string> opened_id(const std::shared_ptr<Slot>& slot, SessionSetup setup);
  std::shared_ptr<Slot> pick_page_slot();
  std::optional<std::string> other_opened_page(const std::shared_ptr<Slot>& failed);
  // Every session opened so far, the metadata session first; the caller holds mutex_.
  std::vector<std::string> opened_ids() const;
  // Counts one user of a page slot for as long as the returned handle lives.
  static std::shared_ptr<void> counted_use(std::shared_ptr<Slot> slot);

  ConnectionManager manager_;
  const ConnectRequest request_;
  const std::string metadata_id_;
  const std::string server_version_;
  const std::shared_ptr<SshTunnel> tunnel_;

  std::mutex mutex_;  // guards the tables below; never held across an await
  std::vector<std::shared_ptr<Slot>> pages_;
  std::unordered_map<std::string, std::shared_ptr<Slot>> tabs_;
  bool closed_ = false;
};

}  // namespace vantora
