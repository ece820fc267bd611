/*
 * Maps a command name to the coroutine that runs it and turns what comes of it into a
 * CommandOutcome. One constant table holds the name, handler and argument list of each command:
 * dispatch looks the name up there, awaits the handler and translates its exceptions, while
 * declared_arguments and declared_commands read the same table without running anything. The
 * changing state is in the DbState handed through to the handlers. rejection_json writes a failed
 * outcome as JSON.
 */
#include "commands/dispatch.h"

#include <exception>
#include <string_view>

#include "commands/activity_commands.h"
#include "commands/arguments.h"
#include "commands/catalog_commands.h"
#include "commands/command_error.h"
#include "connection/connection_error.h"
#include "commands/connection_commands.h"
#include "commands/export_commands.h"
#include "commands/function_commands.h"
#include "commands/query_commands.h"
#include "commands/result_commands.h"
#include "commands/stats_commands.h"
#include "commands/table_commands.h"
#include "commands/vault_commands.h"
#include "types/json_writer.h"

namespace vantora {
namespace {

using Handler = asio::awaitable<std::string> (*)(DbState&, const nlohmann::json&);

// One row of the table. dispatch does not compare the given args with `arguments`; decoding is the
// handler's work, so a key added to or dropped from a handler has to be changed here too.
struct Route {
  std::string_view name;
  Handler handler;
  DeclaredArguments arguments;  // every argument its handler reads, as contract/commands.json names them
};

using enum Need;

// Says nothing of what the record must hold: db_connect itself refuses a request without a
// `server_id`, which db_test_connection does not ask for.
constexpr DeclaredArgument kConnect[] = {{"request", Required}};
constexpr DeclaredArgument kServer[] = {{"serverId", Required}};
constexpr DeclaredArgument kInDatabase[] = {{"serverId", Required}, {"database", Optional}};
constexpr DeclaredArgument kInSchema[] = {{"serverId", Required}, {"schemaName", Required}, {"database", Optional}};
constexpr DeclaredArgument kInTable[] = {
    {"serverId", Required}, {"schemaName", Required}, {"tableName", Required}, {"database", Optional}};
constexpr DeclaredArgument kListDatabases[] = {{"serverId", Required}, {"includeTemplates", Optional}};
// A release has to name its database; there is no falling back to the default one as in
// get_server.
constexpr DeclaredArgument kReleaseDatabase[] = {{"serverId", Required}, {"database", Required}};
constexpr DeclaredArgument kExecuteQuery[] = {
    {"serverId", Required}, {"sql", Required},      {"limit", Optional},  {"executionId", Optional},
    {"sessionId", Optional}, {"database", Optional}, {"rollBack", Optional}, {"stream", Optional},
    {"wholeValues", Optional}};
constexpr DeclaredArgument kExecution[] = {{"executionId", Required}};
constexpr DeclaredArgument kTabSession[] = {{"serverId", Required}, {"sessionId", Optional}, {"database", Optional}};
constexpr DeclaredArgument kResultRows[] = {{"handle", Required}, {"offset", Required}, {"count", Required}};
constexpr DeclaredArgument kResult[] = {{"handle", Required}};
// `sql`, `table` and `result` are each Optional because this list cannot say that exactly one is
// needed. source_of counts them: `sql` with `table` makes 2, none makes 0, and both are refused as
// InvalidArgs.
constexpr DeclaredArgument kExportRows[] = {
    {"serverId", Required},  {"database", Optional},    {"exportId", Required}, {"path", Required},
    {"format", Required},    {"overwrite", Optional},   {"formulaSafe", Optional}, {"sql", Optional},
    {"table", Optional},     {"result", Optional}};
constexpr DeclaredArgument kExport[] = {{"exportId", Required}};
constexpr DeclaredArgument kTableRequest[] = {
    {"serverId", Required}, {"request", Required}, {"executionId", Optional}, {"database", Optional}};
constexpr DeclaredArgument kUpdateRow[] = {{"serverId", Required}, {"request", Required}, {"database", Optional}};
constexpr DeclaredArgument kInSchemaIfNamed[] = {{"serverId", Required}, {"schemaName", Optional}, {"database", Optional}};
constexpr DeclaredArgument kListIndexes[] = {
    {"serverId", Required}, {"schemaName", Optional}, {"tableName", Optional}, {"database", Optional}};
constexpr DeclaredArgument kObjectDdl[] = {
    {"serverId", Required},  {"kind", Required},      {"schemaName", Optional}, {"name", Required},
    {"tableName", Optional}, {"arguments", Optional}, {"database", Optional}};
constexpr DeclaredArgument kListRelations[] = {
    {"serverId", Required}, {"schemaName", Required}, {"nameContains", Optional}, {"database", Optional}};
constexpr DeclaredArgument kCatalogSnapshot[] = {
    {"serverId", Required}, {"database", Optional}, {"knownFingerprint", Optional}};
constexpr DeclaredArgument kServerActivity[] = {{"serverId", Required}, {"includeOwn", Optional}};
constexpr DeclaredArgument kSignalBackend[] = {{"serverId", Required}, {"pid", Required}, {"signal", Required}};
constexpr DeclaredArgument kFunctionSource[] = {
    {"serverId", Required}, {"schemaName", Required}, {"functionName", Required}, {"arguments", Optional},
    {"database", Optional}};
constexpr DeclaredArgument kStoreCredential[] = {{"serviceKey", Required}, {"account", Required}, {"secret", Required}};
constexpr DeclaredArgument kCredential[] = {{"serviceKey", Required}};
// An empty list, which declared_arguments returns as a value, distinct from the nullopt of an
// unknown name.
constexpr DeclaredArguments kNone{};

// Names must be unique: find_route stops at the first match, so a second row with the same name
// would never be reached. A command without a row is answered with NotFound even if its function
// exists.
constexpr Route kRoutes[] = {
    {"db_test_connection", db_test_connection, kConnect},
    {"db_connect", db_connect, kConnect},
    {"db_disconnect", db_disconnect, kServer},
    {"db_list_databases", db_list_databases, kListDatabases},
    {"db_release_database", db_release_database, kReleaseDatabase},
    {"db_execute_query", db_execute_query, kExecuteQuery},
    {"db_cancel_query", db_cancel_query, kExecution},
    {"db_close_session", db_close_session, kTabSession},
    {"db_session_status", db_session_status, kTabSession},
    {"db_result_rows", db_result_rows, kResultRows},
    {"db_result_status", db_result_status, kResult},
    {"db_result_close", db_result_close, kResult},
    {"db_export_rows", db_export_rows, kExportRows},
    {"db_export_progress", db_export_progress, kExport},
    {"db_get_table_data", db_get_table_data, kTableRequest},
    {"db_count_table_rows", db_count_table_rows, kTableRequest},
    {"db_update_row", db_update_row, kUpdateRow},
    {"db_get_table_columns", db_get_table_columns, kInTable},
    {"db_list_schemas", db_list_schemas, kInDatabase},
    {"db_list_tables", db_list_tables, kInSchema},
    {"db_list_functions", db_list_functions, kInSchemaIfNamed},
    {"db_list_indexes", db_list_indexes, kListIndexes},
    {"db_count_schema_objects", db_count_schema_objects, kInSchema},
    {"db_list_relations", db_list_relations, kListRelations},
    {"db_list_partitions", db_list_partitions, kInTable},
    {"db_list_constraints", db_list_constraints, kInTable},
    {"db_list_triggers", db_list_triggers, kInTable},
    {"db_list_types", db_list_types, kInSchema},
    {"db_list_extensions", db_list_extensions, kInDatabase},
    {"db_catalog_snapshot", db_catalog_snapshot, kCatalogSnapshot},
    {"db_get_object_ddl", db_get_object_ddl, kObjectDdl},
    {"db_list_users", db_list_users, kServer},
    {"db_get_stats", db_get_stats, kServer},
    {"db_server_activity", db_server_activity, kServerActivity},
    {"db_server_settings", db_server_settings, kServer},
    {"db_space_usage", db_space_usage, kInDatabase},
    {"db_signal_backend", db_signal_backend, kSignalBackend},
    {"db_lock_wait", db_lock_wait, kExecution},
    {"db_get_function_source", db_get_function_source, kFunctionSource},
    {"store_credential", store_credential, kStoreCredential},
    {"get_credential", get_credential, kCredential},
    {"delete_credential", delete_credential, kCredential},
    {"has_credential", has_credential, kCredential},
    {"get_storage_status", get_storage_status, kNone},
    {"delete_all_credentials", delete_all_credentials, kNone},
};

// Compares the whole name, case included, row by row. The pointer leads into the constant table,
// so it stays valid; nullptr means no such command.
const Route* find_route(std::string_view name) {
  for (const auto& route : kRoutes) {
    if (route.name == name) return &route;
  }
  return nullptr;
}

}  // namespace

std::optional<DeclaredArguments> declared_arguments(std::string_view command) {
  const Route* route = find_route(command);
  if (!route) return std::nullopt;
  return route->arguments;
}

std::vector<DeclaredCommand> declared_commands() {
  std::vector<DeclaredCommand> commands;
  for (const auto& route : kRoutes) commands.push_back({route.name, route.arguments});
  return commands;
}

// Meant for outcomes with `ok` false: `ok` is not looked at, and a success would be written with
// its result as the message. An unknown command `foo` gives the code `not_found` and the message
// `Command foo not found`.
std::string rejection_json(const CommandOutcome& outcome) {
  JsonWriter w;
  w.begin_object();
  w.key("code"); w.string(failure_code_name(outcome.code));
  w.key("message"); w.string(outcome.value);
  w.end_object();
  return w.take();
}

// `name` and `args` are taken by value so that they live in this coroutine's frame: the handler
// gets `args` by reference and may suspend before it is done. The name is checked first, so an
// unknown command with malformed args is NotFound, not InvalidArgs.
asio::awaitable<CommandOutcome> dispatch(DbState& state, std::string name, nlohmann::json args) {
  const Route* route = find_route(name);
  if (!route) co_return CommandOutcome{false, "Command " + name + " not found", FailureCode::NotFound};
  // Null counts as no arguments, so a command that needs none can be called with it; db_disconnect
  // would go on to its own refusal of the missing `serverId`.
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    co_return CommandOutcome{false, "invalid args for command `" + name +
                                        "`: expected an object of named arguments",
                          FailureCode::InvalidArgs};
  }
  try {
    // The await has to stay inside the try: a handler's exception surfaces where its coroutine is
    // awaited, so handing the awaitable on instead would let it past the catches below.
    std::string value = co_await route->handler(state, args);
    co_return CommandOutcome{true, std::move(value)};
  } catch (const CommandError& error) {
    co_return CommandOutcome{false, error.what(), error.code};
  } catch (const ConnectionError& error) {
    co_return CommandOutcome{false, error.text(), error.code()};
  } catch (const std::exception& error) {
    // No code is given here or below, so it stays at the default Internal. This clause has to
    // follow the specific ones: clauses are tried in order, and a base class placed first would
    // take their exceptions and lose their codes.
    co_return CommandOutcome{false, "Command " + name + " failed: " + error.what()};
  } catch (...) {
    co_return CommandOutcome{false, "Command " + name + " failed"};
  }
}

}  // namespace vantora
