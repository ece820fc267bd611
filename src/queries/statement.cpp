#include "queries/statement.h"

namespace vantora {

// The arguments are moved out of named locals: g++ 12 mishandles some temporaries that are
// built inside a co_await expression.

asio::awaitable<PgResult> fetch_result(ConnectionManager& manager, std::string connection_id,
                                       std::string sql, QueryParams params,
                                       StatementOptions options) {
  auto result = co_await manager.query_params(std::move(connection_id), std::move(sql),
                                              std::move(params), std::move(options));
  co_return result;
}

asio::awaitable<std::int64_t> execute_statement(ConnectionManager& manager,
                                                std::string connection_id, std::string sql,
                                                QueryParams params) {
  auto count =
      co_await manager.execute(std::move(connection_id), std::move(sql), std::move(params));
  co_return count;
}

}  // namespace vantora
