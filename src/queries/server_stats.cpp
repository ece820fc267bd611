/*
 * Each coroutine sends one fixed catalog query through fetch_result, wraps the reply in a
 * ResultReader and copies it by column position into a response struct. The SQL texts and the
 * readers are therefore tied: adding or moving a select column means renumbering the indexes in
 * the function that reads it. Nothing is kept between calls. An empty list of roles or databases
 * is an ordinary answer, while the one-row figures treat an empty result as a failure.
 */
#include "queries/server_stats.h"

#include "queries/result_reader.h"
#include "queries/statement.h"

namespace vantora {
namespace {

// Run on the user's session under the user's search_path: everything is named with its schema,
// so no object planted on the path runs in place of the catalog's own.

constexpr const char* kStatsSql = R"(
        SELECT
            pg_catalog.current_database() as database_name,
            pg_catalog.pg_database_size(pg_catalog.current_database()) as size_bytes,
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_tables WHERE schemaname OPERATOR(pg_catalog.<>) ALL (ARRAY['pg_catalog', 'information_schema']::pg_catalog.name[])) as table_count,
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_indexes WHERE schemaname OPERATOR(pg_catalog.<>) ALL (ARRAY['pg_catalog', 'information_schema']::pg_catalog.name[])) as index_count,
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_stat_activity WHERE datname OPERATOR(pg_catalog.=) pg_catalog.current_database()) as active_connections,
            (SELECT setting::int FROM pg_catalog.pg_settings WHERE name OPERATOR(pg_catalog.=) 'max_connections'::pg_catalog.text) as max_connections,
            pg_catalog.version() as postgres_version
    )";

// The left joins keep a role that belongs to no other: its single joined row has a null m.rolname,
// the FILTER drops it, array_agg over nothing gives NULL, and COALESCE turns that into an empty
// array. A role granted two others joins to two rows, which GROUP BY folds into one row with two
// names. The order inside the array is unspecified, since only the outer rows are sorted.
constexpr const char* kRolesSql = R"(
        SELECT
            r.rolname as name,
            r.rolsuper as is_superuser,
            r.rolcanlogin as can_login,
            r.rolcreatedb as can_create_db,
            r.rolcreaterole as can_create_role,
            COALESCE(
                pg_catalog.array_agg(m.rolname) FILTER (WHERE m.rolname IS NOT NULL),
                ARRAY[]::pg_catalog.text[]
            ) as member_of
        FROM pg_catalog.pg_roles r
        LEFT JOIN pg_catalog.pg_auth_members am ON am.member OPERATOR(pg_catalog.=) r.oid
        LEFT JOIN pg_catalog.pg_roles m ON m.oid OPERATOR(pg_catalog.=) am.roleid
        GROUP BY r.rolname, r.rolsuper, r.rolcanlogin, r.rolcreatedb, r.rolcreaterole
        ORDER BY r.rolname
    )";

// Sizes only where the user may connect: pg_database_size refuses the others (the CASE is
// evaluated first, so it is never asked).
constexpr const char* kDatabasesSql = R"(
        SELECT
            d.datname::pg_catalog.text as name,
            pg_catalog.pg_encoding_to_char(d.encoding)::pg_catalog.text as encoding,
            CASE WHEN pg_catalog.has_database_privilege(d.oid, 'CONNECT')
                 THEN pg_catalog.pg_database_size(d.oid) END as size_bytes,
            d.datistemplate as is_template,
            d.datname OPERATOR(pg_catalog.=) pg_catalog.current_database() as is_default,
            d.datallowconn as allows_connections,
            pg_catalog.has_database_privilege(d.oid, 'CONNECT') as may_connect
        FROM pg_catalog.pg_database d
        WHERE $1::pg_catalog.bool OR NOT d.datistemplate
        ORDER BY d.datname
    )";

// The database's own setting is tested first, so one that allows no connections reports that even
// when the CONNECT right is missing too. nullopt means neither test objects.
std::optional<std::string> unreachable_reason(bool allows_connections, bool may_connect) {
  if (!allows_connections) return "the database does not allow connections";
  if (!may_connect) return "permission denied: no CONNECT right on this database";
  return std::nullopt;
}

}  // namespace

asio::awaitable<ListDatabasesResponse> list_databases(Session& session, bool include_templates) {
  // Bound as text and cast by the statement's $1::bool: "true" makes the WHERE hold for every row,
  // "false" leaves only non-templates.
  QueryParams params{include_templates ? "true" : "false"};
  auto result = co_await fetch_result(session, kDatabasesSql, std::move(params));
  // The reader gets the raw pointer, so `result` has to stay alive in this frame for as long as
  // rows are read.
  const ResultReader reader(result.get());
  ListDatabasesResponse response;
  for (int row = 0; row < reader.row_count(); ++row) {
    // A NULL size, from a database without the CONNECT right, is tested before it is read as an
    // integer and stays nullopt, so it can't be mistaken for a size of 0 bytes.
    response.databases.push_back({
        .name = reader.text(row, 0),
        .encoding = reader.text(row, 1),
        .size_bytes = reader.is_null(row, 2) ? std::nullopt : std::optional(reader.integer(row, 2)),
        .is_template = reader.boolean(row, 3),
        .is_default = reader.boolean(row, 4),
        .reason = unreachable_reason(reader.boolean(row, 5), reader.boolean(row, 6)),
    });
  }
  co_return response;
}

asio::awaitable<Outcome<GetStatsResponse>> get_stats(Session& session) {
  QueryParams no_params;
  auto result =
      co_await fetch_result(session, kStatsSql, std::move(no_params));
  const ResultReader reader(result.get());
  // The outer SELECT has no FROM and yields one row; the check keeps the reads of row 0 below from
  // running on an empty result.
  if (reader.row_count() == 0) co_return Outcome<GetStatsResponse>::failure("Failed to get stats");
  GetStatsResponse response;
  // active_connections counts the sessions of this database, this one included, whereas
  // max_connections is the limit of the whole server, so the two don't share a scope.
  response.stats = {
      .database_name = reader.text(0, 0),
      .size_bytes = reader.integer(0, 1),
      .table_count = reader.integer(0, 2),
      .index_count = reader.integer(0, 3),
      .active_connections = reader.integer(0, 4),
      .max_connections = reader.integer(0, 5),
      .postgres_version = reader.text(0, 6),
  };
  co_return response;
}

asio::awaitable<ListUsersResponse> list_users(Session& session) {
  QueryParams no_params;
  auto result =
      co_await fetch_result(session, kRolesSql, std::move(no_params));
  const ResultReader reader(result.get());
  ListUsersResponse response;
  for (int row = 0; row < reader.row_count(); ++row) {
    response.users.push_back({
        .name = reader.text(row, 0),
        .is_superuser = reader.boolean(row, 1),
        .can_login = reader.boolean(row, 2),
        .can_create_db = reader.boolean(row, 3),
        .can_create_role = reader.boolean(row, 4),
        .member_of = reader.text_array(row, 5),
    });
  }
  co_return response;
}

}  // namespace vantora
