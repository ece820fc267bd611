/*
 * Supplies the id of an execution and adds it to or removes it from the shared table under the
 * executions lock. An id comes from execution_id_of, goes in through register_execution and has to
 * leave through unregister_execution before it can be registered again.
 */
#include "commands/executions.h"

#include "commands/command_error.h"
#include "runtime/uuid.h"

namespace vantora {

std::string execution_id_of(std::string_view command, const Arguments& arguments) {
  auto given = arguments.optional_string("executionId");
  // An absent or null id gets a fresh one.
  if (!given) return new_uuid_v4();
  if (!is_uuid_v4(*given)) {
    throw CommandError("invalid args `executionId` for command `" + std::string(command) + "`: \"" +
                       *given + "\" is not a lower-case UUID v4");
  }
  return *given;
}

asio::awaitable<void> register_execution(DbState& state, const std::string& id,
                                         std::shared_ptr<CancellationToken> token) {
  auto guard = co_await state.executions.mutex.lock();
  auto [entry, inserted] = state.executions.value.try_emplace(id, QueryExecution{std::move(token)});
  if (!inserted) throw CommandError("Execution " + id + " is already running");
}

asio::awaitable<void> unregister_execution(DbState& state, const std::string& id) {
  auto guard = co_await state.executions.mutex.lock();
  state.executions.value.erase(id);
}

}  // namespace vantora
