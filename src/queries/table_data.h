// One page of a table or view: its column descriptors, the page's row objects (optionally
// sorted by one column) and the row count, read through one held session so its statements run
// back to back.
#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/cancellation_token.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// "" without a column; "ORDER BY <quoted column>" with an optional ASC or DESC (any letter
// case). Refuses a bad column name with its identifier message, then any other direction
// with "Invalid sort direction".
Outcome<std::string> order_clause(const std::optional<std::string>& order_by,
                                  const std::optional<std::string>& order_dir);

// A refused name or direction is the failure, before any data statement is sent; so are a read
// stopped by `token` ("Query cancelled") and a statement the server refused while reading the
// table (its text). Failures of the catalog statements are thrown as ConnectionError.
asio::awaitable<Outcome<GetTableDataResponse>> get_table_data(Session& session, GetTableDataRequest request,
                                                              std::shared_ptr<CancellationToken> token);

}  // namespace vantora
