#include "queries/statement.h"

namespace vantora {

// The arguments are moved out of named locals: g++ 12 mishandles some temporaries that are
// built inside a co_await expression.

asio::awaitable<PgResult> fetch_result(Session& session,
                                       std::string sql, QueryParams params,
                                       StatementOptions options) {
  auto result = co_await session.query_params(std::move(sql),
                                              std::move(params), std::move(options));
  co_return result;
}

asio::awaitable<std::int64_t> execute_statement(Session& session, std::string sql,
                                                QueryParams params) {
  auto count =
      co_await session.execute(std::move(sql), std::move(params));
  co_return count;
}

}  // namespace vantora
