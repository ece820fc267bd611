// One cancellable run of a user's SQL text on a registered connection, with its result shaped
// as the page receives it.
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

inline constexpr std::int64_t kDefaultRowLimit = 1000;

// Runs `sql` until it ends or `token` is cancelled, whichever comes first, and answers with
// status "completed" (at most `limit` rows converted; a negative limit keeps every row),
// "cancelled" or "error". Rows are converted as they arrive, within `budget`;
// executionTimeMs is measured from the call to the statement's end. The execution ids are
// left for the caller to fill in. Never throws for anything the statement does.
asio::awaitable<ExecuteQueryResponse> execute_query_with_cancel(Session& session, std::string sql,
                                                                std::int64_t limit,
                                                                std::shared_ptr<CancellationToken> token,
                                                                ReplyBudget budget = {});

}  // namespace vantora
