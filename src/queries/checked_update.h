// The edit of one cell (or several columns of one row) from the table view: written only when
// the row, found by the table's key, still holds the values the user saw. One statement,
// UPDATE ONLY … WHERE <key> AND <column as text> = <as loaded, as the column's type, as text>
// RETURNING *, every operator named with its schema, in a transaction of its own on the page
// session that is committed only when exactly one row changed. The key is checked to be the
// table's unique key and ONLY keeps the rows of tables that inherit from it out, so one row at
// most should match; a key whose index is stricter than the column's equality (a
// case-insensitive collation under a "C" index) can match more, and then nothing is saved.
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
