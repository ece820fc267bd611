// The catalog statements: schemas, tables, columns, indexes and functions of the connected
// database, read by column position into their records. Each function runs one statement on
// the session it is given. Failures of the statement are thrown as ConnectionError.
#pragma once

#include <asio/awaitable.hpp>
#include <optional>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

asio::awaitable<ListSchemasResponse> list_schemas(Session& session);

// An unknown schema yields an empty list.
asio::awaitable<ListTablesResponse> list_tables(Session& session, std::string schema_name);

// The columns in column-number order; primary_key_columns follows that order too. A refused
// schema or table name is the failure (nothing is sent); an unknown table is the server's.
asio::awaitable<Outcome<GetColumnsResponse>> get_table_columns(Session& session,
                                                               std::string schema_name,
                                                               std::string table_name);

// Absent names do not narrow the listing. Without either name at most 500 indexes; narrowed,
// every one. An index on expressions only has no columns.
asio::awaitable<ListIndexesResponse> list_indexes(Session& session,
                                                  std::optional<std::string> schema_name,
                                                  std::optional<std::string> table_name);

// Without a schema, every schema but pg_catalog and information_schema, at most 500 functions;
// with one, every function of it. A procedure's return type is the empty string. The functions
// the server makes for a type of its own (a range type's constructors) are left out.
class ResultReader;

// A function row as the function listings select it: schema, name, arguments, return type,
// language, kind.
DatabaseFunction function_of_row(const ResultReader& reader, int row);

asio::awaitable<ListFunctionsResponse> list_functions(Session& session,
                                                      std::optional<std::string> schema_name);

}  // namespace vantora
