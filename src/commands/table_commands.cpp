/*
 * Reads a page of a table, counts its rows or updates a row, each on a page session of the server.
 * The page and count commands register their execution before waiting for that session and
 * unregister it once the work has ended or thrown, so db_cancel_query can find the run by its id
 * in between. The update is not registered and cannot be cancelled that way.
 */
#include "commands/table_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "commands/executions.h"
#include "queries/row_update.h"
#include "queries/table_count.h"
#include "queries/table_data.h"
#include "types/request_decoding.h"

namespace vantora {

asio::awaitable<std::string> db_get_table_data(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_get_table_data", args);
  auto request = arguments.record("request", decode_get_table_data_request);
  const auto server_id = arguments.string("serverId");
  const auto execution_id = execution_id_of("db_get_table_data", arguments);
  // Comes before the registration, so nothing has to be unregistered when it throws.
  auto server = co_await get_server(state, server_id, arguments.optional_string("database"));

  // Shared between the executions table and the query: a cancel made through the table reaches the
  // query that is running.
  auto token = std::make_shared<CancellationToken>(state.executor);
  auto site = std::make_shared<ExecutionSite>(server_id);
  co_await register_execution(state, execution_id, token, site);
  std::optional<Outcome<GetTableDataResponse>> page;
  std::exception_ptr failure;
  try {
    // Columns, shape, page and count through one held page session: back to back.
    auto session = co_await server->page();
    co_await note_backend(session, *site);
    page = co_await get_table_data(session, std::move(request), std::move(token));
  } catch (...) {
    // co_await is not allowed in a catch handler, so the exception is kept and thrown again after
    // the execution is unregistered.
    failure = std::current_exception();
  }
  co_await unregister_execution(state, execution_id);
  if (failure) std::rethrow_exception(failure);
  // `page` is set here, since without a failure the try block ran to its end. A failure carried in
  // the outcome itself is thrown only now, with the execution already removed.
  co_return to_json_text(std::move(*page).value_or_throw<CommandError>());
}

asio::awaitable<std::string> db_count_table_rows(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_count_table_rows", args);
  auto request = arguments.record("request", decode_count_rows_request);
  const auto server_id = arguments.string("serverId");
  const auto execution_id = execution_id_of("db_count_table_rows", arguments);
  auto server = co_await get_server(state, server_id, arguments.optional_string("database"));

  // Registered before a page session is held, so a count can be cancelled while it waits.
  auto token = std::make_shared<CancellationToken>(state.executor);
  auto site = std::make_shared<ExecutionSite>(server_id);
  co_await register_execution(state, execution_id, token, site);
  std::optional<Outcome<CountRowsResponse>> counted;
  std::exception_ptr failure;
  try {
    // Declared inside the try block, so this session object is gone before the execution is
    // unregistered.
    auto session = co_await server->page();
    co_await note_backend(session, *site);
    counted = co_await count_table_rows(session, request, std::move(token));
  } catch (...) {
    failure = std::current_exception();
  }
  co_await unregister_execution(state, execution_id);
  if (failure) std::rethrow_exception(failure);
  // Throws on a failed outcome, so the caller's id is added only to a real count.
  auto response = std::move(*counted).value_or_throw<CommandError>();
  response.execution_id = execution_id;
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_update_row(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_update_row", args);
  auto request = arguments.record("request", decode_update_row_request);
  const auto server_id = arguments.string("serverId");
  auto server = co_await get_server(state, server_id, arguments.optional_string("database"));

  // A refused request rejects; a statement the server refuses answers success false.
  auto session = co_await server->page();
  auto update = co_await update_row(session, std::move(request));
  co_return to_json_text(std::move(update).value_or_throw<CommandError>());
}

}  // namespace vantora
