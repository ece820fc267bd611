// The UPDATE of the rows identified by primary-key values. Column names are quoted; values
// never enter the statement text: each one is a text parameter of unspecified type, so the
// server reads it as the column's type and no value can change what the statement does.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

struct UpdateStatement {
  std::string sql;
  QueryParams params;
};

// Checks the request in this order: `updates` an object, not empty; `primaryKeyValues` an
// object, not empty. Members are taken in ascending byte order of their names. A JSON null
// is written NULL in an assignment and IS NULL in a condition.
Outcome<UpdateStatement> build_update_statement(const UpdateRowRequest& request);

// A refused request is the failure; a statement the server refuses (or one that cannot be
// sent because a name or value holds a zero byte) answers success false with its text.
asio::awaitable<Outcome<UpdateRowResponse>> update_row(Session& session,
                                                       UpdateRowRequest request);

}  // namespace vantora
