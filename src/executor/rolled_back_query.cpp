#include "executor/rolled_back_query.h"

#include <utility>
#include <vector>

#include "executor/execute_query.h"

namespace vantora {
namespace {

constexpr const char* kSavepoint = "vantora_rolled_back";

struct Bracket {
  std::vector<std::string> close;
};

// Opens the bracket. A savepoint succeeds only inside the session's own transaction block, which
// then stays open with only this run's part undone; outside one it fails harmlessly and a
// transaction of the run's own is begun. In a failed transaction BEGIN fails too, with the
// server's text.
asio::awaitable<Bracket> open_bracket(Session& session) {
  const std::string name = kSavepoint;
  bool in_block = true;
  try {
    std::string savepoint = "SAVEPOINT " + name;
    co_await session.query(std::move(savepoint));
  } catch (const ConnectionError& error) {
    if (error.kind() != ConnectionError::Kind::QueryFailed) throw;
    in_block = false;
  }
  Bracket bracket;
  if (in_block) {
    bracket.close = {"ROLLBACK TO SAVEPOINT " + name, "RELEASE SAVEPOINT " + name};
    co_return bracket;
  }
  std::string begin = "BEGIN";
  co_await session.query(std::move(begin));
  bracket.close = {"ROLLBACK"};
  co_return bracket;
}

ExecuteQueryResponse failed(const std::string& error) {
  ExecuteQueryResponse response;
  response.status = "error";
  response.error = error;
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
  // 1. Open the transaction or savepoint.
  Bracket bracket;
  try {
    bracket = co_await open_bracket(session);
  } catch (const ConnectionError& error) {
    co_return failed(error.text());
  }
  // 2. The statement, cancellable as any run.
  auto response = co_await execute_query_with_cancel(session, std::move(sql), limit, token, budget);
  // 3. Undo it, after the server has let a cancelled statement go.
  try {
    for (auto& statement : bracket.close) co_await session.query(std::move(statement));
  } catch (const ConnectionError& error) {
    const auto elapsed = response.execution_time_ms;
    response = failed(error.text());
    response.execution_time_ms = elapsed;
  }
  co_return response;
}

}  // namespace vantora
