// What a table page needs to know beyond its columns: the kind of relation, the key that
// identifies a row, and the columns that cannot be written.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "connection/connection_manager.h"

namespace vantora {

struct ShapeColumn {
  std::string name;
  std::string type;  // the column's own type, schema-qualified and quoted, without a type modifier
};

struct TableShape {
  char kind = 'r';                            // pg_class.relkind
  std::vector<std::string> key_columns;       // primary key, else a unique index on NOT NULL columns
  std::vector<std::string> read_only_columns; // generated and GENERATED ALWAYS identity columns
  std::vector<std::string> json_columns;      // of type json or jsonb (json has no equality)
  std::vector<ShapeColumn> columns;           // every column, in order
  std::int64_t child_tables = 0;              // tables that inherit from it (or its partitions)

  bool is_view() const { return kind == 'v' || kind == 'm'; }
  bool has_row_ids() const { return kind == 'r' || kind == 'p' || kind == 'm'; }  // has ctid
  // An inheritance parent is read and written without its children's rows: its key is unique in
  // it alone, and row positions repeat from child to child. (A partitioned table holds no rows
  // of its own, so it is always read with its partitions.)
  bool own_rows_only() const { return kind != 'p' && child_tables > 0; }

  // The column named `name`, or nullptr when the relation has none.
  const ShapeColumn* column(const std::string& name) const;
  // `qualified` as a FROM or UPDATE target: "ONLY <qualified>" when own_rows_only().
  std::string from_text(const std::string& qualified) const;
};

// `qualified` is the quoted qualified name; an unknown relation is thrown as ConnectionError.
asio::awaitable<TableShape> get_table_shape(Session& session,
                                            std::string qualified);

// Why the rows of `shape` cannot be edited, or "" when they can.
std::string read_only_reason(const TableShape& shape);

}  // namespace vantora
