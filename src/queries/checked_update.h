// The edit of one cell (or several columns of one row) from the table view: written only when
// the row, found by the table's key, still holds the values the user saw. One statement,
// UPDATE … WHERE <key> AND <column> IS NOT DISTINCT FROM <as loaded> RETURNING *, so it is
// atomic on its own (and part of the session's transaction when one is open); the key is
// checked to be the table's unique key, so at most one row can match.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// Refusals of the request's shape (update_request_refusal) are failures; a table that cannot be edited, a wrong key, a read-only column, a server error
// or a changed row answer success false with the reason (conflict true and the row's current
// values for a changed row).
asio::awaitable<Outcome<UpdateRowResponse>> checked_update_row(Session& session,
                                                               UpdateRowRequest request);

}  // namespace vantora
