/*
 * Builds the shared state and looks up a server's connection id, which is copied out under the
 * server_connections lock and returned with that lock released.
 */
#include "commands/db_state.h"

#include "commands/command_error.h"

namespace vantora {

DbState::DbState(asio::any_io_executor executor_)
    : executor(executor_), connection_manager(executor_) {}

asio::awaitable<std::string> get_connection_id(DbState& state, const std::string& server_id) {
  auto guard = co_await state.server_connections.mutex.lock();
  const auto& map = state.server_connections.value;
  if (auto found = map.find(server_id); found != map.end()) co_return found->second;
  throw CommandError("No connection found for server '" + server_id + "'");
}

}  // namespace vantora
