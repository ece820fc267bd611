// One page of a table or view: its column descriptors, the page's row objects (optionally
// sorted by one column) and the exact row count. The caller holds the connection_manager
// lock for the whole read, so the three statements run back to back.
#pragma once

#include <asio/awaitable.hpp>
#include <optional>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// "" without a column; "ORDER BY <quoted column>" with an optional ASC or DESC (any letter
// case). Refuses a bad column name with its identifier message, then any other direction
// with "Invalid sort direction".
Outcome<std::string> order_clause(const std::optional<std::string>& order_by,
                                  const std::optional<std::string>& order_dir);

// A refused name or direction is the failure, before any data statement is sent; statement
// failures (unknown table or column, negative limit) are thrown as ConnectionError.
asio::awaitable<Outcome<GetTableDataResponse>> get_table_data(ConnectionManager& manager,
                                                              std::string connection_id,
                                                              GetTableDataRequest request);

}  // namespace vantora
