// A run whose changes are undone: the statement runs inside a transaction (or, when the session
// is already in one, a savepoint) that is rolled back on the same connection before the answer.
// What a rollback cannot undo stays done: sequences advanced, deferred constraint triggers that
// would have fired at commit never run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "runtime/cancellation_token.h"
#include "types/records.h"
#include "values/result_rows.h"

namespace vantora {

// execute_query_with_cancel between the opening statement and the rollback. The caller holds
// the connection for the whole of it. A text that is not one statement, or whose statement
// would end or outlive the bracket (executor/run_statement_text.h), is refused before anything
// is sent. A cancelled statement is rolled back too: the rollback waits until the server has
// given the statement up. A failed rollback, or a session whose transaction does not stand
// afterwards as it stood before, makes the outcome an error. Never throws for anything the
// statements do.
asio::awaitable<ExecuteQueryResponse> execute_rolled_back(Session& session,
                                                          std::string sql, std::int64_t limit,
                                                          std::shared_ptr<CancellationToken> token,
                                                          ReplyBudget budget = {});

}  // namespace vantora
