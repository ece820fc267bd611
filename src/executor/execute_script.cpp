/*
 * Runs a text of several SQL statements one after another on one session and gathers their
 * outcomes into a single response. A text with at most one statement goes whole to the
 * single-query function. Otherwise a loop splits off a statement, runs it with what is left of the
 * byte budget, and records its entry. Its rows wait in a pending slot until it is known whether
 * another statement follows: if so they move into its entry, if not they become the response's
 * result. The string-quoting setting is read again before each further split, as it decides where
 * statements end.
 */
#include "executor/execute_script.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "connection/transaction_state.h"
#include "executor/execute_query.h"
#include "executor/statement_split.h"

namespace vantora {
namespace {

// An unreported setting counts as on. It matters to the split because with "off" a backslash
// escapes a quote: in '\'; the literal is still open at the semicolon, while with "on" it has
// closed and the statement ends there.
asio::awaitable<bool> uses_standard_strings(Session& session) {
  const auto value = co_await session.parameter_status("standard_conforming_strings");
  co_return !value || *value != "off";
}

// Where the statement stands in the whole text, and the server's error position with it.
void place(StatementResult& entry, std::string_view text, const StatementSpan& span) {
  // Spans are in bytes, entries in characters: a statement that begins at byte 13, after "SELECT
  // 'é'; ", gets offset 12. The error position is not touched here; the script loop shifts it.
  entry.offset = character_count(text.substr(0, span.begin));
  entry.length = character_count(text.substr(span.begin, span.end - span.begin));
}

// The rows of a statement that has a following one travel in its own entry.
void keep_rows_in_entry(StatementResult& entry, std::optional<QueryResult>& rows) {
  // A command's empty result is dropped, and the slot is cleared either way for the next
  // statement.
  if (rows && entry.kind == "rows") entry.result = std::move(*rows);
  rows.reset();
}

// Milliseconds from `since` to now.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// The answer given while the last statement (at `span`) still streams: the statements before it
// as they ended, and its first rows.
PagePassed early_answer(SpillRequest* spill, const std::vector<StatementResult>& before, std::string_view text,
                        std::optional<StatementSpan> span, std::chrono::steady_clock::time_point started) {
  // An empty function tells run_statement that nobody wants the first page.
  if (!spill || !spill->early_reply) return {};
  // Holds a reference to `before` and a view of the text, so both must outlive the run. The
  // callers keep them in their own coroutine frames while they await it.
  return [spill, &before, text, span, started, statement_started = std::chrono::steady_clock::now()](QueryResult page) {
    ExecuteQueryResponse reply;
    reply.status = "completed";
    // Copied, because the script's own response still needs these entries when the run ends.
    reply.statements = before;
    StatementResult entry;
    entry.status = "completed";
    entry.kind = "rows";
    if (span) place(entry, text, *span);
    entry.execution_time_ms = elapsed_ms(statement_started);
    reply.statements.push_back(std::move(entry));
    reply.result = std::move(page);
    reply.transaction_status = std::string(transaction_state_name(TransactionState::Active));
    reply.execution_time_ms = elapsed_ms(started);
    spill->early_reply(std::move(reply));
  };
}

}  // namespace

asio::awaitable<ExecuteQueryResponse> execute_script_with_cancel(Session& session, std::string sql,
                                                                 std::int64_t limit,
                                                                 std::shared_ptr<CancellationToken> token,
                                                                 ReplyBudget budget, SpillRequest* spill) {
  const auto started = std::chrono::steady_clock::now();
  bool standard_strings = co_await uses_standard_strings(session);
  auto step = next_statement(sql, 0, standard_strings);
  // Testing `step` first also covers a text without any statement, where there is no `next` to
  // read.
  if (!step || !next_statement(sql, step->next, standard_strings)) {
    const auto span = step ? std::optional<StatementSpan>(step->span) : std::nullopt;
    // A named local, not a temporary, because the callback keeps a reference to it.
    const std::vector<StatementResult> none;
    auto passed = early_answer(spill, none, sql, span, started);
    // The text is copied, not moved: the callback's view and the place() call below still read it.
    // Error positions need no shift here, since the server received the whole text.
    auto response = co_await execute_query_with_cancel(session, sql, limit, std::move(token), budget, spill,
                                                       std::move(passed));
    if (span && response.statements.size() == 1) place(response.statements.front(), sql, *span);
    co_return response;
  }

  ExecuteQueryResponse response;
  response.status = "completed";
  std::optional<QueryResult> pending_rows;  // the latest statement's rows
  std::size_t rows_bytes = 0;
  auto finished_at = started;
  while (step) {
    auto statement = sql.substr(step->span.begin, step->span.end - step->span.begin);
    ReplyBudget left = budget;
    // Stops at zero instead of wrapping around: with a budget of 100 and 120 bytes already kept,
    // the next statement gets 0.
    left.max_rows_bytes = budget.max_rows_bytes > rows_bytes ? budget.max_rows_bytes - rows_bytes : 0;
    // Done before the run, so that an early answer made during it already carries the previous
    // statement's rows.
    if (!response.statements.empty()) keep_rows_in_entry(response.statements.back(), pending_rows);
    const bool last = !next_statement(sql, step->next, standard_strings);
    auto passed = last ? early_answer(spill, response.statements, sql, step->span, started) : PagePassed{};
    auto ran = co_await run_statement(session, std::move(statement), limit, token, left, spill, std::move(passed));
    finished_at = ran.finished_at;
    place(ran.entry, sql, step->span);
    // The server counted from the start of the statement it was sent. Position 8 in a statement at
    // offset 12 becomes 20 in the whole text, so place() must have set the offset first.
    if (ran.entry.error_fields && ran.entry.error_fields->position) {
      *ran.entry.error_fields->position += ran.entry.offset;
    }
    const bool completed = ran.entry.status == "completed";
    if (!completed) {
      response.status = ran.entry.status;
      response.error = ran.entry.error;
      response.error_code = ran.entry.error_code;
      // The entry is not yet added, so the size is its index: 2 when the third statement fails.
      if (ran.entry.status == "error") response.failed_statement = static_cast<std::int64_t>(response.statements.size());
    } else {
      // Measured before the rows are moved into the pending slot.
      rows_bytes += ran.rows.rows_json.size();
      pending_rows = std::move(ran.rows);
    }
    response.statements.push_back(std::move(ran.entry));
    if (!completed) break;
    standard_strings = co_await uses_standard_strings(session);  // a SET in the text may change it
    step = next_statement(sql, step->next, standard_strings);
  }
  // After a failure nothing is lost by skipping this: the previous rows moved into their entry
  // before the failing statement ran.
  if (response.status == "completed") {
    response.result = std::move(pending_rows);
  }
  response.execution_time_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(finished_at - started).count());
  co_return response;
}

}  // namespace vantora
