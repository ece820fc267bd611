#include "connection/connection_manager.h"

#include <chrono>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <asio/thread_pool.hpp>

#include "connection/pg_connection.h"
#include "connection/session_settings.h"
#include "connection/ssh_tunnel.h"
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

struct ConnectionManager::Entry {
  FairMutex lock;  // held by a Session: one holder runs statements at a time
  std::string server_version;
  ConnectRequest request;  // to open the session again once it has ended
  SessionSetup setup;
  std::uint64_t tunnel_generation = 0;  // the SSH connection the session runs through

  // The open session. Replaced only by a holder (reopen) but also read and closed by those who
  // do not wait for the holder (disconnect, transaction_state), hence a lock of its own.
  std::shared_ptr<PgConnection> current() {
    std::lock_guard hold(connection_mutex);
    return connection;
  }
  // Installs `next` unless the entry was closed meanwhile (then `next` is closed instead).
  bool replace(std::shared_ptr<PgConnection> next) {
    std::shared_ptr<PgConnection> previous;
    bool installed = false;
    {
      std::lock_guard hold(connection_mutex);
      installed = !closed;
      previous = installed ? std::exchange(connection, std::move(next)) : std::move(next);
    }
    previous->close();
    return installed;
  }
  void close() {
    std::shared_ptr<PgConnection> last;
    {
      std::lock_guard hold(connection_mutex);
      closed = true;
      last = connection;
    }
    last->close();
  }

  std::mutex connection_mutex;
  std::shared_ptr<PgConnection> connection;
  bool closed = false;
};

struct ConnectionManager::Opened {
  std::shared_ptr<PgConnection> connection;
  std::string server_version;
  std::uint64_t tunnel_generation = 0;
};

struct ConnectionManager::Registry {
  FairMutex lock;  // guards `entries` only; never held across a statement or a connect
  std::unordered_map<std::string, std::shared_ptr<Entry>> entries;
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

// A session that ended with its SSH connection says so, rather than libpq's "server closed
// the connection".
void blame_tunnel(const SessionSetup& setup, std::uint64_t generation, StatementOutcome& outcome) {
  if (!setup.tunnel) return;
  if (outcome.kind != StatementOutcome::Kind::Broken && outcome.kind != StatementOutcome::Kind::Lost) return;
  if (auto lost = setup.tunnel->lost_text(generation)) outcome.error = *lost;
}

// The statement that proves a new session and settles it (see ConnectionManager::connect).
std::string verify_statement(const SessionSetup& setup) {
  std::string sql =
      "SELECT pg_catalog.version(), pg_catalog.set_config('extra_float_digits', '3', false), "
      "CASE WHEN pg_catalog.current_setting('server_encoding') OPERATOR(pg_catalog.=) 'SQL_ASCII' "
      "THEN pg_catalog.set_config('client_encoding', 'SQL_ASCII', false) END";
  if (setup.statement_timeout) {
    sql += ", pg_catalog.set_config('statement_timeout', '" + std::to_string(setup.statement_timeout->count()) +
           "', false)";
  }
  return sql;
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

asio::awaitable<ConnectionManager::Opened> ConnectionManager::open_verified(const ConnectRequest& request,
                                                                            const SessionSetup& setup) {
  if (auto setting = setting_with_nul(request)) {
    throw ConnectionError::connection_failed("the " + std::string(*setting) +
                                             " holds a NUL byte, which no connection setting can carry");
  }
  // Through the tunnel, libpq reaches the channel's loopback port while `host` keeps naming
  // the server (TLS checks that name).
  std::optional<SshTunnel::Entrance> entrance;
  ConnectRequest reached = request;
  std::vector<std::string> addresses;
  if (setup.tunnel) {
    entrance = co_await setup.tunnel->enter();
    reached.port = entrance->port;
    addresses = {"127.0.0.1"};
  }
  // Open (the driver task starts with it), then prove the session with the version query.
  auto connection = co_await PgConnection::open(threads_->executor, threads_->blocking(), reached, addresses);
  std::string sql = verify_statement(setup);
  QueryParams no_params;
  auto version = co_await connection->statement(std::move(sql), std::move(no_params));
  const PGresult* result = version.result.get();
  if (version.kind != StatementOutcome::Kind::Ok || !result || PQntuples(result) != 1 || PQnfields(result) < 1) {
    connection->close();
    throw ConnectionError::query_failed(version.kind == StatementOutcome::Kind::Ok ? "the version query returned no row"
                                                                                   : version.error);
  }
  std::string server_version(PQgetvalue(result, 0, 0), static_cast<std::size_t>(PQgetlength(result, 0, 0)));
  co_return Opened{std::move(connection), std::move(server_version), entrance ? entrance->generation : 0};
}

asio::awaitable<std::string> ConnectionManager::connect(ConnectRequest request, SessionSetup setup) {
  auto opened = co_await open_verified(request, setup);
  auto entry = std::make_shared<Entry>();
  entry->server_version = std::move(opened.server_version);
  entry->connection = std::move(opened.connection);
  entry->tunnel_generation = opened.tunnel_generation;
  entry->request = std::move(request);
  entry->setup = setup;
  std::string connection_id = new_uuid_v4();
  auto guard = co_await registry_->lock.lock();
  registry_->entries.emplace(connection_id, std::move(entry));
  co_return connection_id;
}

asio::awaitable<std::shared_ptr<ConnectionManager::Entry>> ConnectionManager::find(const std::string& connection_id) {
  auto guard = co_await registry_->lock.lock();
  auto it = registry_->entries.find(connection_id);
  co_return it == registry_->entries.end() ? nullptr : it->second;
}

asio::awaitable<void> ConnectionManager::reopen(Entry& entry, const std::string& lost_because) {
  std::optional<std::string> failure;
  try {
    auto opened = co_await open_verified(entry.request, entry.setup);
    if (entry.replace(std::move(opened.connection))) {
      entry.server_version = std::move(opened.server_version);
      entry.tunnel_generation = opened.tunnel_generation;
    } else {
      failure = "the session was closed";
    }
  } catch (const ConnectionError& error) {
    failure = error.text();
  }
  if (failure) throw ConnectionError::connection_lost(lost_because + " (connecting again failed: " + *failure + ")");
}

asio::awaitable<std::pair<FailureCode, std::string>> ConnectionManager::reopen_for_user(
    Entry& entry, const std::string& lost_because) {
  std::optional<ConnectionError> failure;
  try {
    co_await reopen(entry, lost_because);
  } catch (const ConnectionError& error) {
    failure = error;
  }
  if (failure) co_return std::pair{failure->code(), failure->text()};
  co_return std::pair{FailureCode::Reconnected, reconnected_text(lost_because)};
}

asio::awaitable<std::optional<std::string>> ConnectionManager::lookup_server_version(std::string connection_id) {
  auto entry = co_await find(connection_id);
  if (!entry) co_return std::nullopt;
  auto hold = co_await entry->lock.lock();  // a reopen may be replacing it
  co_return entry->server_version;
}

asio::awaitable<void> ConnectionManager::disconnect(std::string connection_id) {
  std::shared_ptr<Entry> entry;
  {
    auto guard = co_await registry_->lock.lock();
    auto it = registry_->entries.find(connection_id);
    if (it == registry_->entries.end()) throw ConnectionError::connection_not_found(connection_id);
    entry = std::move(it->second);
    registry_->entries.erase(it);
  }
  // Closed without waiting for a holder: a running statement is let go, and a session that a
  // holder opens anew meanwhile is closed at once (Entry::replace).
  entry->close();
}

asio::awaitable<Session> ConnectionManager::acquire(std::string connection_id) {
  auto entry = co_await find(connection_id);
  if (!entry) throw ConnectionError::connection_not_found(connection_id);
  auto guard = co_await entry->lock.lock();
  co_return Session(*this, std::move(entry), std::move(guard));
}

asio::awaitable<std::optional<TransactionState>> ConnectionManager::transaction_state(std::string connection_id) {
  auto entry = co_await find(connection_id);
  if (!entry) co_return std::nullopt;
  auto connection = entry->current();
  co_return co_await connection->transaction_state();
}

asio::awaitable<std::optional<int>> ConnectionManager::backend_pid(std::string connection_id) {
  auto entry = co_await find(connection_id);
  if (!entry) co_return std::nullopt;
  auto connection = entry->current();
  co_return co_await connection->backend_pid();
}

// ---------------------------------------------------------------- Session

Session::Session(ConnectionManager manager, std::shared_ptr<ConnectionManager::Entry> entry, FairMutex::Guard guard)
    : manager_(std::move(manager)), entry_(std::move(entry)), guard_(std::move(guard)) {}

Session::Session(Session&&) noexcept = default;
Session::~Session() = default;

asio::awaitable<PgResult> Session::query_params(std::string sql, QueryParams params, StatementOptions options) {
  auto outcome = co_await entry_->current()->statement(sql, params, options);
  blame_tunnel(entry_->setup, entry_->tunnel_generation, outcome);
  if (outcome.kind == StatementOutcome::Kind::Broken) {
    // Nothing was sent: open the session again with the same settings, once, and run.
    co_await manager_.reopen(*entry_, outcome.error);
    outcome = co_await entry_->current()->statement(std::move(sql), std::move(params), std::move(options));
    blame_tunnel(entry_->setup, entry_->tunnel_generation, outcome);
  }
  co_return result_or_throw(std::move(outcome));
}

asio::awaitable<PgResult> Session::query(std::string sql) {
  QueryParams no_params;
  co_return co_await query_params(std::move(sql), std::move(no_params));
}

asio::awaitable<std::int64_t> Session::execute(std::string sql, QueryParams params) {
  auto result = co_await query_params(std::move(sql), std::move(params));
  const std::string affected = PQcmdTuples(result.get());
  co_return affected.empty() ? 0 : std::stoll(affected);
}

asio::awaitable<TypeNames> Session::type_names(const PGresult& result) {
  auto types = column_types(result);
  auto connection = entry_->current();
  co_return co_await connection->type_names(std::move(types));
}

asio::awaitable<std::optional<TransactionState>> Session::transaction_state() {
  auto connection = entry_->current();
  co_return co_await connection->transaction_state();
}

asio::awaitable<std::optional<int>> Session::backend_pid() {
  auto connection = entry_->current();
  co_return co_await connection->backend_pid();
}

asio::awaitable<std::optional<std::string>> Session::parameter_status(std::string name) {
  auto connection = entry_->current();
  co_return co_await connection->parameter_status(std::move(name));
}

asio::awaitable<QueryRun> Session::run_cancellable(std::string sql, std::int64_t keep,
                                                   std::shared_ptr<CancellationToken> token,
                                                   StatementOptions options, QueryParams params) {
  QueryRun run;
  auto connection = entry_->current();
  auto outcome =
      co_await connection->cancellable_statement(std::move(sql), keep, std::move(token), std::move(options),
                                                 std::move(params));
  blame_tunnel(entry_->setup, entry_->tunnel_generation, outcome);
  run.finished_at = std::chrono::steady_clock::now();
  run.notices = std::move(outcome.notices);
  run.notices_omitted = outcome.notices_omitted;
  switch (outcome.kind) {
    case StatementOutcome::Kind::Abandoned:
      run.outcome = QueryRun::Outcome::Cancelled;
      co_return run;
    case StatementOutcome::Kind::Failed:
      run.outcome = QueryRun::Outcome::Failed;
      run.error = ConnectionError::query_failed(outcome.error).text();
      run.error_fields = std::move(outcome.error_fields);
      co_return run;
    case StatementOutcome::Kind::Lost:
      run.outcome = QueryRun::Outcome::Failed;
      run.error = ConnectionError::connection_lost(outcome.error).text();
      run.error_code = FailureCode::ConnectionLost;
      co_return run;
    case StatementOutcome::Kind::Broken:
      // The user's statement is never re-run on its own: the session is opened again so the
      // next run works, and this one says that it did not run.
      run.outcome = QueryRun::Outcome::Failed;
      std::tie(run.error_code, run.error) = co_await manager_.reopen_for_user(*entry_, outcome.error);
      run.finished_at = std::chrono::steady_clock::now();
      co_return run;
    case StatementOutcome::Kind::Ok:
      break;
  }
  run.outcome = QueryRun::Outcome::Completed;
  run.rows = std::move(outcome.rows);
  run.shape = std::move(outcome.result);
  run.total_rows = outcome.row_count;
  if (run.total_rows > 0 && run.shape) {
    auto types = column_types(*run.shape);
    run.type_names = co_await connection->type_names(std::move(types));
  }
  co_return run;
}

}  // namespace vantora
