// The SQL that re-creates one catalog object, with the properties its view shows. Where the
// server has a function for an object's definition (views, indexes, constraints, triggers,
// functions) its text is used; tables, sequences, types, aggregates (ordered-set and
// hypothetical-set ones too) and extensions are assembled from their catalog rows.
// Identifiers in the text are quoted by the server (quote_ident) and literals here, so the
// text runs as it reads whatever the names hold; every object outside pg_catalog is named
// with its schema, so it runs the same under any search path.
#pragma once

#include <asio/awaitable.hpp>
#include <optional>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// kind: "table" (any table: ordinary, partitioned, a partition, foreign), "view",
// "materializedView", "sequence", "index", "constraint" and "trigger" (of table_name),
// "function" (with its argument list as the listings give it), "type" (an enum, domain,
// composite or range type) or "extension" (schema_name is ignored).
struct ObjectName {
  std::string kind;
  std::string schema_name;
  std::string name;
  std::optional<std::string> table_name;
  std::optional<std::string> arguments;
};

// An unknown kind, a missing table name, a name with a zero byte and an object that does not
// exist are failures.
asio::awaitable<Outcome<ObjectDdlResponse>> get_object_ddl(Session& session, ObjectName name);

}  // namespace vantora
