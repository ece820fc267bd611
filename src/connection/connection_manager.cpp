/*
 * Opens, registers and runs statements on PostgreSQL sessions, each known to callers by a
 * generated id. A session is proved with a version query before it enters the registry, and
 * statements then run while the registry's lock is held. When a session turns out to be broken
 * before anything was sent, it is opened again under the same id: query_params then runs its
 * statement once more, while run_cancellable only reports that the user's statement did not run.
 * Managers made by with_empty_registry share the thread pools but not the sessions.
 */
#include "connection/connection_manager.h"

#include <chrono>
#include <unordered_map>
#include <utility>

#include <asio/thread_pool.hpp>

#include "connection/pg_connection.h"
#include "runtime/fair_mutex.h"
#include "runtime/uuid.h"

namespace vantora {

// Shared by a manager and those derived from it, so the pools last until the last of them lets go.
struct ConnectionManager::Threads {
  explicit Threads(asio::any_io_executor work) : executor(std::move(work)) {}

  asio::any_io_executor executor;
  // Separate pools, so a slow host resolution never delays a cancel request.
  asio::thread_pool connect_pool{2};
  // More than one, so a cancel request stuck on a host that does not answer delays no other.
  asio::thread_pool cancel_pool{3};

  BlockingExecutors blocking() { return {connect_pool.get_executor(), cancel_pool.get_executor()}; }
};

// One registered session. A reopen replaces the connection and version in place, so the caller's
// connection id stays valid.
struct ConnectionManager::Entry {
  std::string server_version;
  std::shared_ptr<PgConnection> connection;
  ConnectRequest request;  // to open the session again once it has ended
};

// A session that has passed the version query but is not registered yet.
struct ConnectionManager::Opened {
  std::shared_ptr<PgConnection> connection;
  std::string server_version;
};

struct ConnectionManager::Registry {

  // Held across a whole statement, not just the map lookup, so statements of one registry run one
  // after another and disconnect waits for them.
  FairMutex lock;
  std::unordered_map<std::string, Entry> entries;

  // The registered entry, or nullptr; the caller holds `lock` while it uses the entry.
  Entry* find(const std::string& connection_id) {
    auto it = entries.find(connection_id);
    return it == entries.end() ? nullptr : &it->second;
  }
};

namespace {

std::vector<Oid> column_types(const PGresult& result) {
  std::vector<Oid> types;
  for (int column = 0; column < PQnfields(&result); ++column) types.push_back(PQftype(&result, column));
  return types;
}

// The whole result of a statement, or the failure as ConnectionError.
PgResult result_or_throw(StatementOutcome outcome) {
  switch (outcome.kind) {
    case StatementOutcome::Kind::Ok: return std::move(outcome.result);
    case StatementOutcome::Kind::Failed: throw ConnectionError::query_failed(outcome.error);
    // From query_params, Broken arrives here only when the reopened session was broken as well.
    case StatementOutcome::Kind::Broken:
    case StatementOutcome::Kind::Lost: throw ConnectionError::connection_lost(outcome.error);
    case StatementOutcome::Kind::Abandoned: break;
  }
  // Only Abandoned gets this far.
  throw ConnectionError::query_failed("the statement was abandoned");
}

}  // namespace

ConnectionManager::ConnectionManager(asio::any_io_executor executor)
    : ConnectionManager(std::make_shared<Threads>(std::move(executor)), std::make_shared<Registry>()) {}

ConnectionManager::ConnectionManager(std::shared_ptr<Threads> threads, std::shared_ptr<Registry> registry)
    : threads_(std::move(threads)), registry_(std::move(registry)) {}

// The new manager sees none of this one's connection ids, and its statements do not wait for this
// one's lock.
ConnectionManager ConnectionManager::with_empty_registry() const {
  return ConnectionManager(threads_, std::make_shared<Registry>());
}

asio::awaitable<ConnectionManager::Opened> ConnectionManager::open_verified(const ConnectRequest& request) {
  // Open (the driver task starts with it), then prove the session with the version query.
  auto connection = co_await PgConnection::open(threads_->executor, threads_->blocking(), request);
  // One round trip both proves the session and sets it up. With extra_float_digits at 3, floats
  // are printed with enough digits to be read back exactly. On a SQL_ASCII server the client
  // encoding is set to the same, so no conversion takes place; otherwise the CASE gives NULL and
  // the encoding stays as it was. The false argument makes the settings last for the session, and
  // the pg_catalog prefixes keep the search path from choosing other functions.
  std::string sql =
      "SELECT pg_catalog.version(), pg_catalog.set_config('extra_float_digits', '3', false), "
      "CASE WHEN pg_catalog.current_setting('server_encoding') OPERATOR(pg_catalog.=) 'SQL_ASCII' "
      "THEN pg_catalog.set_config('client_encoding', 'SQL_ASCII', false) END";
  QueryParams no_params;
  auto version = co_await connection->statement(std::move(sql), std::move(no_params));
  const PGresult* result = version.result.get();
  // The null check must come before the PQ calls. An Ok outcome can still fail here, and then has
  // no error text of its own, hence the fixed message.
  if (version.kind != StatementOutcome::Kind::Ok || !result || PQntuples(result) != 1 || PQnfields(result) < 1) {
    // The session is in no registry yet, so nobody else would close it.
    connection->close();
    throw ConnectionError::query_failed(version.kind == StatementOutcome::Kind::Ok ? "the version query returned no row"
                                                                                   : version.error);
  }
  // Copied before the result goes out of scope at the end of this coroutine.
  std::string server_version(PQgetvalue(result, 0, 0), static_cast<std::size_t>(PQgetlength(result, 0, 0)));
  co_return Opened{std::move(connection), std::move(server_version)};
}

asio::awaitable<std::string> ConnectionManager::connect(const ConnectRequest& request) {
  // Opened before the lock is taken, so a slow or unreachable host does not hold up statements on
  // other sessions.
  auto opened = co_await open_verified(request);
  std::string connection_id = new_uuid_v4();
  auto guard = co_await registry_->lock.lock();
  // The request is kept with the entry because reopen needs the same settings later.
  registry_->entries[connection_id] =
      Entry{std::move(opened.server_version), std::move(opened.connection), request};
  co_return connection_id;
}

// The caller must hold the registry lock, since the entry is changed in place and used across a
// co_await.
asio::awaitable<void> ConnectionManager::reopen(Entry& entry, const std::string& lost_because) {
  std::optional<std::string> failure;
  try {
    // The old connection is replaced only after the new one is proved. If opening fails, the entry
    // keeps the old connection and its request, so a later statement can try again.
    auto opened = co_await open_verified(entry.request);
    entry.connection->close();
    entry.connection = std::move(opened.connection);
    entry.server_version = std::move(opened.server_version);
  } catch (const ConnectionError& error) {
    failure = error.text();
  }
  // Both reasons are reported: why the session was lost, then why connecting again failed.
  if (failure) throw ConnectionError::connection_lost(lost_because + " (connecting again failed: " + *failure + ")");
}

// An unknown id gives nullopt, where the statement methods report an error.
asio::awaitable<std::optional<std::string>> ConnectionManager::lookup_server_version(std::string connection_id) {
  auto guard = co_await registry_->lock.lock();
  auto it = registry_->entries.find(connection_id);
  if (it == registry_->entries.end()) co_return std::nullopt;
  co_return it->second.server_version;
}

// Waits for a running statement, because that statement holds the same lock; an unknown id throws.
asio::awaitable<void> ConnectionManager::disconnect(std::string connection_id) {
  auto guard = co_await registry_->lock.lock();
  auto it = registry_->entries.find(connection_id);
  if (it == registry_->entries.end()) throw ConnectionError::connection_not_found(connection_id);
  // The driver task ends; the session closes when its last reference goes.
  it->second.connection->close();
  registry_->entries.erase(it);
}

asio::awaitable<PgResult> ConnectionManager::query_params(std::string connection_id, std::string sql,
                                                          QueryParams params, StatementOptions options) {
  auto guard = co_await registry_->lock.lock();
  auto* entry = registry_->find(connection_id);
  if (!entry) throw ConnectionError::connection_not_found(connection_id);
  // Passed without a move, because the same text, parameters and options are needed again if the
  // session must be reopened.
  auto outcome = co_await entry->connection->statement(sql, params, options);
  if (outcome.kind == StatementOutcome::Kind::Broken) {
    // Nothing was sent: open the session again with the same settings, once, and run.
    co_await reopen(*entry, outcome.error);
    // Run once more only: a second Broken is not retried and leaves as a connection_lost error.
    // Lost is not retried at all.
    outcome = co_await entry->connection->statement(std::move(sql), std::move(params), std::move(options));
  }
  co_return result_or_throw(std::move(outcome));
}

asio::awaitable<PgResult> ConnectionManager::query(std::string connection_id, std::string sql) {
  QueryParams no_params;
  co_return co_await query_params(std::move(connection_id), std::move(sql), std::move(no_params));
}

asio::awaitable<std::int64_t> ConnectionManager::execute(std::string connection_id, std::string sql,
                                                         QueryParams params) {
  auto result = co_await query_params(std::move(connection_id), std::move(sql), std::move(params));
  // PQcmdTuples gives the row count as text, and an empty string for a command without one: an
  // UPDATE of five rows gives "5" and so 5, a CREATE TABLE gives "" and so 0.
  const std::string affected = PQcmdTuples(result.get());
  co_return affected.empty() ? 0 : std::stoll(affected);
}

asio::awaitable<TypeNames> ConnectionManager::type_names(std::string connection_id, const PGresult& result) {
  // Read from the result before the first suspension; only the list of OIDs is needed after that.
  auto types = column_types(result);
  auto guard = co_await registry_->lock.lock();
  auto* entry = registry_->find(connection_id);
  if (!entry) throw ConnectionError::connection_not_found(connection_id);
  co_return co_await entry->connection->type_names(std::move(types));
}

// Reports an unknown id, a failed statement and a cancellation in the returned run instead of
// throwing. The lock is awaited first, so a token may already be cancelled when the statement's
// turn comes.
asio::awaitable<QueryRun> ConnectionManager::run_cancellable(std::string connection_id, std::string sql,
                                                             std::int64_t keep,
                                                             std::shared_ptr<CancellationToken> token,
                                                             StatementOptions options, QueryParams params) {
  QueryRun run;
  auto guard = co_await registry_->lock.lock();
  auto* entry = registry_->find(connection_id);
  if (!entry) {
    run.outcome = QueryRun::Outcome::Failed;
    run.error = ConnectionError::connection_not_found(connection_id).text();
    run.finished_at = std::chrono::steady_clock::now();
    co_return run;
  }
  // A reference of its own, because a reopen below replaces the entry's pointer.
  auto connection = entry->connection;
  auto outcome =
      co_await connection->cancellable_statement(std::move(sql), keep, std::move(token), std::move(options),
                                                 std::move(params));
  // Taken before the type names are looked up, so that extra work does not count as the
  // statement's time.
  run.finished_at = std::chrono::steady_clock::now();
  switch (outcome.kind) {
    case StatementOutcome::Kind::Abandoned:
      run.outcome = QueryRun::Outcome::Cancelled;
      co_return run;
    case StatementOutcome::Kind::Failed:
      run.outcome = QueryRun::Outcome::Failed;
      run.error = ConnectionError::query_failed(outcome.error).text();
      co_return run;
    case StatementOutcome::Kind::Lost:
      run.outcome = QueryRun::Outcome::Failed;
      run.error = ConnectionError::connection_lost(outcome.error).text();
      co_return run;
    case StatementOutcome::Kind::Broken:
      // The user's statement is never re-run on its own: the session is opened again so the
      // next run works, and this one says that it did not run.
      run.outcome = QueryRun::Outcome::Failed;
      run.error = co_await reopen_for_user(*entry, outcome.error);
      // Taken again, so the reported time includes the attempt to reconnect.
      run.finished_at = std::chrono::steady_clock::now();
      co_return run;
    case StatementOutcome::Kind::Ok:
      break;
  }
  run.outcome = QueryRun::Outcome::Completed;
  run.rows = std::move(outcome.rows);
  run.shape = std::move(outcome.result);
  run.total_rows = outcome.row_count;
  // Without rows the type names are not looked up and stay empty.
  if (run.total_rows > 0 && run.shape) {
    auto types = column_types(*run.shape);
    run.type_names = co_await connection->type_names(std::move(types));
  }
  co_return run;
}

// Turns the result of a reopen into text for the run's error, so a failed reconnect is reported
// like a successful one and does not throw a ConnectionError.
asio::awaitable<std::string> ConnectionManager::reopen_for_user(Entry& entry, const std::string& lost_because) {
  std::optional<std::string> failure;
  try {
    co_await reopen(entry, lost_because);
  } catch (const ConnectionError& error) {
    failure = error.text();
  }
  co_return failure ? *failure : reconnected_text(lost_because);
}

}  // namespace vantora
