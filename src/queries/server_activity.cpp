#include "queries/server_activity.h"

#include "queries/result_reader.h"
#include "queries/statement.h"
#include "runtime/utf8.h"

namespace vantora {
namespace {

// Everything named with its schema, operators included: no object planted on the search path
// runs in place of the catalog's own. pg_blocking_pids() takes the lock manager's locks, so it
// is asked only for sessions that wait on a lock.
constexpr const char* kActivitySql = R"(
SELECT pg_catalog.json_build_object(
  'takenAt', pg_catalog.date_part('epoch', pg_catalog.clock_timestamp()),
  'sessions', COALESCE(pg_catalog.json_agg(pg_catalog.json_strip_nulls(pg_catalog.json_build_object(
    'pid', s.pid,
    'user', s.usename,
    'database', s.datname,
    'application', s.application_name,
    'clientAddress', pg_catalog.host(s.client_addr),
    'backendType', s.backend_type,
    'state', s.state,
    'query', s.query,
    'backendStart', pg_catalog.date_part('epoch', s.backend_start),
    'transactionStart', pg_catalog.date_part('epoch', s.xact_start),
    'queryStart', pg_catalog.date_part('epoch', s.query_start),
    'stateChange', pg_catalog.date_part('epoch', s.state_change),
    'waitEventType', s.wait_event_type,
    'waitEvent', s.wait_event,
    'own', s.pid OPERATOR(pg_catalog.=) ANY ($1::pg_catalog.int4[]),
    'blockedBy', CASE WHEN s.wait_event_type OPERATOR(pg_catalog.=) 'Lock' THEN pg_catalog.pg_blocking_pids(s.pid) END,
    'waitingFor', (
      SELECT pg_catalog.json_build_object('lockType', l.locktype, 'mode', l.mode,
                                          'relation', l.relation::pg_catalog.regclass::pg_catalog.text)
      FROM pg_catalog.pg_locks l
      WHERE l.pid OPERATOR(pg_catalog.=) s.pid AND NOT l.granted
      LIMIT 1)
  )) ORDER BY s.pid), '[]'::pg_catalog.json))
FROM pg_catalog.pg_stat_activity s
WHERE $2::pg_catalog.bool OR NOT s.pid OPERATOR(pg_catalog.=) ANY ($1::pg_catalog.int4[])
)";

constexpr const char* kSettingsSql = R"(
SELECT pg_catalog.json_build_object('settings', COALESCE(pg_catalog.json_agg(pg_catalog.json_strip_nulls(
  pg_catalog.json_build_object(
    'name', name, 'setting', setting, 'unit', unit, 'category', category, 'description', short_desc,
    'context', context, 'source', source, 'sourceFile', sourcefile, 'bootValue', boot_val,
    'resetValue', reset_val, 'pendingRestart', pending_restart)) ORDER BY name), '[]'::pg_catalog.json))
FROM pg_catalog.pg_settings
)";

constexpr const char* kSpaceSql = R"(
SELECT pg_catalog.json_build_object(
  'databases', (
    SELECT COALESCE(pg_catalog.json_agg(pg_catalog.json_strip_nulls(pg_catalog.json_build_object(
      'name', d.datname,
      'sizeBytes', CASE WHEN pg_catalog.has_database_privilege(d.oid, 'CONNECT')
                        THEN pg_catalog.pg_database_size(d.oid) END)) ORDER BY d.datname), '[]'::pg_catalog.json)
    FROM pg_catalog.pg_database d
    WHERE d.datallowconn),
  'tables', (
    SELECT COALESCE(pg_catalog.json_agg(pg_catalog.json_strip_nulls(pg_catalog.json_build_object(
      'schema', t.schemaname, 'name', t.relname, 'totalBytes', t.total_bytes,
      'tableBytes', pg_catalog.pg_relation_size(t.relid), 'indexBytes', pg_catalog.pg_indexes_size(t.relid),
      'liveRows', t.n_live_tup, 'deadRows', t.n_dead_tup,
      'lastVacuum', pg_catalog.date_part('epoch', GREATEST(t.last_vacuum, t.last_autovacuum)),
      'lastAnalyze', pg_catalog.date_part('epoch', GREATEST(t.last_analyze, t.last_autoanalyze))))
      ORDER BY t.total_bytes DESC), '[]'::pg_catalog.json)
    FROM (SELECT s.*, pg_catalog.pg_total_relation_size(s.relid) AS total_bytes
          FROM pg_catalog.pg_stat_user_tables s ORDER BY total_bytes DESC LIMIT 25) t),
  'indexes', (
    SELECT COALESCE(pg_catalog.json_agg(pg_catalog.json_build_object(
      'schema', i.schemaname, 'table', i.relname, 'name', i.indexrelname, 'sizeBytes', i.size_bytes,
      'scans', i.idx_scan) ORDER BY i.size_bytes DESC), '[]'::pg_catalog.json)
    FROM (SELECT s.*, pg_catalog.pg_relation_size(s.indexrelid) AS size_bytes
          FROM pg_catalog.pg_stat_user_indexes s ORDER BY size_bytes DESC LIMIT 25) i))
)";

constexpr const char* kLockWaitSql = R"(
SELECT b.pid, b.query
FROM pg_catalog.pg_stat_activity b
WHERE b.pid OPERATOR(pg_catalog.=) ANY (pg_catalog.pg_blocking_pids($1::pg_catalog.int4))
ORDER BY b.pid
LIMIT 1
)";

constexpr const char* kCancelSql = "SELECT pg_catalog.pg_cancel_backend($1::pg_catalog.int4)";
constexpr const char* kTerminateSql = "SELECT pg_catalog.pg_terminate_backend($1::pg_catalog.int4)";

// The one JSON value the statement built, as valid UTF-8.
asio::awaitable<std::string> json_report(Session& session, std::string sql, QueryParams params) {
  auto result = co_await fetch_result(session, std::move(sql), std::move(params));
  const ResultReader reader(result.get());
  if (reader.row_count() == 0 || reader.is_null(0, 0)) throw ConnectionError::query_failed("the report returned no row");
  co_return valid_utf8(reader.text(0, 0));
}

std::string pid_array(const std::vector<int>& pids) {
  std::string text = "{";
  for (std::size_t i = 0; i < pids.size(); ++i) text += (i ? "," : "") + std::to_string(pids[i]);
  return text + "}";
}

}  // namespace

asio::awaitable<std::string> server_activity(Session& session, std::vector<int> own_pids, bool include_own) {
  QueryParams params{pid_array(own_pids), include_own ? "true" : "false"};
  co_return co_await json_report(session, kActivitySql, std::move(params));
}

asio::awaitable<std::string> server_settings(Session& session) {
  QueryParams no_params;
  co_return co_await json_report(session, kSettingsSql, std::move(no_params));
}

asio::awaitable<std::string> space_usage(Session& session) {
  QueryParams no_params;
  co_return co_await json_report(session, kSpaceSql, std::move(no_params));
}

asio::awaitable<LockWaitResponse> lock_wait(Session& session, int pid) {
  QueryParams params{std::to_string(pid)};
  auto result = co_await fetch_result(session, kLockWaitSql, std::move(params));
  const ResultReader reader(result.get());
  LockWaitResponse response;
  if (reader.row_count() == 0) co_return response;
  response.waiting = true;
  response.blocking_pid = reader.integer(0, 0);
  if (auto query = reader.optional_text(0, 1)) response.blocking_query = valid_utf8(*query);
  co_return response;
}

Outcome<BackendSignal> parse_backend_signal(const std::string& text) {
  if (text == "cancel") return BackendSignal::Cancel;
  if (text == "terminate") return BackendSignal::Terminate;
  return Outcome<BackendSignal>::failure("Unknown signal \"" + text + "\": expected \"cancel\" or \"terminate\"");
}

asio::awaitable<SignalBackendResponse> signal_backend(Session& session, int pid, BackendSignal signal) {
  SignalBackendResponse response;
  std::string sql = signal == BackendSignal::Cancel ? kCancelSql : kTerminateSql;
  QueryParams params{std::to_string(pid)};
  try {
    auto result = co_await fetch_result(session, std::move(sql), std::move(params));
    const ResultReader reader(result.get());
    response.success = reader.row_count() > 0 && reader.boolean(0, 0);
    if (!response.success) {
      response.error = "No server process with pid " + std::to_string(pid);
      response.error_code = FailureCode::NotFound;
    }
  } catch (const ConnectionError& error) {
    if (error.kind() != ConnectionError::Kind::QueryFailed) throw;
    response.error = error.text();  // e.g. no right to signal that session
    response.error_code = error.code();
  }
  co_return response;
}

}  // namespace vantora
