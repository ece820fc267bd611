// The registry of open connections. A copyable handle: copies share one registry guarded by
// its own asynchronous lock, which is held across every statement. Every failure is thrown as
// ConnectionError. A registered connection whose session has ended is opened again, once, with
// the same settings by the next statement that finds it so (nothing of that statement was sent
// yet); a user's statement (run_cancellable) is never re-run on its own.
#pragma once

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
#include "runtime/cancellation_token.h"
#include "types/records.h"

namespace vantora {

// Parameter values, sent as text with an unspecified type (the server infers it);
// nullopt is SQL NULL.
using QueryParams = std::vector<std::optional<std::string>>;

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
  // (extra_float_digits 3), and a SQL_ASCII database is read without conversion (its bytes are
  // whatever was stored; the JSON writer replaces what is not UTF-8).
  // ConnectionFailed when the server does not answer within kConnectDeadline.
  asio::awaitable<std::string> connect(const ConnectRequest& request);
  asio::awaitable<std::optional<std::string>> lookup_server_version(std::string connection_id);
  asio::awaitable<void> disconnect(std::string connection_id);

  // The whole result (binary format unless `options` says otherwise). Read columns by position
  // with PQgetvalue/PQgetlength. With a row consumer the rows go to it and the result returned
  // is their shape, without rows. ConnectionLost when the session ends under the statement, or
  // cannot be opened again.
  asio::awaitable<PgResult> query_params(std::string connection_id, std::string sql,
                                         QueryParams params, StatementOptions options = {});
  asio::awaitable<PgResult> query(std::string connection_id, std::string sql);
  // The affected-row count the server reports.
  asio::awaitable<std::int64_t> execute(std::string connection_id, std::string sql,
                                        QueryParams params);

  // The typname of every column of `result`, which came from this connection: built-in types
  // from a fixed table, the others from the connection's cache, filled by one pg_type look-up
  // on the same connection. Unknown types come back as their OID digits.
  asio::awaitable<TypeNames> type_names(std::string connection_id, const PGresult& result);

  // Runs `sql` (with `params` bound) in single-row mode until it ends or `token` is cancelled,
  // whichever comes first (a cancellation wins a tie, and one made before the call means the
  // statement is never sent). Keeps the first `keep` rows (all when negative) and counts the
  // rest (with a row consumer in `options`, every row goes to it and none is kept). A cancelled
  // statement is let go: a cancel request is sent to the server, and the connection's next
  // statement waits (at most kCancelRequestDeadline) until that request is done. Never throws
  // ConnectionError: failures are the Failed outcome, with the texts "Query failed: ",
  // "Connection lost: " or reconnected_text() when the session had ended and was opened again
  // without running the statement.
  asio::awaitable<QueryRun> run_cancellable(std::string connection_id, std::string sql,
                                            std::int64_t keep,
                                            std::shared_ptr<CancellationToken> token,
                                            StatementOptions options = {}, QueryParams params = {});

 private:
  struct Threads;
  struct Entry;
  struct Registry;
  struct Opened;
  ConnectionManager(std::shared_ptr<Threads> threads, std::shared_ptr<Registry> registry);

  asio::awaitable<Opened> open_verified(const ConnectRequest& request);
  // Replaces the entry's ended session by a new one; ConnectionLost when that fails.
  asio::awaitable<void> reopen(Entry& entry, const std::string& lost_because);
  // reconnected_text() when the session was opened again, the ConnectionLost text otherwise.
  asio::awaitable<std::string> reopen_for_user(Entry& entry, const std::string& lost_because);

  std::shared_ptr<Threads> threads_;
  std::shared_ptr<Registry> registry_;
};

}  // namespace vantora
