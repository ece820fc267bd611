// Runs one fixed statement text on a held session.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <string>

#include "connection/connection_manager.h"

namespace vantora {

// The whole result (binary unless `options` says otherwise; with a row consumer, the rows' shape
// only); a failure is thrown as ConnectionError.
asio::awaitable<PgResult> fetch_result(Session& session,
                                       std::string sql, QueryParams params,
                                       StatementOptions options = {});

// The affected-row count; a failure is thrown as ConnectionError.
asio::awaitable<std::int64_t> execute_statement(Session& session, std::string sql,
                                                QueryParams params);

}  // namespace vantora
