// One cancellable run of a user's SQL text on a registered connection, with its result shaped
// as the page receives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "executor/result_stream.h"
#include "runtime/cancellation_token.h"
#include "types/records.h"
#include "values/result_rows.h"

namespace vantora {

inline constexpr std::int64_t kDefaultRowLimit = 1000;

// Runs `sql` as one statement until it ends or `token` is cancelled, whichever comes first, and
// answers with status "completed" (at most `limit` rows converted; a negative limit keeps every
// row), "cancelled" or "error". Rows are converted as they arrive, within `budget`;
// executionTimeMs is measured from the call to the statement's end. `statements` holds the one
// statement's entry, spanning the whole text. The execution ids are left for the caller to fill
// in. Never throws for anything the statement does.
//
// Called on the connection's strand when a spilled statement passes the page: the first rows,
// with the stream's handle, while the statement goes on.
using PagePassed = std::function<void(QueryResult page)>;

// With `spill`, a result that passes the limit or the budget is spilled whole to a stream
// (executor/result_stream.h), `result.stream` names it, and `passed` hears of it at once.
asio::awaitable<ExecuteQueryResponse> execute_query_with_cancel(Session& session, std::string sql,
                                                                std::int64_t limit,
                                                                std::shared_ptr<CancellationToken> token,
                                                                ReplyBudget budget = {},
                                                                SpillRequest* spill = nullptr,
                                                                PagePassed passed = {});

// One statement as execute_query_with_cancel runs it.
struct RanStatement {
  // Its entry in a run's statements: status, kind, command tag, time, notices or failure (error
  // position as the server gave it, within `sql`); offset and length left at 0, `result` unset.
  StatementResult entry;
  // Completed: its rows as the response's `result` carries them (empty for a command).
  QueryResult rows;
  std::chrono::steady_clock::time_point finished_at;
};

// With `spill`, rows past the page go to a stream (`rows.stream`), and `passed` hears of it.
asio::awaitable<RanStatement> run_statement(Session& session, std::string sql, std::int64_t limit,
                                            std::shared_ptr<CancellationToken> token, ReplyBudget budget,
                                            SpillRequest* spill = nullptr, PagePassed passed = {});

// The number of characters (code points) of UTF-8 text: how the server and the page count.
std::int64_t character_count(std::string_view text);

}  // namespace vantora
