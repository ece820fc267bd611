/*
 * Reads a routine's schema, name and argument text from the JSON arguments, opens a metadata
 * session on the server and optional database, and returns the query's result as JSON text. A
 * failed outcome leaves as a CommandError.
 */
#include "commands/function_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "queries/function_source.h"

namespace vantora {

asio::awaitable<std::string> db_get_function_source(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_get_function_source", args);
  FunctionName name{
      .schema_name = arguments.string("schemaName"),
      .function_name = arguments.string("functionName"),
      .arguments = arguments.optional_string("arguments").value_or(""),
  };
  const auto server_id = arguments.string("serverId");
  auto session = co_await metadata_session(state, server_id, arguments.optional_string("database"));
  auto source = co_await get_function_source(session, std::move(name));
  co_return to_json_text(std::move(source).value_or_throw<CommandError>());
}

}  // namespace vantora
