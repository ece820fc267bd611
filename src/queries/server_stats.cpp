#include "queries/server_stats.h"

#include "queries/result_reader.h"
#include "queries/statement.h"

namespace vantora {
namespace {

constexpr const char* kStatsSql = R"(
        SELECT
            current_database() as database_name,
            pg_database_size(current_database()) as size_bytes,
            (SELECT COUNT(*) FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema')) as table_count,
            (SELECT COUNT(*) FROM pg_indexes WHERE schemaname NOT IN ('pg_catalog', 'information_schema')) as index_count,
            (SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()) as active_connections,
            (SELECT setting::int FROM pg_settings WHERE name = 'max_connections') as max_connections,
            version() as postgres_version
    )";

constexpr const char* kRolesSql = R"(
        SELECT
            r.rolname as name,
            r.rolsuper as is_superuser,
            r.rolcanlogin as can_login,
            r.rolcreatedb as can_create_db,
            r.rolcreaterole as can_create_role,
            COALESCE(
                array_agg(m.rolname) FILTER (WHERE m.rolname IS NOT NULL),
                ARRAY[]::text[]
            ) as member_of
        FROM pg_roles r
        LEFT JOIN pg_auth_members am ON am.member = r.oid
        LEFT JOIN pg_roles m ON m.oid = am.roleid
        GROUP BY r.rolname, r.rolsuper, r.rolcanlogin, r.rolcreatedb, r.rolcreaterole
        ORDER BY r.rolname
    )";

}  // namespace

asio::awaitable<Outcome<GetStatsResponse>> get_stats(ConnectionManager& manager,
                                                     std::string connection_id) {
  QueryParams no_params;
  auto result =
      co_await fetch_result(manager, std::move(connection_id), kStatsSql, std::move(no_params));
  const ResultReader reader(result.get());
  if (reader.row_count() == 0) co_return Outcome<GetStatsResponse>::failure("Failed to get stats");
  GetStatsResponse response;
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

asio::awaitable<ListUsersResponse> list_users(ConnectionManager& manager,
                                              std::string connection_id) {
  QueryParams no_params;
  auto result =
      co_await fetch_result(manager, std::move(connection_id), kRolesSql, std::move(no_params));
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
