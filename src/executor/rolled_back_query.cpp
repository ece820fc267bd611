#include "executor/rolled_back_query.h"

#include <utility>
#include <vector>

#include "executor/execute_query.h"
#include "executor/run_statement_text.h"

namespace vantora {
namespace {

constexpr const char* kSavepoint = "vantora_rolled_back";

struct Bracket {
  bool savepoint = false;  // inside the session's own transaction block
  std::vector<std::string> close;
};

// Opens the bracket: a savepoint inside the session's own transaction block, which then stays
// open with only this run's part undone, else a transaction of the run's own. In a failed
// transaction the savepoint fails, with the server's text.
asio::awaitable<Bracket> open_bracket(Session& session) {
  const std::string name = kSavepoint;
  const auto state = co_await session.transaction_state();
  Bracket bracket;
  bracket.savepoint = state && *state != TransactionState::Idle;
  if (bracket.savepoint) {
    std::string savepoint = "SAVEPOINT " + name;
    co_await session.query(std::move(savepoint));
    bracket.close = {"ROLLBACK TO SAVEPOINT " + name, "RELEASE SAVEPOINT " + name};
    co_return bracket;
  }
  std::string begin = "BEGIN";
  co_await session.query(std::move(begin));
  bracket.close = {"ROLLBACK"};
  co_return bracket;
}

// After the statement, the bracket must still be open: the run's transaction (or the session's,
// around the savepoint) in progress or failed, never ended.
bool still_open(const std::optional<TransactionState>& state) {
  return state == TransactionState::InTransaction || state == TransactionState::Failed;
}

constexpr const char* kBracketLost =
    "The statement ended the transaction the run is undone by; what it changed may have been kept";

ExecuteQueryResponse failed(const std::string& error, FailureCode code) {
  ExecuteQueryResponse response;
  response.status = "error";
  response.error = error;
  response.error_code = code;
  return response;
}

}  // namespace

asio::awaitable<ExecuteQueryResponse> execute_rolled_back(Session& session,
                                                          std::string sql, std::int64_t limit,
                                                          std::shared_ptr<CancellationToken> token,
                                                          ReplyBudget budget) {
  if (token->cancelled()) {
    // Nothing is sent for a run cancelled while it waited.
    co_return co_await execute_query_with_cancel(session, std::move(sql), limit,
                                                 std::move(token), budget);
  }
  if (auto refusal = rolled_back_run_refusal(sql); !refusal.empty()) co_return failed(refusal, FailureCode::Refused);
  // 1. Open the transaction or savepoint.
  Bracket bracket;
  try {
    bracket = co_await open_bracket(session);
  } catch (const ConnectionError& error) {
    co_return failed(error.text(), error.code());
  }
  // 2. The statement, cancellable as any run.
  auto response = co_await execute_query_with_cancel(session, std::move(sql), limit, token, budget);
  // 3. Undo it, after the server has let a cancelled statement go; then the session's own
  // transaction, if it had one, must stand as before the run.
  const auto elapsed = response.execution_time_ms;
  try {
    // (A cancelled statement may still be draining: its end is judged after the close.)
    const bool cancelled = response.status == "cancelled";
    if (!cancelled && !still_open(co_await session.transaction_state())) {
      response = failed(kBracketLost, FailureCode::Refused);
    } else {
      for (auto& statement : bracket.close) co_await session.query(std::move(statement));
      const auto after = co_await session.transaction_state();
      const bool as_before = bracket.savepoint ? after == TransactionState::InTransaction
                                               : after == TransactionState::Idle;
      if (!as_before) response = failed(kBracketLost, FailureCode::Refused);
    }
  } catch (const ConnectionError& error) {
    response = failed(error.text(), error.code());
  }
  response.execution_time_ms = elapsed;
  co_return response;
}

}  // namespace vantora
