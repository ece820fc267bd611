// The registry of open sessions. A copyable handle: copies share one registry. The registry's
// own lock guards only its table; each session has a lock of its own, held by a Session (below)
// for as long as its statements must run back to back, so work on one session never waits for
// another. Every failure is thrown as ConnectionError. A registered session that has ended is
// opened again, once, with the same settings by the next statement that finds it so (nothing of
// that statement was sent yet); a user's statement (run_cancellable) is never re-run on its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "connection/connection_error.h"
#include "connection/pg_result.h"
#include "connection/query_run.h"
#include "connection/statement_options.h"
#include "connection/transaction_state.h"
#include "runtime/fair_mutex.h"
#include "runtime/cancellation_token.h"
#include "types/records.h"

namespace vantora {

// Parameter values, sent as text with an unspecified type (the server infers it);
// nullopt is SQL NULL.
using QueryParams = std::vector<std::optional<std::string>>;

class SshTunnel;

// What a session is set up with besides the server's settings.
struct SessionSetup {
  // The server cancels any statement of the session that runs longer (none when unset).
  std::optional<std::chrono::milliseconds> statement_timeout;
  // The server's SSH tunnel: the session is a channel of it (opened again with it when lost),
  // and a session that ends with the tunnel says so ("Connection lost: SSH ...").
  std::shared_ptr<SshTunnel> tunnel;
};

class Session;

class ConnectionManager {
 public:
  // `executor` runs connection work; blocking libpq calls (host resolution at connect, cancel
  // requests) go to small pools of the manager's own, shared by its copies.
  explicit ConnectionManager(asio::any_io_executor executor);

  // A manager with a new, empty registry that shares this one's threads (the private manager
  // of a connection test).
  ConnectionManager with_empty_registry() const;

  // Opens, verifies with SELECT version(), registers; returns the new connection id. The same
  // statement settles the session: floats print with every digit they need to read back
  // (extra_float_digits 3), a SQL_ASCII database is read without conversion (its bytes are
  // whatever was stored; the JSON writer replaces what is not UTF-8), and `setup` is applied
  // (again whenever the session is opened anew). Holds no lock while it connects.
  // ConnectionFailed when the server does not answer within kConnectDeadline.
  asio::awaitable<std::string> connect(ConnectRequest request, SessionSetup setup = {});
  asio::awaitable<std::optional<std::string>> lookup_server_version(std::string connection_id);
  // Unregisters and closes the session; a statement running on it is let go.
  asio::awaitable<void> disconnect(std::string connection_id);

  // The session for statements that must run back to back: waits until no other holder has it.
  // ConnectionNotFound when no such session is registered.
  asio::awaitable<Session> acquire(std::string connection_id);

  // Where the session's transaction stands, without waiting for its holder (nullopt when it is
  // not registered or has ended).
  asio::awaitable<std::optional<TransactionState>> transaction_state(std::string connection_id);
  // The server process of the session, without waiting for its holder (nullopt as above).
  asio::awaitable<std::optional<int>> backend_pid(std::string connection_id);

 private:
  friend class Session;
  struct Threads;
  struct Entry;
  struct Registry;
  struct Opened;
  ConnectionManager(std::shared_ptr<Threads> threads, std::shared_ptr<Registry> registry);

  asio::awaitable<std::shared_ptr<Entry>> find(const std::string& connection_id);
  asio::awaitable<Opened> open_verified(const ConnectRequest& request, const SessionSetup& setup);
  // Replaces the entry's ended session by a new one; ConnectionLost when that fails.
  asio::awaitable<void> reopen(Entry& entry, const std::string& lost_because);
  // reconnected_text() when the session was opened again, the ConnectionLost text otherwise.
  asio::awaitable<std::pair<FailureCode, std::string>> reopen_for_user(Entry& entry,
                                                                     const std::string& lost_because);

  std::shared_ptr<Threads> threads_;
  std::shared_ptr<Registry> registry_;
};

// One registered session, held: while a Session exists nobody else runs a statement on it, so
// the statements made through it run back to back in the order they are awaited. Moveable;
// the hold ends when it goes.
class Session {
 public:
  Session(Session&&) noexcept;
  Session& operator=(Session&&) = delete;
  ~Session();

  // The whole result (binary format unless `options` says otherwise). Read columns by position
  // with PQgetvalue/PQgetlength. With a row consumer the rows go to it and the result returned
  // is their shape, without rows. ConnectionLost when the session ends under the statement, or
  // cannot be opened again.
  asio::awaitable<PgResult> query_params(std::string sql, QueryParams params, StatementOptions options = {});
  asio::awaitable<PgResult> query(std::string sql);
  // The affected-row count the server reports.
  asio::awaitable<std::int64_t> execute(std::string sql, QueryParams params);

  // The typname of every column of `result`, which came from this session: built-in types from
  // a fixed table, the others from the session's cache, filled by one pg_type look-up on it.
  // Unknown types come back as their OID digits.
  asio::awaitable<TypeNames> type_names(const PGresult& result);

  // Runs `sql` (with `params` bound) in single-row mode until it ends or `token` is cancelled,
  // whichever comes first (a cancellation wins a tie, and one made before the call means the
  // statement is never sent). Keeps the first `keep` rows (all when negative) and counts the
  // rest (with a row consumer in `options`, every row goes to it and none is kept). A cancelled
  // statement is let go: a cancel request is sent to the server, and the session's next
  // statement waits (at most kCancelRequestDeadline) until that request is done. Never throws
  // ConnectionError: failures are the Failed outcome, with the texts "Query failed: ",
  // "Connection lost: " or reconnected_text() when the session had ended and was opened again
  // without running the statement.
  asio::awaitable<QueryRun> run_cancellable(std::string sql, std::int64_t keep,
                                            std::shared_ptr<CancellationToken> token,
                                            StatementOptions options = {}, QueryParams params = {});

  // Where the session's transaction stands now (nullopt once it has ended).
  asio::awaitable<std::optional<TransactionState>> transaction_state();
  // The server process serving the session (nullopt once it has ended).
  asio::awaitable<std::optional<int>> backend_pid();
  // A setting the server reports to the client, as of the session's last statement.
  asio::awaitable<std::optional<std::string>> parameter_status(std::string name);

  // `keep` lives until the hold ends (a pool counts its users this way).
  void release_with(std::shared_ptr<void> keep) { released_with_ = std::move(keep); }

 private:
  friend class ConnectionManager;
  Session(ConnectionManager manager, std::shared_ptr<ConnectionManager::Entry> entry, FairMutex::Guard guard);

  ConnectionManager manager_;
  std::shared_ptr<ConnectionManager::Entry> entry_;
  FairMutex::Guard guard_;
  std::shared_ptr<void> released_with_;
};

}  // namespace vantora
