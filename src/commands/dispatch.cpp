#include "commands/dispatch.h"

#include <exception>
#include <string_view>

#include "commands/catalog_commands.h"
#include "commands/command_error.h"
#include "connection/connection_error.h"
#include "commands/connection_commands.h"
#include "commands/query_commands.h"
#include "commands/stats_commands.h"
#include "commands/table_commands.h"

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
    {"db_execute_query", db_execute_query},
    {"db_cancel_query", db_cancel_query},
    {"db_get_table_data", db_get_table_data},
    {"db_update_row", db_update_row},
    {"db_get_table_columns", db_get_table_columns},
    {"db_list_schemas", db_list_schemas},
    {"db_list_tables", db_list_tables},
    {"db_list_functions", db_list_functions},
    {"db_list_indexes", db_list_indexes},
    {"db_list_users", db_list_users},
    {"db_get_stats", db_get_stats},
};

Handler find_handler(std::string_view name) {
  for (const auto& route : kRoutes) {
    if (route.name == name) return route.handler;
  }
  return nullptr;
}

}  // namespace

asio::awaitable<CommandOutcome> dispatch(DbState& state, std::string name, nlohmann::json args) {
  const Handler handler = find_handler(name);
  if (!handler) co_return CommandOutcome{false, "Command " + name + " not found"};
  if (args.is_null()) args = nlohmann::json::object();
  if (!args.is_object()) {
    co_return CommandOutcome{false, "invalid args for command `" + name +
                                        "`: expected an object of named arguments"};
  }
  try {
    std::string value = co_await handler(state, args);
    co_return CommandOutcome{true, std::move(value)};
  } catch (const CommandError& error) {
    co_return CommandOutcome{false, error.what()};
  } catch (const ConnectionError& error) {
    co_return CommandOutcome{false, error.text()};
  } catch (const std::exception& error) {
    co_return CommandOutcome{false, "Command " + name + " failed: " + error.what()};
  } catch (...) {
    co_return CommandOutcome{false, "Command " + name + " failed"};
  }
}

}  // namespace vantora
