#include "commands/dispatch.h"

#include <exception>
#include <string_view>

#include "commands/activity_commands.h"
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

struct Route {
  std::string_view name;
  Handler handler;
};

constexpr Route kRoutes[] = {
    {"db_test_connection", db_test_connection},
    {"db_connect", db_connect},
    {"db_disconnect", db_disconnect},
    {"db_list_databases", db_list_databases},
    {"db_release_database", db_release_database},
    {"db_execute_query", db_execute_query},
    {"db_cancel_query", db_cancel_query},
    {"db_close_session", db_close_session},
    {"db_session_status", db_session_status},
    {"db_result_rows", db_result_rows},
    {"db_result_status", db_result_status},
    {"db_result_close", db_result_close},
    {"db_export_rows", db_export_rows},
    {"db_export_progress", db_export_progress},
    {"db_get_table_data", db_get_table_data},
    {"db_count_table_rows", db_count_table_rows},
    {"db_update_row", db_update_row},
    {"db_get_table_columns", db_get_table_columns},
    {"db_list_schemas", db_list_schemas},
    {"db_list_tables", db_list_tables},
    {"db_list_functions", db_list_functions},
    {"db_list_indexes", db_list_indexes},
    {"db_list_relations", db_list_relations},
    {"db_list_partitions", db_list_partitions},
    {"db_list_constraints", db_list_constraints},
    {"db_list_triggers", db_list_triggers},
    {"db_list_types", db_list_types},
    {"db_list_extensions", db_list_extensions},
    {"db_catalog_snapshot", db_catalog_snapshot},
    {"db_get_object_ddl", db_get_object_ddl},
    {"db_list_users", db_list_users},
    {"db_get_stats", db_get_stats},
    {"db_server_activity", db_server_activity},
    {"db_server_settings", db_server_settings},
    {"db_space_usage", db_space_usage},
    {"db_signal_backend", db_signal_backend},
    {"db_lock_wait", db_lock_wait},
    {"db_get_function_source", db_get_function_source},
    {"store_credential", store_credential},
    {"get_credential", get_credential},
    {"delete_credential", delete_credential},
    {"has_credential", has_credential},
    {"get_storage_status", get_storage_status},
    {"delete_all_credentials", delete_all_credentials},
};

Handler find_handler(std::string_view name) {
  for (const auto& route : kRoutes) {
    if (route.name == name) return route.handler;
  }
  return nullptr;
}

}  // namespace

std::string rejection_json(const CommandOutcome& outcome) {
  JsonWriter w;
  w.begin_object();
  w.key("code"); w.string(failure_code_name(outcome.code));
  w.key("message"); w.string(outcome.value);
  w.end_object();
  return w.take();
}

asio::awaitable<CommandOutcome> dispatch(DbState& state, std::string name, nlohmann::json args) {
  const Handler handler = find_handler(name);
  if (!handler) co_return CommandOutcome{false, "Command " + name + " not found", FailureCode::NotFound};
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    co_return CommandOutcome{false, "invalid args for command `" + name +
                                        "`: expected an object of named arguments",
                          FailureCode::InvalidArgs};
  }
  try {
    std::string value = co_await handler(state, args);
    co_return CommandOutcome{true, std::move(value)};
  } catch (const CommandError& error) {
    co_return CommandOutcome{false, error.what(), error.code};
  } catch (const ConnectionError& error) {
    co_return CommandOutcome{false, error.text(), error.code()};
  } catch (const std::exception& error) {
    co_return CommandOutcome{false, "Command " + name + " failed: " + error.what()};
  } catch (...) {
    co_return CommandOutcome{false, "Command " + name + " failed"};
  }
}

}  // namespace vantora
