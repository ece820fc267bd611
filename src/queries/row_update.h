// The edit of one row from the table view. Every write is checked (queries/checked_update.h):
// the row is found by the table's key and written only while it still holds the values the user
// saw, so a request must carry those values for every column it changes.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// Why the request's shape is refused, or "" when it is whole. Checked in this order: `updates`
// an object, not empty; `primaryKeyValues` an object, not empty; `expected` an object holding
// every column of `updates`.
std::string update_request_refusal(const UpdateRowRequest& request);

// A refused request is the failure; a table that cannot be edited, a wrong key, a read-only
// column, a changed row or a statement the server refuses answer success false with the reason.
asio::awaitable<Outcome<UpdateRowResponse>> update_row(Session& session, UpdateRowRequest request);

}  // namespace vantora
