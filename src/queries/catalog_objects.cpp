/*
 * Lists a schema's relations, types and object counts, a table's partitions, constraints and
 * triggers, and the database's extensions. Public coroutines turn away names holding a zero byte,
 * then hand a statement and its parameters to a shared reader: fetch_relations for relations and
 * partitions, fetch_objects for the rest, with table_parts in between for statements that take a
 * schema and a table. The counts are read directly. The shared readers work by column position, so
 * statements that feed the same reader must select the same columns in the same order. Macros hold
 * the SQL shared between statements.
 */
#include "queries/catalog_objects.h"

#include <optional>
#include <utility>

#include "queries/result_reader.h"
#include "queries/statement.h"
#include "queries/tree_conditions.h"

namespace vantora {
namespace {

// As in catalog.cpp, these run under the user's search_path: every function, operator, type
// and relation is named with its schema (IN and CASE x WHEN are avoided, they look up "="
// on the path).

// The kind name of pg_class row c.
#define VANTORA_RELATION_KIND                                                                  \
  "CASE WHEN c.relkind OPERATOR(pg_catalog.=) 'r'::pg_catalog.\"char\" THEN 'table'"           \
  "     WHEN c.relkind OPERATOR(pg_catalog.=) 'p'::pg_catalog.\"char\" THEN 'partitionedTable'" \
  "     WHEN c.relkind OPERATOR(pg_catalog.=) 'v'::pg_catalog.\"char\" THEN 'view'"            \
  "     WHEN c.relkind OPERATOR(pg_catalog.=) 'm'::pg_catalog.\"char\" THEN 'materializedView'" \
  "     WHEN c.relkind OPERATOR(pg_catalog.=) 'f'::pg_catalog.\"char\" THEN 'foreignTable'"    \
  "     ELSE 'sequence' END::pg_catalog.text"

// The columns every relation listing reads, in this order, from pg_class c and namespace n.
#define VANTORA_RELATION_COLUMNS                                                              \
  "n.nspname, c.relname, " VANTORA_RELATION_KIND ","                                          \
  " COALESCE(s.n_live_tup, 0)::pg_catalog.int8,"                                              \
  " (SELECT pg_catalog.count(*) FROM pg_catalog.pg_inherits h"                                \
  "   WHERE h.inhparent OPERATOR(pg_catalog.=) c.oid)::pg_catalog.int8,"                      \
  " CASE WHEN c.relispartition THEN pg_catalog.pg_get_expr(c.relpartbound, c.oid) END,"       \
  " pg_catalog.obj_description(c.oid, 'pg_class'::pg_catalog.name)"

// The column macro refers to the aliases c, n and s, so the FROM clause must supply all three. $1
// is the schema and $2 the LIKE pattern, or NULL when no name filter was given. The left join
// keeps relations without a statistics row, such as views, with an estimate of 0.
constexpr const char* kRelationsSql =
    "SELECT " VANTORA_RELATION_COLUMNS R"(
        FROM pg_catalog.pg_class c
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace
        LEFT JOIN pg_catalog.pg_stat_user_tables s ON s.relid OPERATOR(pg_catalog.=) c.oid
        WHERE)" VANTORA_TREE_RELATION("$1", "$2") R"(
        ORDER BY c.relname
    )";

// Lists direct children only; a child that is itself partitioned shows its own partition count,
// and its partitions take another call. The macro's subquery has its own h, which hides the h
// here, so it counts the children of c and not of the parent. The parent must have relkind p, so a
// table used for plain inheritance gives no rows. Partitions may live in other schemas, hence the
// schema is selected and sorted first.
constexpr const char* kPartitionsSql =
    "SELECT " VANTORA_RELATION_COLUMNS R"(
        FROM pg_catalog.pg_inherits h
        JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) h.inhrelid
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace
        LEFT JOIN pg_catalog.pg_stat_user_tables s ON s.relid OPERATOR(pg_catalog.=) c.oid
        WHERE h.inhparent OPERATOR(pg_catalog.=) (
                SELECT p.oid FROM pg_catalog.pg_class p
                JOIN pg_catalog.pg_namespace pn ON pn.oid OPERATOR(pg_catalog.=) p.relnamespace
                WHERE pn.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
                  AND p.relname OPERATOR(pg_catalog.=) $2::pg_catalog.name
                  AND p.relkind OPERATOR(pg_catalog.=) 'p'::pg_catalog."char")
        ORDER BY n.nspname, c.relname
    )";

// The oid of table $2 of schema $1, for the statements of a table's parts.
#define VANTORA_TABLE_OID                                                        \
  "(SELECT t.oid FROM pg_catalog.pg_class t"                                     \
  " JOIN pg_catalog.pg_namespace tn ON tn.oid OPERATOR(pg_catalog.=) t.relnamespace" \
  " WHERE tn.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name"                  \
  "   AND t.relname OPERATOR(pg_catalog.=) $2::pg_catalog.name)"

// ELSE can mean exclusion only because the WHERE clause admits just p, u, f, c and x; another
// letter added there needs its own WHEN. The first sort key is a boolean and false sorts before
// true, so the primary key comes first and the others follow by name. An unknown table makes the
// oid subquery NULL, which gives no rows.
constexpr const char* kConstraintsSql = R"(
        SELECT
            k.conname,
            CASE WHEN k.contype OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 'primary'
                 WHEN k.contype OPERATOR(pg_catalog.=) 'u'::pg_catalog."char" THEN 'unique'
                 WHEN k.contype OPERATOR(pg_catalog.=) 'f'::pg_catalog."char" THEN 'foreign'
                 WHEN k.contype OPERATOR(pg_catalog.=) 'c'::pg_catalog."char" THEN 'check'
                 ELSE 'exclusion' END::pg_catalog.text,
            pg_catalog.pg_get_constraintdef(k.oid, true),
            pg_catalog.obj_description(k.oid, 'pg_constraint'::pg_catalog.name)
        FROM pg_catalog.pg_constraint k
        WHERE k.conrelid OPERATOR(pg_catalog.=) )" VANTORA_TABLE_OID R"(
          AND k.contype OPERATOR(pg_catalog.=) ANY (ARRAY['p', 'u', 'f', 'c', 'x']::pg_catalog."char"[])
        ORDER BY k.contype OPERATOR(pg_catalog.<>) 'p'::pg_catalog."char", k.conname
    )";

// The constant second column fills the kind position that fetch_objects reads. Internal triggers,
// such as those that enforce foreign keys, are left out. A nonzero tgparentid marks a trigger
// cloned onto a partition from its parent, so such a trigger is listed at the parent alone.
constexpr const char* kTriggersSql = R"(
        SELECT
            g.tgname,
            'trigger'::pg_catalog.text,
            pg_catalog.pg_get_triggerdef(g.oid, true),
            pg_catalog.obj_description(g.oid, 'pg_trigger'::pg_catalog.name)
        FROM pg_catalog.pg_trigger g
        WHERE g.tgrelid OPERATOR(pg_catalog.=) )" VANTORA_TABLE_OID R"(
          AND NOT g.tgisinternal
          AND g.tgparentid OPERATOR(pg_catalog.=) 0::pg_catalog.oid
        ORDER BY g.tgname
    )";

// The third column depends on the kind: an enum gives its labels in sort order (sad, ok, happy), a
// domain its base type with modifier, a composite its live attribute names, and the rest the
// subtype of the range. Types without a relation have typrelid 0, so pg_class must be left joined
// or enums and domains would vanish.
constexpr const char* kTypesSql = R"(
        SELECT
            t.typname,
            CASE WHEN t.typtype OPERATOR(pg_catalog.=) 'e'::pg_catalog."char" THEN 'enum'
                 WHEN t.typtype OPERATOR(pg_catalog.=) 'd'::pg_catalog."char" THEN 'domain'
                 WHEN t.typtype OPERATOR(pg_catalog.=) 'c'::pg_catalog."char" THEN 'composite'
                 ELSE 'range' END::pg_catalog.text,
            CASE WHEN t.typtype OPERATOR(pg_catalog.=) 'e'::pg_catalog."char" THEN
                     (SELECT pg_catalog.string_agg(e.enumlabel::pg_catalog.text, ', '::pg_catalog.text ORDER BY e.enumsortorder)
                      FROM pg_catalog.pg_enum e WHERE e.enumtypid OPERATOR(pg_catalog.=) t.oid)
                 WHEN t.typtype OPERATOR(pg_catalog.=) 'd'::pg_catalog."char" THEN
                     pg_catalog.format_type(t.typbasetype, t.typtypmod)
                 WHEN t.typtype OPERATOR(pg_catalog.=) 'c'::pg_catalog."char" THEN
                     (SELECT pg_catalog.string_agg(a.attname::pg_catalog.text, ', '::pg_catalog.text ORDER BY a.attnum)
                      FROM pg_catalog.pg_attribute a
                      WHERE a.attrelid OPERATOR(pg_catalog.=) t.typrelid
                        AND a.attnum OPERATOR(pg_catalog.>) 0::pg_catalog.int2 AND NOT a.attisdropped)
                 ELSE (SELECT pg_catalog.format_type(r.rngsubtype, NULL) FROM pg_catalog.pg_range r
                       WHERE r.rngtypid OPERATOR(pg_catalog.=) t.oid)
            END,
            pg_catalog.obj_description(t.oid, 'pg_type'::pg_catalog.name)
        FROM pg_catalog.pg_type t
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) t.typnamespace
        LEFT JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) t.typrelid
        WHERE)" VANTORA_TREE_TYPE("$1") R"(
        ORDER BY t.typname
    )";

// The fifth column, the schema, sets this statement apart from the other three read by
// fetch_objects. Extensions belong to the whole database, so there is no schema to filter by and
// it takes no parameters. The version goes into the detail position.
constexpr const char* kExtensionsSql = R"(
        SELECT
            x.extname,
            'extension'::pg_catalog.text,
            x.extversion,
            pg_catalog.obj_description(x.oid, 'pg_extension'::pg_catalog.name),
            n.nspname
        FROM pg_catalog.pg_extension x
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) x.extnamespace
        ORDER BY x.extname
    )";

// The counts beside a schema's categories, by the conditions of the listings themselves; no
// size or statistic is read.
constexpr const char* kSchemaObjectCountsSql = R"(
        WITH relation AS (
            SELECT c.relkind FROM pg_catalog.pg_class c
            JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace
            WHERE)" VANTORA_TREE_RELATION("$1", "NULL") R"()
        SELECT
            pg_catalog.count(*) FILTER (WHERE r.relkind OPERATOR(pg_catalog.=) ANY (ARRAY['r', 'p']::pg_catalog."char"[])),
            pg_catalog.count(*) FILTER (WHERE r.relkind OPERATOR(pg_catalog.=) 'v'::pg_catalog."char"),
            pg_catalog.count(*) FILTER (WHERE r.relkind OPERATOR(pg_catalog.=) 'm'::pg_catalog."char"),
            pg_catalog.count(*) FILTER (WHERE r.relkind OPERATOR(pg_catalog.=) 'f'::pg_catalog."char"),
            pg_catalog.count(*) FILTER (WHERE r.relkind OPERATOR(pg_catalog.=) 'S'::pg_catalog."char"),
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_proc p
             JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) p.pronamespace
             WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name AND)" VANTORA_TREE_FUNCTION R"(),
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_type t
             JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) t.typnamespace
             LEFT JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) t.typrelid
             WHERE)" VANTORA_TREE_TYPE("$1") R"(),
            (SELECT pg_catalog.count(*) FROM pg_catalog.pg_index ix
             JOIN pg_catalog.pg_class i ON i.oid OPERATOR(pg_catalog.=) ix.indexrelid
             JOIN pg_catalog.pg_class t ON t.oid OPERATOR(pg_catalog.=) ix.indrelid
             JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) t.relnamespace
             WHERE)" VANTORA_TREE_INDEX("$1", "NULL") R"()
        FROM relation r
    )";

#undef VANTORA_RELATION_KIND
#undef VANTORA_RELATION_COLUMNS
#undef VANTORA_TABLE_OID

// Parameters travel as C strings: app followed by a zero byte and x would arrive as app and list
// the wrong schema. The callers test this before they build QueryParams.
bool has_zero_byte(const std::string& name) { return name.find('\0') != std::string::npos; }

// Serves statements whose select list is VANTORA_RELATION_COLUMNS; the positions 0 to 6 below
// follow that macro. The partition bound and the comment stay absent when NULL, so a relation that
// is no partition has no bound.
asio::awaitable<ListRelationsResponse> fetch_relations(Session& session, const char* sql,
                                                       QueryParams params) {
  auto result = co_await fetch_result(session, sql, std::move(params));
  const ResultReader reader(result.get());
  ListRelationsResponse response;
  for (int row = 0; row < reader.row_count(); ++row) {
    response.relations.push_back({
        .schema_name = reader.text(row, 0),
        .name = reader.text(row, 1),
        .kind = reader.text(row, 2),
        .estimated_row_count = reader.integer(row, 3),
        .partition_count = reader.integer(row, 4),
        .partition_bound = reader.optional_text(row, 5),
        .comment = reader.optional_text(row, 6),
    });
  }
  co_return response;
}

// Rows of (name, kind, detail, comment[, schema]); without a schema column, every object is
// of `schema_name`.
asio::awaitable<ListObjectsResponse> fetch_objects(Session& session, const char* sql,
                                                   QueryParams params, std::string schema_name,
                                                   std::optional<std::string> table_name) {
  auto result = co_await fetch_result(session, sql, std::move(params));
  const ResultReader reader(result.get());
  // The width belongs to the result, not to a row, so it is taken once and holds for an empty
  // result too. Four columns mean the caller's schema applies; with five, position 4 is read.
  const bool has_schema_column = PQnfields(result.get()) > 4;
  ListObjectsResponse response;
  for (int row = 0; row < reader.row_count(); ++row) {
    response.objects.push_back({
        .schema_name = has_schema_column ? reader.text(row, 4) : schema_name,
        .table_name = table_name,
        .name = reader.text(row, 0),
        .kind = reader.text(row, 1),
        .detail = reader.text(row, 2),
        .comment = reader.optional_text(row, 3),
    });
  }
  co_return response;
}

// Common path of constraints and triggers, whose statements both take the schema as $1 and the
// table as $2.
asio::awaitable<ListObjectsResponse> table_parts(Session& session, const char* sql,
                                                 std::string schema_name, std::string table_name) {
  if (has_zero_byte(schema_name) || has_zero_byte(table_name)) co_return ListObjectsResponse{};
  // The names are copied into the parameters because the originals are moved on to fetch_objects,
  // which writes them into each object.
  QueryParams params{schema_name, table_name};
  co_return co_await fetch_objects(session, sql, std::move(params), std::move(schema_name),
                                   std::move(table_name));
}

}  // namespace

// Makes a LIKE pattern that finds the text anywhere, with its wildcards taken literally: 50%_a
// becomes %50\%\_a%. Empty text gives %%, which matches any name. Working byte by byte is fine for
// UTF-8, since the three escaped characters are ASCII and do not occur inside a multi-byte
// character.
std::string like_contains_pattern(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    // Backslash is LIKE's default escape character.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

asio::awaitable<ListRelationsResponse> list_relations(Session& session, std::string schema_name,
                                                      std::optional<std::string> name_contains) {
  if (has_zero_byte(schema_name)) co_return ListRelationsResponse{};
  // The filter is checked as well, because a zero byte would cut the pattern short and lose its
  // closing percent sign.
  if (name_contains && has_zero_byte(*name_contains)) co_return ListRelationsResponse{};
  // Stays absent without a filter, which is not the same as a filter on empty text: the first
  // sends no pattern, the second sends %%.
  std::optional<std::string> pattern;
  if (name_contains) pattern = like_contains_pattern(*name_contains);
  QueryParams params{std::move(schema_name), std::move(pattern)};
  co_return co_await fetch_relations(session, kRelationsSql, std::move(params));
}

asio::awaitable<SchemaObjectCounts> count_schema_objects(Session& session, std::string schema_name) {
  // A name that cannot exist gets a default-constructed record, and nothing is sent.
  if (has_zero_byte(schema_name)) co_return SchemaObjectCounts{};
  QueryParams params{std::move(schema_name)};
  auto result = co_await fetch_result(session, kSchemaObjectCountsSql, std::move(params));
  const ResultReader reader(result.get());
  // Row 0 can be read without a check: the statement aggregates without GROUP BY, so it returns
  // exactly one row even for an unknown schema. Column 0 covers both ordinary and partitioned
  // tables. The positions follow the order of the select list, so a new count must be added in
  // both places.
  co_return SchemaObjectCounts{
      .tables = reader.integer(0, 0),
      .views = reader.integer(0, 1),
      .materialized_views = reader.integer(0, 2),
      .foreign_tables = reader.integer(0, 3),
      .sequences = reader.integer(0, 4),
      .functions = reader.integer(0, 5),
      .types = reader.integer(0, 6),
      .indexes = reader.integer(0, 7),
  };
}

// The table has to be the partitioned parent; naming a partition that is not itself partitioned,
// or an ordinary table, gives an empty list. The records have the same form as those of
// list_relations.
asio::awaitable<ListRelationsResponse> list_partitions(Session& session, std::string schema_name,
                                                       std::string table_name) {
  if (has_zero_byte(schema_name) || has_zero_byte(table_name)) co_return ListRelationsResponse{};
  QueryParams params{std::move(schema_name), std::move(table_name)};
  co_return co_await fetch_relations(session, kPartitionsSql, std::move(params));
}

// The zero-byte check happens in table_parts, so the names are passed on unchecked.
asio::awaitable<ListObjectsResponse> list_constraints(Session& session, std::string schema_name,
                                                      std::string table_name) {
  co_return co_await table_parts(session, kConstraintsSql, std::move(schema_name),
                                 std::move(table_name));
}

asio::awaitable<ListObjectsResponse> list_triggers(Session& session, std::string schema_name,
                                                   std::string table_name) {
  co_return co_await table_parts(session, kTriggersSql, std::move(schema_name),
                                 std::move(table_name));
}

asio::awaitable<ListObjectsResponse> list_types(Session& session, std::string schema_name) {
  if (has_zero_byte(schema_name)) co_return ListObjectsResponse{};
  // The name is copied because the next statement moves schema_name into fetch_objects, where it
  // labels the rows: this statement selects four columns and no schema.
  QueryParams params{schema_name};
  co_return co_await fetch_objects(session, kTypesSql, std::move(params), std::move(schema_name),
                                   std::nullopt);
}

asio::awaitable<ListObjectsResponse> list_extensions(Session& session) {
  QueryParams no_params;
  // The schema argument goes unread here, since the statement's fifth column supplies the schema
  // of each extension. No table name applies.
  co_return co_await fetch_objects(session, kExtensionsSql, std::move(no_params), "", std::nullopt);
}

}  // namespace vantora
