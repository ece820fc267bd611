/*
 * Keeps the table entry through which a running statement is found by its id. A run takes its id
 * from execution_id_of, registers, and unregisters when done; note_backend adds the server process
 * to the site that the entry shares with the run.
 */
#include "commands/executions.h"

#include "commands/command_error.h"
#include "runtime/uuid.h"

namespace vantora {

std::string execution_id_of(std::string_view command, const Arguments& arguments) {
  auto given = arguments.optional_string("executionId");
  if (!given) return new_uuid_v4();
  if (!is_uuid_v4(*given)) {
    throw CommandError("invalid args `executionId` for command `" + std::string(command) + "`: \"" +
                       *given + "\" is not a lower-case UUID v4", FailureCode::InvalidArgs);
  }
  return *given;
}

asio::awaitable<void> register_execution(DbState& state, const std::string& id,
                                         std::shared_ptr<CancellationToken> token,
                                         std::shared_ptr<ExecutionSite> site) {
  auto guard = co_await state.executions.mutex.lock();
  QueryExecution execution{std::move(token), nullptr, std::move(site)};
  // An existing entry is not replaced, so the first run's token stays reachable.
  auto [entry, inserted] = state.executions.value.try_emplace(id, std::move(execution));
  if (!inserted) throw CommandError("Execution " + id + " is already running", FailureCode::Conflict);
}

asio::awaitable<void> note_backend(Session& session, ExecutionSite& site) {
  if (auto pid = co_await session.backend_pid()) site.backend_pid = *pid;
}

asio::awaitable<void> unregister_execution(DbState& state, const std::string& id) {
  auto guard = co_await state.executions.mutex.lock();
  // Erases by id alone, so a caller whose registration was refused must not come here: it would
  // remove the other run's entry.
  state.executions.value.erase(id);
}

}  // namespace vantora
