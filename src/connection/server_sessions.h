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
// One database's sessions therefore number at most 1 + kPageSessions + kTabSessions, plus one
// per running export; the tab sessions of a server's databases share one TabQuota, so the
// server as a whole keeps to kTabSessions tab sessions (see ServerCluster). When the server
// refuses one more (max_connections), the command that needed it fails with the server's text; a page then falls back to a page session already open.
// Nothing here is shared with another server. A server behind an SSH bastion has one SSH
// tunnel (ssh_tunnel.h), opened with its default database's metadata session and closed with
// that database's last: every session of the server, its other databases' and exports included,
// is a channel of it.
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

// The tab sessions open in all the databases of one server, at most kTabSessions.
class TabQuota {
 public:
  // Counts one more tab session; false when kTabSessions are open already.
  bool take();
  void give_back();

 private:
  std::mutex mutex_;
  std::size_t used_ = 0;
};

struct TabSessionClosed {
  bool closed = false;       // the tab had a session
  bool rolled_back = false;  // a transaction (or a running statement) was rolled back
};

class ServerSessions {
 public:
  // Opens the metadata session, through `tunnel` when given (another database of the same server
  // shares its tunnel), else through a tunnel of its own when the request names one; throws
  // ConnectionError when the server cannot be reached. `tabs` counts the tab sessions (a quota
  // of its own when null).
  static asio::awaitable<std::shared_ptr<ServerSessions>> open(ConnectionManager manager, ConnectRequest request,
                                                               std::shared_ptr<TabQuota> tabs = nullptr,
                                                               std::shared_ptr<SshTunnel> tunnel = nullptr);

  ServerSessions(ConnectionManager manager, ConnectRequest request, std::string metadata_id,
                 std::string server_version, std::shared_ptr<TabQuota> tabs = nullptr,
                 std::shared_ptr<SshTunnel> tunnel = nullptr, bool owns_tunnel = true);

  const ConnectRequest& request() const { return request_; }
  // The SSH tunnel the sessions go through, null without one.
  const std::shared_ptr<SshTunnel>& tunnel() const { return tunnel_; }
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
  const std::shared_ptr<TabQuota> tab_quota_;
  const std::shared_ptr<SshTunnel> tunnel_;
  const bool owns_tunnel_;  // closes it with its last session (a shared one is the owner's)

  std::mutex mutex_;  // guards the tables below; never held across an await
  std::vector<std::shared_ptr<Slot>> pages_;
  std::unordered_map<std::string, std::shared_ptr<Slot>> tabs_;
  bool closed_ = false;
};

}  // namespace vantora
