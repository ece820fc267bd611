// Figures about the connected database and the server's roles, for the dashboard. Statement
// failures are thrown as ConnectionError.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// Fails with "Failed to get stats" when the statement returns no row.
asio::awaitable<Outcome<GetStatsResponse>> get_stats(Session& session);

// Every role of the server by name, with the roles it is a direct member of.
asio::awaitable<ListUsersResponse> list_users(Session& session);

// Every database of the server by name (templates only when `include_templates`), each with
// the reason the user cannot connect to it, if any. Run on the default database's session.
asio::awaitable<ListDatabasesResponse> list_databases(Session& session, bool include_templates);

}  // namespace vantora
