/*
 * Reads the connected database's schemas, relations with their columns, and functions into one
 * CatalogSnapshot, and condenses the state of the system catalogs into a short string to compare
 * it by. The statements are constant text put together from shared filter macros and run one after
 * another on the caller's session. Nothing here opens a transaction around them, so their rows can
 * come from slightly different moments. Columns arrive apart from their relations and are attached
 * through the relation's oid. An exception from a statement leaves the coroutine, so a partly
 * filled snapshot is not returned.
 */
#include "queries/catalog_snapshot.h"

#include <unordered_map>

#include "queries/catalog.h"
#include "queries/result_reader.h"
#include "queries/statement.h"

namespace vantora {
namespace {

// As every catalog statement of the core, these name each function, operator and type with
// its schema: they run under the user's search_path.

// xid has no ordering operators; its text as int8 has. The count catches a drop, the newest
// xmin a create, rename or alter (each writes a new row version). pg_type is read too: a column's
// and a function's types are shown by name, and renaming a type changes no other catalog.
constexpr const char* kFingerprintSql = R"(
        SELECT
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_namespace),
            (SELECT pg_catalog.max(x.xmin::pg_catalog.text::pg_catalog.int8) FROM pg_catalog.pg_namespace x),
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_class),
            (SELECT pg_catalog.max(x.xmin::pg_catalog.text::pg_catalog.int8) FROM pg_catalog.pg_class x),
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute),
            (SELECT pg_catalog.max(x.xmin::pg_catalog.text::pg_catalog.int8) FROM pg_catalog.pg_attribute x),
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_proc),
            (SELECT pg_catalog.max(x.xmin::pg_catalog.text::pg_catalog.int8) FROM pg_catalog.pg_proc x),
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_type),
            (SELECT pg_catalog.max(x.xmin::pg_catalog.text::pg_catalog.int8) FROM pg_catalog.pg_type x)
    )";

// The argument must be a string literal such as "n", because the alias is joined to its neighbours
// by literal concatenation. !~~ is the operator behind NOT LIKE, which has no spelling that takes
// a schema. The leading space keeps the text apart from a WHERE or AND that ends the raw string
// before it.
#define VANTORA_SNAPSHOT_SCHEMAS(n)                                                       \
  " " n ".nspname OPERATOR(pg_catalog.!~~) 'pg_toast%'::pg_catalog.text AND " n               \
    ".nspname OPERATOR(pg_catalog.!~~) 'pg_temp%'::pg_catalog.text"

// Schemas have a statement of their own, so one without relations or functions is still listed.
constexpr const char* kSchemasSql =
    "SELECT n.nspname FROM pg_catalog.pg_namespace n WHERE " VANTORA_SNAPSHOT_SCHEMAS("n") R"(
        ORDER BY n.nspname
    )";

// Both the relation and the column statement use this filter, so that column rows find their
// relation's entry; a kind added here also needs a branch in the CASE of kRelationsSql, or it is
// reported as 'table'. It expects the aliases c and n.
#define VANTORA_SNAPSHOT_RELATIONS                                                          \
  " c.relkind OPERATOR(pg_catalog.=) ANY (ARRAY['r', 'p', 'v', 'm', 'f']::pg_catalog.\"char\"[]) AND " \
  VANTORA_SNAPSHOT_SCHEMAS("n")

// The oid is read as int8 because it is an unsigned 32-bit number; it serves only to match columns
// to relations and does not enter the snapshot.
constexpr const char* kRelationsSql = R"(
        SELECT
            c.oid::pg_catalog.int8,
            n.nspname,
            c.relname,
            CASE WHEN c.relkind OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 'partitionedTable'
                 WHEN c.relkind OPERATOR(pg_catalog.=) 'v'::pg_catalog."char" THEN 'view'
                 WHEN c.relkind OPERATOR(pg_catalog.=) 'm'::pg_catalog."char" THEN 'materializedView'
                 WHEN c.relkind OPERATOR(pg_catalog.=) 'f'::pg_catalog."char" THEN 'foreignTable'
                 ELSE 'table' END::pg_catalog.text
        FROM pg_catalog.pg_class c
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace
        WHERE)" VANTORA_SNAPSHOT_RELATIONS R"(
        ORDER BY c.oid
    )";

// System columns have negative numbers, and a dropped column keeps its row in pg_attribute, hence
// the two conditions on a. A table has at most one primary key, so the LEFT JOIN does not multiply
// columns; without one, indkey is null and COALESCE gives false. With an indkey of "3 1", columns
// 1 and 3 are marked as key columns.
constexpr const char* kColumnsSql = R"(
        SELECT
            a.attrelid::pg_catalog.int8,
            a.attname,
            pg_catalog.format_type(a.atttypid, a.atttypmod),
            NOT a.attnotnull,
            COALESCE(a.attnum OPERATOR(pg_catalog.=) ANY (i.indkey::pg_catalog.int2[]), false)
        FROM pg_catalog.pg_attribute a
        JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) a.attrelid
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace
        LEFT JOIN pg_catalog.pg_index i ON i.indrelid OPERATOR(pg_catalog.=) a.attrelid AND i.indisprimary
        WHERE a.attnum OPERATOR(pg_catalog.>) 0::pg_catalog.int2 AND NOT a.attisdropped AND)"
    VANTORA_SNAPSHOT_RELATIONS R"(
        ORDER BY a.attrelid, a.attnum
    )";

// The NOT EXISTS drops functions that are an internal part of another object, such as the
// constructors of a range type. classid is compared as well because an oid is unique only within
// its own catalog. Overloads share a name, and their order among themselves is not fixed.
constexpr const char* kFunctionsSql = R"(
        SELECT
            n.nspname,
            p.proname,
            pg_catalog.pg_get_function_arguments(p.oid),
            pg_catalog.pg_get_function_result(p.oid),
            l.lanname,
            CASE WHEN p.prokind OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 'procedure'
                 WHEN p.prokind OPERATOR(pg_catalog.=) 'a'::pg_catalog."char" THEN 'aggregate'
                 WHEN p.prokind OPERATOR(pg_catalog.=) 'w'::pg_catalog."char" THEN 'window'
                 ELSE 'function' END::pg_catalog.text
        FROM pg_catalog.pg_proc p
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) p.pronamespace
        LEFT JOIN pg_catalog.pg_language l ON l.oid OPERATOR(pg_catalog.=) p.prolang
        WHERE n.nspname OPERATOR(pg_catalog.<>) ALL (ARRAY['pg_catalog', 'information_schema']::pg_catalog.name[])
          AND)" VANTORA_SNAPSHOT_SCHEMAS("n") R"(
          AND NOT EXISTS (
              SELECT FROM pg_catalog.pg_depend d
              WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_proc'::pg_catalog.regclass::pg_catalog.oid
                AND d.objid OPERATOR(pg_catalog.=) p.oid
                AND d.deptype OPERATOR(pg_catalog.=) 'i'::pg_catalog."char")
        ORDER BY n.nspname, p.proname
    )";

#undef VANTORA_SNAPSHOT_RELATIONS
#undef VANTORA_SNAPSHOT_SCHEMAS

// Callers keep the returned result in a local for as long as they use the reader built on its raw
// pointer.
asio::awaitable<PgResult> run(Session& session, const char* sql) {
  QueryParams no_params;
  co_return co_await fetch_result(session, sql, std::move(no_params));
}

}  // namespace

asio::awaitable<std::string> catalog_fingerprint(Session& session) {
  auto result = co_await run(session, kFingerprintSql);
  // A SELECT without FROM gives exactly one row, so row 0 is there to read.
  const ResultReader reader(result.get());
  std::string fingerprint;
  for (int column = 0; column < PQnfields(result.get()); ++column) {
    // The separator keeps neighbouring numbers distinct: 1 and 23 give "1:23", 12 and 3 give
    // "12:3".
    if (column > 0) fingerprint += ':';
    fingerprint += std::to_string(reader.integer(0, column));
  }
  co_return fingerprint;
}

asio::awaitable<CatalogSnapshot> catalog_snapshot(Session& session) {
  CatalogSnapshot snapshot;
  snapshot.fingerprint = co_await catalog_fingerprint(session);

  auto schemas = co_await run(session, kSchemasSql);
  const ResultReader schema_rows(schemas.get());
  for (int row = 0; row < schema_rows.row_count(); ++row) snapshot.schemas.push_back(schema_rows.text(row, 0));

  // Maps a relation's oid to its index in snapshot.relations. An index stays valid while the
  // vector grows, where a pointer or reference to an element might not.
  std::unordered_map<std::int64_t, std::size_t> relation_at;
  auto relations = co_await run(session, kRelationsSql);
  const ResultReader relation_rows(relations.get());
  for (int row = 0; row < relation_rows.row_count(); ++row) {
    // Must come before the push_back: the size at this point is the index the new entry will get,
    // 0 for the first relation.
    relation_at.emplace(relation_rows.integer(row, 0), snapshot.relations.size());
    snapshot.relations.push_back({
        .schema_name = relation_rows.text(row, 1),
        .name = relation_rows.text(row, 2),
        .kind = relation_rows.text(row, 3),
        .columns = {},
    });
  }

  // A relation created between the two statements has columns but no entry: skipped.
  auto columns = co_await run(session, kColumnsSql);
  const ResultReader column_rows(columns.get());
  for (int row = 0; row < column_rows.row_count(); ++row) {
    const auto found = relation_at.find(column_rows.integer(row, 0));
    if (found == relation_at.end()) continue;
    // Rows come ordered by attnum, so appending keeps the table's column order. A relation dropped
    // after its own statement ran stays in the snapshot, with an empty column list.
    snapshot.relations[found->second].columns.push_back({
        .name = column_rows.text(row, 1),
        .data_type = column_rows.text(row, 2),
        .is_nullable = column_rows.boolean(row, 3),
        .is_primary_key = column_rows.boolean(row, 4),
    });
  }

  auto functions = co_await run(session, kFunctionsSql);
  const ResultReader function_rows(functions.get());
  for (int row = 0; row < function_rows.row_count(); ++row) {
    // function_of_row picks the fields out of the row itself, so the select list of kFunctionsSql
    // has to stay in step with what it reads.
    snapshot.functions.push_back(function_of_row(function_rows, row));
  }
  co_return snapshot;
}

}  // namespace vantora
