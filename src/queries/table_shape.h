// What a table page needs to know beyond its columns: the kind of relation, the key that
// identifies a row, and the columns that cannot be written.
#pragma once

#include <asio/awaitable.hpp>
#include <string>
#include <vector>

#include "connection/connection_manager.h"

namespace vantora {

struct TableShape {
  char kind = 'r';                            // pg_class.relkind
  std::vector<std::string> key_columns;       // primary key, else a unique index on NOT NULL columns
  std::vector<std::string> read_only_columns; // generated and GENERATED ALWAYS identity columns
  std::vector<std::string> json_columns;      // of type json or jsonb (json has no equality)

  bool is_view() const { return kind == 'v' || kind == 'm'; }
  bool has_row_ids() const { return kind == 'r' || kind == 'p' || kind == 'm'; }  // has ctid
};

// `qualified` is the quoted qualified name; an unknown relation is thrown as ConnectionError.
asio::awaitable<TableShape> get_table_shape(Session& session,
                                            std::string qualified);

// Why the rows of `shape` cannot be edited, or "" when they can.
std::string read_only_reason(const TableShape& shape);

}  // namespace vantora
