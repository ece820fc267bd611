// A user's SQL text run as written: statement by statement on the caller's session, each one
// ending as it would in psql (committed on its own, unless the text or an earlier run opened a
// transaction block), until the first that fails or is cancelled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "executor/result_stream.h"
#include "runtime/cancellation_token.h"
#include "types/records.h"
#include "values/result_rows.h"

namespace vantora {

// Splits `sql` (executor/statement_split.h, by the session's standard_conforming_strings, read
// again after every statement) and runs each statement with the extended protocol: one round
// trip per statement, and, unlike several statements in one simple-protocol message, no
// implicit transaction around them. A text of one statement (or none) is sent unchanged and
// answers exactly as execute_query_with_cancel.
//
// The answer lists every statement that ran, in order (offsets in characters of `sql`); the
// last one's rows are the response's `result`, the others' rows are in their entries. The first
// failure or cancellation ends the run and is the response's status and error; a server
// error's position is mapped into the whole text. Each statement gets `limit` rows; the rows of
// all together stay within `budget`. Never throws for anything the statements do.
//
// With `spill`, every result set that passes its page is spilled whole to a stream of its own
// (its `result.stream`). The last statement's answers early: when its rows pass the page,
// spill->early_reply is given the run so far (transaction status "active") while the statement
// goes on streaming; the statements before it have ended by then. Which statement is the last is
// decided by the split before it runs.
asio::awaitable<ExecuteQueryResponse> execute_script_with_cancel(Session& session, std::string sql,
                                                                 std::int64_t limit,
                                                                 std::shared_ptr<CancellationToken> token,
                                                                 ReplyBudget budget = {},
                                                                 SpillRequest* spill = nullptr);

}  // namespace vantora
