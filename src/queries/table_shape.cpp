/*
 * Reads the facts about one relation that decide how its rows can be addressed and whether they
 * can be edited, with a single catalog statement. get_table_shape sends the quoted name as a
 * parameter and copies the one result row into a TableShape by column position, so the SELECT list
 * and the reads must change together. The remaining functions touch no session: they answer from a
 * filled shape, looking up a column, building the table reference for a statement, or giving the
 * reason why editing is refused.
 */
#include "queries/table_shape.h"

#include "queries/identifier.h"
#include "queries/result_reader.h"
#include "queries/statement.h"

namespace vantora {
namespace {

// The key: the primary key, else the unique index (no predicate, no expressions, valid) on the
// fewest NOT NULL columns; only its key columns, not INCLUDE ones.
constexpr const char* kShapeSql = R"(
        SELECT
            CAST(c.relkind AS pg_catalog.text),
            ARRAY(
                SELECT CAST(a.attname AS pg_catalog.text)
                FROM (
                    SELECT i.indkey, i.indnkeyatts
                    FROM pg_catalog.pg_index i
                    WHERE i.indrelid OPERATOR(pg_catalog.=) c.oid
                      AND i.indisunique AND i.indisvalid
                      AND i.indpred IS NULL AND i.indexprs IS NULL
                      AND NOT EXISTS (
                          SELECT 1 FROM pg_catalog.pg_attribute n
                          WHERE n.attrelid OPERATOR(pg_catalog.=) c.oid
                            AND n.attnum OPERATOR(pg_catalog.=) ANY (CAST(i.indkey AS pg_catalog.int2[]))
                            AND NOT n.attnotnull)
                    ORDER BY i.indisprimary DESC, i.indnkeyatts, i.indexrelid
                    LIMIT 1
                ) k
                CROSS JOIN LATERAL pg_catalog.unnest(CAST(k.indkey AS pg_catalog.int2[]))
                    WITH ORDINALITY AS u(attnum, ord)
                JOIN pg_catalog.pg_attribute a
                  ON a.attrelid OPERATOR(pg_catalog.=) c.oid AND a.attnum OPERATOR(pg_catalog.=) u.attnum
                WHERE u.ord OPERATOR(pg_catalog.<=) k.indnkeyatts
                ORDER BY u.ord),
            ARRAY(
                SELECT CAST(a.attname AS pg_catalog.text)
                FROM pg_catalog.pg_attribute a
                WHERE a.attrelid OPERATOR(pg_catalog.=) c.oid
                  AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped
                  AND (a.attgenerated OPERATOR(pg_catalog.<>) '' OR a.attidentity OPERATOR(pg_catalog.=) 'a')
                ORDER BY a.attnum),
            ARRAY(
                SELECT CAST(a.attname AS pg_catalog.text)
                FROM pg_catalog.pg_attribute a
                WHERE a.attrelid OPERATOR(pg_catalog.=) c.oid
                  AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped
                  AND a.atttypid OPERATOR(pg_catalog.=) ANY (CAST('{114,3802}' AS pg_catalog.oid[]))
                ORDER BY a.attnum),
            ARRAY(
                SELECT CAST(a.attname AS pg_catalog.text)
                FROM pg_catalog.pg_attribute a
                WHERE a.attrelid OPERATOR(pg_catalog.=) c.oid
                  AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped
                ORDER BY a.attnum),
            ARRAY(
                SELECT CAST(n.nspname AS pg_catalog.text)
                FROM pg_catalog.pg_attribute a
                JOIN pg_catalog.pg_type t ON t.oid OPERATOR(pg_catalog.=) a.atttypid
                JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) t.typnamespace
                WHERE a.attrelid OPERATOR(pg_catalog.=) c.oid
                  AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped
                ORDER BY a.attnum),
            ARRAY(
                SELECT CAST(t.typname AS pg_catalog.text)
                FROM pg_catalog.pg_attribute a
                JOIN pg_catalog.pg_type t ON t.oid OPERATOR(pg_catalog.=) a.atttypid
                WHERE a.attrelid OPERATOR(pg_catalog.=) c.oid
                  AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped
                ORDER BY a.attnum),
            (SELECT pg_catalog.count(*)
             FROM pg_catalog.pg_inherits h
             WHERE h.inhparent OPERATOR(pg_catalog.=) c.oid)
        FROM pg_catalog.pg_class c
        WHERE c.oid OPERATOR(pg_catalog.=) CAST($1 AS pg_catalog.regclass)
    )";

}  // namespace

// The name travels as $1 and the server resolves it through the cast to regclass, so it has to
// arrive already quoted and qualified; an unquoted mixed-case name would be folded to lower case
// there.
asio::awaitable<TableShape> get_table_shape(Session& session,
                                            std::string qualified) {
  QueryParams params{std::move(qualified)};
  auto result = co_await fetch_result(session, kShapeSql, std::move(params));
  // The reader works on the pointer held by `result`, which therefore stays in scope until the
  // last read below.
  const ResultReader reader(result.get());
  TableShape shape;
  // Without a row the defaults stand: kind 'r' and no key, which read_only_reason reports as
  // read-only.
  if (reader.row_count() == 0) co_return shape;
  const std::string kind = reader.text(0, 0);
  shape.kind = kind.empty() ? 'r' : kind.front();
  // In index order, not table order. A primary key on three columns wins over a unique index on
  // one; without a primary key, a unique index on (b, c), both NOT NULL, wins over one on a
  // nullable a.
  shape.key_columns = reader.text_array(0, 1);
  shape.read_only_columns = reader.text_array(0, 2);
  shape.json_columns = reader.text_array(0, 3);
  // These three arrays are parallel: their subqueries use the same column filter and order by
  // attnum, so entry i of each describes the same column. A filter changed in one must change in
  // all three.
  const auto names = reader.text_array(0, 4);
  const auto type_schemas = reader.text_array(0, 5);
  const auto type_names = reader.text_array(0, 6);
  for (std::size_t i = 0; i < names.size() && i < type_schemas.size() && i < type_names.size(); ++i) {
    // The name comes from pg_type, so an integer column gets int4 in pg_catalog, and a varchar(20)
    // column gets varchar without its length.
    shape.columns.push_back({names[i], quote_unchecked(type_schemas[i]) + "." + quote_unchecked(type_names[i])});
  }
  // Counts direct children only; one is enough to make own_rows_only() true for an ordinary table.
  shape.child_tables = reader.integer(0, 7);
  co_return shape;
}

// The match is exact, including letter case. The pointer refers into `columns`, so it is valid
// only while the shape lives and that vector is unchanged.
const ShapeColumn* TableShape::column(const std::string& name) const {
  for (const auto& column : columns) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

// With two children, kind 'r' gives "ONLY " before the name, while kind 'p' gives the name alone.
// `qualified` is inserted as it stands, so it must already be quoted.
std::string TableShape::from_text(const std::string& qualified) const {
  return own_rows_only() ? "ONLY " + qualified : qualified;
}

// The kind is tested before the key because views and foreign tables normally have no key columns
// either, and would otherwise get the message about a missing key.
std::string read_only_reason(const TableShape& shape) {
  if (shape.is_view()) return "Read-only: views cannot be edited here";
  if (shape.kind == 'f') return "Read-only: foreign tables cannot be edited here";
  if (shape.key_columns.empty()) {
    return "Read-only: the table has no primary key or unique index on NOT NULL columns";
  }
  return std::string();
}

}  // namespace vantora
