/*
 * Reads schemas, tables, columns, indexes and functions from PostgreSQL's system catalogs. Each
 * listing coroutine checks or quotes its names, puts them into QueryParams, awaits fetch_result
 * with one of the SQL constants and copies the rows into a response through a ResultReader.
 * Columns are read by position, so a select list and the code that reads it must change together.
 * The coroutines take names by value, which keeps them alive in the coroutine frame across the
 * await, but hold the session by reference, so the caller must keep it alive until the listing
 * finishes.
 */
#include "queries/catalog.h"

#include "queries/identifier.h"
#include "queries/result_reader.h"
#include "queries/statement.h"
#include "queries/tree_conditions.h"

namespace vantora {
namespace {

// The listings of every schema at once are capped at 500 rows; a listing narrowed to a schema
// or table is complete (LIMIT NULL is no limit), so the tree never shows a cut list.
//
// The statements below run on the user's own session, under the user's search_path. Every
// function, aggregate, operator, type and relation is therefore named with its schema: an
// object of the same name and argument types planted in a schema on the path must never run
// with the browsing role's rights.

constexpr const char* kSchemasSql = R"(
        SELECT
            n.nspname as name,
            CASE WHEN n.nspname OPERATOR(pg_catalog.=) ANY (ARRAY['pg_catalog', 'information_schema', 'pg_toast']::pg_catalog.name[])
                 OR n.nspname OPERATOR(pg_catalog.~~) 'pg_temp%'::pg_catalog.text
                 OR n.nspname OPERATOR(pg_catalog.~~) 'pg_toast_temp%'::pg_catalog.text
                 THEN true ELSE false END as is_system,
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_class c WHERE c.relnamespace OPERATOR(pg_catalog.=) n.oid AND c.relkind OPERATOR(pg_catalog.=) 'r'::pg_catalog."char") as table_count
        FROM pg_catalog.pg_namespace n
        WHERE n.nspname OPERATOR(pg_catalog.!~~) 'pg_toast%'::pg_catalog.text
        ORDER BY is_system, n.nspname
    )";

// Result columns 0 to 3 are read by list_tables. Only ordinary tables match: a partitioned table
// has relkind p. An unknown schema makes the subquery NULL, and the comparison then matches no
// row. The left join keeps tables that have no statistics row, whose estimate becomes 0. Key
// columns are sorted by their place in indkey, so PRIMARY KEY (b, a) gives b, a whatever the
// table's column order.
constexpr const char* kTablesSql = R"(
        SELECT
            c.relname as table_name,
            COALESCE(s.n_live_tup, 0)::bigint as estimated_row_count,
            COALESCE(pg_catalog.pg_total_relation_size(c.oid::pg_catalog.regclass), 0)::bigint as size_bytes,
            COALESCE(
                (SELECT pg_catalog.array_agg(a.attname ORDER BY pg_catalog.array_position(i.indkey::pg_catalog.int2[], a.attnum))
                 FROM pg_catalog.pg_index i
                 JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.oid AND a.attnum OPERATOR(pg_catalog.=) ANY (i.indkey::pg_catalog.int2[])
                 WHERE i.indrelid OPERATOR(pg_catalog.=) c.oid AND i.indisprimary),
                ARRAY[]::pg_catalog.text[]
            ) as primary_key_columns
        FROM pg_catalog.pg_class c
        LEFT JOIN pg_catalog.pg_stat_user_tables s ON s.relid OPERATOR(pg_catalog.=) c.oid
        WHERE c.relnamespace OPERATOR(pg_catalog.=) (SELECT ns.oid FROM pg_catalog.pg_namespace ns WHERE ns.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name)
          AND c.relkind OPERATOR(pg_catalog.=) 'r'::pg_catalog."char"
        ORDER BY c.relname
    )";

// $1 is cast to regclass, which reads it as SQL would: an unquoted Orders is folded to orders, so
// the name must arrive quoted, and an unknown table raises an error instead of giving no rows.
// Positive attnum leaves out system columns such as ctid. Dropped columns keep their number in the
// catalog, so ordinal_position can have gaps: after dropping column 2 of 3 the rest are 1 and 3.
constexpr const char* kColumnsSql = R"(
        SELECT
            a.attname as name,
            pg_catalog.format_type(a.atttypid, a.atttypmod) as data_type,
            NOT a.attnotnull as is_nullable,
            pg_catalog.pg_get_expr(d.adbin, d.adrelid) as default_value,
            COALESCE(pk.is_pk, false) as is_primary_key,
            a.attnum as ordinal_position
        FROM pg_catalog.pg_attribute a
        LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid OPERATOR(pg_catalog.=) a.attrelid AND d.adnum OPERATOR(pg_catalog.=) a.attnum
        LEFT JOIN (
            SELECT pg_catalog.unnest(i.indkey::pg_catalog.int2[]) as attnum, true as is_pk
            FROM pg_catalog.pg_index i
            WHERE i.indrelid OPERATOR(pg_catalog.=) $1::pg_catalog.regclass::pg_catalog.oid AND i.indisprimary
        ) pk ON pk.attnum OPERATOR(pg_catalog.=) a.attnum
        WHERE a.attrelid OPERATOR(pg_catalog.=) $1::pg_catalog.regclass::pg_catalog.oid
          AND a.attnum OPERATOR(pg_catalog.>) 0::pg_catalog.int2
          AND NOT a.attisdropped
        ORDER BY a.attnum
    )";

// An expression has attnum 0 in indkey and matches no attribute, so an index on (lower(a), b)
// lists only b; the left join keeps an index made of expressions alone. Grouping by i.oid folds
// the attribute rows back into one row per index and lets pg_relation_size use the oid. The CASE
// in LIMIT has no ELSE: with $1 set to app and $2 NULL it yields NULL, so nothing is cut. The
// condition macro also filters the index count in catalog_objects.cpp.
constexpr const char* kIndexesSql = R"(
        SELECT
            n.nspname as schema_name,
            t.relname as table_name,
            i.relname as index_name,
            pg_catalog.array_agg(a.attname ORDER BY pg_catalog.array_position(ix.indkey::pg_catalog.int2[], a.attnum)) as columns,
            ix.indisunique as is_unique,
            ix.indisprimary as is_primary,
            pg_catalog.pg_relation_size(i.oid::pg_catalog.regclass) as size_bytes,
            am.amname as index_type
        FROM pg_catalog.pg_index ix
        JOIN pg_catalog.pg_class i ON i.oid OPERATOR(pg_catalog.=) ix.indexrelid
        JOIN pg_catalog.pg_class t ON t.oid OPERATOR(pg_catalog.=) ix.indrelid
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) t.relnamespace
        JOIN pg_catalog.pg_am am ON am.oid OPERATOR(pg_catalog.=) i.relam
        LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) t.oid AND a.attnum OPERATOR(pg_catalog.=) ANY (ix.indkey::pg_catalog.int2[])
        WHERE)" VANTORA_TREE_INDEX("$1", "$2") R"(
        GROUP BY n.nspname, t.relname, i.relname, ix.indisunique, ix.indisprimary, i.oid, am.amname
        ORDER BY n.nspname, t.relname, i.relname
        LIMIT CASE WHEN $1::pg_catalog.text IS NULL AND $2::pg_catalog.text IS NULL THEN 500 END
    )";

// Takes no parameters, so it must be sent with none. The limit applies after sorting, so the rows
// kept are the first 500 by schema and name. Overloads appear as separate rows with the same name
// and differ in their arguments.
constexpr const char* kAllFunctionsSql = R"(
        SELECT
            n.nspname as schema_name,
            p.proname as function_name,
            pg_catalog.pg_get_function_arguments(p.oid) as arguments,
            pg_catalog.pg_get_function_result(p.oid) as return_type,
            l.lanname as language,
            CASE WHEN p.prokind OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 'procedure'
                 WHEN p.prokind OPERATOR(pg_catalog.=) 'a'::pg_catalog."char" THEN 'aggregate'
                 WHEN p.prokind OPERATOR(pg_catalog.=) 'w'::pg_catalog."char" THEN 'window'
                 ELSE 'function' END::pg_catalog.text as kind
        FROM pg_catalog.pg_proc p
        LEFT JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) p.pronamespace
        LEFT JOIN pg_catalog.pg_language l ON l.oid OPERATOR(pg_catalog.=) p.prolang
        WHERE n.nspname OPERATOR(pg_catalog.<>) ALL (ARRAY['pg_catalog', 'information_schema']::pg_catalog.name[])
          AND)" VANTORA_TREE_FUNCTION R"(
        ORDER BY n.nspname, p.proname
        LIMIT 500
    )";

// The select list must stay the same as in kAllFunctionsSql, since function_of_row reads both by
// position. There is no exclusion of system schemas here, so pg_catalog can be listed when it is
// named.
constexpr const char* kSchemaFunctionsSql = R"(
        SELECT
            n.nspname as schema_name,
            p.proname as function_name,
            pg_catalog.pg_get_function_arguments(p.oid) as arguments,
            pg_catalog.pg_get_function_result(p.oid) as return_type,
            l.lanname as language,
            CASE WHEN p.prokind OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 'procedure'
                 WHEN p.prokind OPERATOR(pg_catalog.=) 'a'::pg_catalog."char" THEN 'aggregate'
                 WHEN p.prokind OPERATOR(pg_catalog.=) 'w'::pg_catalog."char" THEN 'window'
                 ELSE 'function' END::pg_catalog.text as kind
        FROM pg_catalog.pg_proc p
        LEFT JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) p.pronamespace
        LEFT JOIN pg_catalog.pg_language l ON l.oid OPERATOR(pg_catalog.=) p.prolang
        WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
          AND)" VANTORA_TREE_FUNCTION R"(
        ORDER BY n.nspname, p.proname
    )";

// Text parameters travel as C strings, so a zero byte would cut a name short and make it
// match a different object. No catalog object has such a name: the listing is empty.
bool names_nothing(const std::optional<std::string>& name) {
  // An absent name gives false: it means "do not narrow", which is different from a name that
  // cannot exist.
  return name && name->find('\0') != std::string::npos;
}

}  // namespace

// No names are taken, so there is nothing to check before the statement is sent.
asio::awaitable<ListSchemasResponse> list_schemas(Session& session) {
  QueryParams no_params;
  auto result =
      co_await fetch_result(session, kSchemasSql, std::move(no_params));
  // The reader is given the raw pointer while result keeps ownership, so result has to outlive the
  // loop.
  const ResultReader reader(result.get());
  ListSchemasResponse response;
  for (int row = 0; row < reader.row_count(); ++row) {
    response.schemas.push_back({
        .name = reader.text(row, 0),
        .is_system = reader.boolean(row, 1),
        .table_count = reader.integer(row, 2),
    });
  }
  co_return response;
}

asio::awaitable<ListTablesResponse> list_tables(Session& session,
                                                std::string schema_name) {
  ListTablesResponse response;
  if (names_nothing(schema_name)) co_return response;
  // The name is copied here, not moved, because the loop below writes it into each record.
  QueryParams params{schema_name};
  auto result =
      co_await fetch_result(session, kTablesSql, std::move(params));
  const ResultReader reader(result.get());
  for (int row = 0; row < reader.row_count(); ++row) {
    response.tables.push_back({
        .schema_name = schema_name,
        .table_name = reader.text(row, 0),
        .estimated_row_count = reader.integer(row, 1),
        .size_bytes = reader.integer(row, 2),
        .has_oid = false,
        .primary_key_columns = reader.text_array(row, 3),
    });
  }
  co_return response;
}

asio::awaitable<Outcome<GetColumnsResponse>> get_table_columns(Session& session,
                                                               std::string schema_name,
                                                               std::string table_name) {
  auto qualified = quote_qualified_identifier(schema_name, table_name);
  // The quoted name goes into a regclass cast, where quoting decides which table is found, so a
  // refused name ends the call before anything reaches the server.
  if (!qualified) co_return Outcome<GetColumnsResponse>::failure(qualified.error());

  QueryParams params{std::move(qualified).value()};
  auto result =
      co_await fetch_result(session, kColumnsSql, std::move(params));
  const ResultReader reader(result.get());
  GetColumnsResponse response;
  for (int row = 0; row < reader.row_count(); ++row) {
    ColumnInfo column{
        .name = reader.text(row, 0),
        .data_type = reader.text(row, 1),
        .is_nullable = reader.boolean(row, 2),
        .default_value = reader.optional_text(row, 3),
        .is_primary_key = reader.boolean(row, 4),
        .ordinal_position = static_cast<std::int32_t>(reader.integer(row, 5)),
    };
    // The name is copied before the next line moves the whole column away; swapping the two would
    // record a moved-from name. Names are collected in column order, not key order: for columns a,
    // b with PRIMARY KEY (b, a) this gives a, b, while list_tables gives b, a.
    if (column.is_primary_key) response.primary_key_columns.push_back(column.name);
    response.columns.push_back(std::move(column));
  }
  co_return response;
}

asio::awaitable<ListIndexesResponse> list_indexes(Session& session,
                                                  std::optional<std::string> schema_name,
                                                  std::optional<std::string> table_name) {
  ListIndexesResponse response;
  if (names_nothing(schema_name) || names_nothing(table_name)) co_return response;
  // Both parameters are sent in every case, because the statement refers to $1 and $2 and tests
  // them for NULL to tell whether the listing is narrowed. The names are moved only after the
  // check above has read them.
  QueryParams params{std::move(schema_name), std::move(table_name)};
  auto result =
      co_await fetch_result(session, kIndexesSql, std::move(params));
  const ResultReader reader(result.get());
  for (int row = 0; row < reader.row_count(); ++row) {
    response.indexes.push_back({
        .schema_name = reader.text(row, 0),
        .table_name = reader.text(row, 1),
        .index_name = reader.text(row, 2),
        .columns = reader.text_array(row, 3),
        .is_unique = reader.boolean(row, 4),
        .is_primary = reader.boolean(row, 5),
        .size_bytes = reader.integer(row, 6),
        .index_type = reader.text(row, 7),
    });
  }
  co_return response;
}

// Shared by the two function statements and declared in the header, so it stands outside the
// unnamed namespace. The row must be below the reader's row count. The source stays absent because
// the statements do not select it.
DatabaseFunction function_of_row(const ResultReader& reader, int row) {
  return {
      .schema_name = reader.text(row, 0),
      .function_name = reader.text(row, 1),
      .arguments = reader.text(row, 2),
      .return_type = reader.text(row, 3),  // NULL for a procedure: ""
      .language = reader.text(row, 4),
      .source = std::nullopt,
      .kind = reader.text(row, 5),
  };
}

asio::awaitable<ListFunctionsResponse> list_functions(Session& session,
                                                      std::optional<std::string> schema_name) {
  ListFunctionsResponse response;
  if (names_nothing(schema_name)) co_return response;
  // The statement and the parameter count have to agree: PostgreSQL rejects a value bound to a
  // statement without $1. Both choices therefore test the same optional. An empty but present name
  // still picks the schema statement.
  const char* sql = schema_name ? kSchemaFunctionsSql : kAllFunctionsSql;
  QueryParams params;
  if (schema_name) params.push_back(std::move(schema_name));
  auto result = co_await fetch_result(session, sql, std::move(params));
  const ResultReader reader(result.get());
  for (int row = 0; row < reader.row_count(); ++row) response.functions.push_back(function_of_row(reader, row));
  co_return response;
}

}  // namespace vantora
