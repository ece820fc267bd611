// Every command with malformed (and a few well-formed) arguments, without a database: each
// call settles with a value or an error text, and the texts are the bridge's own.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "commands/command_runner.h"
#include "commands/dispatch.h"
#include "types/json_values.h"

namespace vantora {
namespace {

using nlohmann::json;

// Runs one command to its end on an event loop of its own. Each call builds a new DbState, so no
// case sees a connection or a running query left by an earlier one. The locals outlive the
// coroutine because run() finishes before this function returns.
CommandOutcome run_dispatch(const std::string& name, json args) {
  asio::io_context context;
  DbState state(context.get_executor());
  // Stays empty until the completion handler runs, which tells a call that never settled from one
  // that settled with an error.
  std::optional<CommandOutcome> outcome;
  // Only queues the coroutine; nothing runs before context.run() below.
  asio::co_spawn(context, dispatch(state, name, std::move(args)),
                 [&outcome](std::exception_ptr error, CommandOutcome result) {
                   // A failure must come back as an outcome with ok false; an exception reaching
                   // this handler breaks that rule even though an outcome is still stored.
                   EXPECT_FALSE(error) << "dispatch let an exception escape";
                   outcome = std::move(result);
                 });
  // Returns once the loop has no work left. A coroutine suspended with nothing pending to resume
  // it therefore leaves `outcome` empty instead of hanging the test.
  context.run();
  EXPECT_TRUE(outcome.has_value()) << name << " never settled";
  // EXPECT_TRUE does not stop the function, so an empty outcome still needs a value to return.
  return outcome.value_or(CommandOutcome{false, "never settled"});
}

// Well formed except that serverId is absent: used unchanged it gets as far as the "server_id is
// required" refusal, and the other cases set one field to a bad value.
json connect_request() {
  return {{"host", "127.0.0.1"}, {"port", 1}, {"username", "u"},
          {"password", "p"},     {"database", "d"}, {"sslMode", "disable"}};
}

// Complete enough to decode, so a call that uses it unchanged gets as far as looking up the
// server.
json table_request() {
  return {{"schemaName", "public"}, {"tableName", "t"}, {"limit", 100}, {"offset", 0}};
}

struct Case {
  const char* command;
  json args;
  bool ok;
  std::string expected;  // the JSON text of the value, or the rejection text
};

// Doubles as the sign that the arguments were accepted, since the server is looked up only after
// they are decoded. It names 'x', so a case that expects it must pass that serverId.
const std::string kNoConnection = "No connection found for server 'x'";

// A missing top-level key is reported as "missing required key", a missing member of `request` as
// "missing field". Null counts as absent for optional arguments, such as schemaName of
// db_list_functions or limit of db_execute_query, but is a type error for a top-level serverId. An
// extra key that db_list_schemas does not know causes no refusal.
TEST(CommandArguments, EveryCallSettlesWithTheBridgesTexts) {
  // Takes the request by value, so each case changes its own copy.
  auto request_with = [](json request, const char* key, json value) {
    request[key] = std::move(value);
    return request;
  };
  json table_without_limit = table_request();
  table_without_limit.erase("limit");

  // ok true means only that the command answered: disconnecting an unknown server and cancelling
  // an unknown query both settle with ok true and carry success false inside the value.
  const Case cases[] = {
      // unknown names
      {"nope", json::object(), false, "Command nope not found"},
      {"", json::object(), false, "Command  not found"},
      // the vault and function-source commands decode their arguments like every other
      {"store_credential", json::object(), false, "command store_credential missing required key serviceKey"},
      {"db_get_function_source", {{"serverId", "x"}}, false,
       "command db_get_function_source missing required key schemaName"},
      // argument objects that are not objects
      {"db_list_schemas", json::array({"x"}), false,
       "invalid args for command `db_list_schemas`: expected an object of named arguments"},
      {"db_list_schemas", nullptr, false, "command db_list_schemas missing required key serverId"},
      // the catalog, table and statistics commands
      {"db_list_schemas", json::object(), false,
       "command db_list_schemas missing required key serverId"},
      {"db_list_schemas", {{"serverId", 5}}, false,
       "invalid args `serverId` for command `db_list_schemas`: invalid type: integer `5`, "
       "expected a string"},
      {"db_list_schemas", {{"serverId", nullptr}}, false,
       "invalid args `serverId` for command `db_list_schemas`: invalid type: null, expected a "
       "string"},
      {"db_list_schemas", {{"serverId", "x"}, {"unknown", 1}}, false, kNoConnection},
      {"db_list_tables", {{"serverId", "x"}}, false,
       "command db_list_tables missing required key schemaName"},
      {"db_list_tables", {{"serverId", "x"}, {"schemaName", "public"}}, false, kNoConnection},
      {"db_list_functions", {{"serverId", "x"}}, false, kNoConnection},
      {"db_list_functions", {{"serverId", "x"}, {"schemaName", nullptr}}, false, kNoConnection},
      {"db_list_functions", {{"serverId", "x"}, {"schemaName", 1}}, false,
       "invalid args `schemaName` for command `db_list_functions`: invalid type: integer `1`, "
       "expected a string"},
      {"db_list_indexes", {{"serverId", "x"}, {"tableName", json::array()}}, false,
       "invalid args `tableName` for command `db_list_indexes`: invalid type: sequence, expected "
       "a string"},
      {"db_list_indexes", {{"serverId", "x"}}, false, kNoConnection},
      {"db_get_table_columns", {{"serverId", "x"}, {"schemaName", "s"}}, false,
       "command db_get_table_columns missing required key tableName"},
      {"db_get_table_columns", {{"serverId", "x"}, {"schemaName", "s"}, {"tableName", "t"}}, false,
       kNoConnection},
      {"db_get_table_data", {{"serverId", "x"}}, false,
       "command db_get_table_data missing required key request"},
      {"db_get_table_data", {{"serverId", "x"}, {"request", table_without_limit}}, false,
       "invalid args `request` for command `db_get_table_data`: missing field `limit`"},
      {"db_get_table_data", {{"serverId", "x"}, {"request", table_request()}}, false,
       kNoConnection},
      {"db_count_table_rows", {{"serverId", "x"}, {"request", {{"schemaName", "s"}}}}, false,
       "invalid args `request` for command `db_count_table_rows`: missing field `tableName`"},
      {"db_count_table_rows",
       {{"serverId", "x"}, {"request", {{"schemaName", "s"}, {"tableName", "t"}}}, {"executionId", "ab"}}, false,
       "invalid args `executionId` for command `db_count_table_rows`: \"ab\" is not a lower-case UUID v4"},
      {"db_count_table_rows", {{"serverId", "x"}, {"request", {{"schemaName", "s"}, {"tableName", "t"}}}}, false,
       kNoConnection},
      {"db_update_row", {{"serverId", "x"}, {"request", "row"}}, false,
       "invalid args `request` for command `db_update_row`: invalid type: string \"row\", "
       "expected struct UpdateRowRequest"},
      {"db_get_stats", {{"serverId", json::object()}}, false,
       "invalid args `serverId` for command `db_get_stats`: invalid type: map, expected a string"},
      {"db_get_stats", {{"serverId", "x"}}, false, kNoConnection},
      {"db_list_users", json::object(), false,
       "command db_list_users missing required key serverId"},
      {"db_list_users", {{"serverId", "x"}}, false, kNoConnection},
      // query execution and cancellation
      {"db_execute_query", {{"serverId", "x"}}, false,
       "command db_execute_query missing required key sql"},
      {"db_execute_query", {{"serverId", "x"}, {"sql", "SELECT 1"}, {"limit", 10.5}}, false,
       "invalid args `limit` for command `db_execute_query`: invalid type: floating point "
       "`10.5`, expected a signed 64-bit integer"},
      {"db_execute_query", {{"serverId", "x"}, {"sql", "SELECT 1"}, {"limit", "5"}}, false,
       "invalid args `limit` for command `db_execute_query`: invalid type: string \"5\", "
       "expected a signed 64-bit integer"},
      {"db_execute_query", {{"serverId", "x"}, {"sql", "SELECT 1"}, {"limit", nullptr}}, false,
       kNoConnection},
      {"db_execute_query", {{"serverId", "x"}, {"sql", "SELECT 1"}}, false, kNoConnection},
      {"db_cancel_query", json::object(), false,
       "command db_cancel_query missing required key executionId"},
      {"db_cancel_query", {{"executionId", "not running"}}, true,
       R"({"success":false,"message":"No query with this ID running"})"},
      // connections
      {"db_disconnect", {{"serverId", "x"}}, true, R"({"success":false})"},
      {"db_disconnect", {{"serverId", true}}, false,
       "invalid args `serverId` for command `db_disconnect`: invalid type: boolean `true`, "
       "expected a string"},
      {"db_connect", {{"request", connect_request()}}, false,
       "server_id is required for connection"},
      {"db_connect", {{"request", request_with(connect_request(), "serverId", nullptr)}}, false,
       "server_id is required for connection"},
      {"db_connect", {{"request", request_with(connect_request(), "port", 70000)}}, false,
       "invalid args `request` for command `db_connect`: field `port`: invalid value: integer "
       "`70000`, expected an integer from 0 to 65535"},
      {"db_connect", {{"request", request_with(connect_request(), "port", "5432")}}, false,
       "invalid args `request` for command `db_connect`: field `port`: invalid type: string "
       "\"5432\", expected an integer from 0 to 65535"},
      {"db_test_connection", json::object(), false,
       "command db_test_connection missing required key request"},
      {"db_test_connection", {{"request", request_with(connect_request(), "sslMode", "Require")}},
       false,
       "invalid args `request` for command `db_test_connection`: field `sslMode`: invalid value: "
       "string \"Require\", expected one of \"disable\", \"prefer\", \"require\", \"verify-ca\", "
       "\"verify-full\""},
  };
  for (const auto& c : cases) {
    const auto outcome = run_dispatch(c.command, c.args);
    EXPECT_EQ(outcome.ok, c.ok) << c.command << " " << c.args.dump();
    // Compared as text, not as parsed JSON, so the order of members counts too: success comes
    // before message in the cancel reply.
    EXPECT_EQ(outcome.value, c.expected) << c.command << " " << c.args.dump();
  }
}

TEST(CommandRunner, SettlesEveryCallIncludingUnreadableArguments) {
  // The callbacks write to the locals below by reference, so wait_idle() has to return before
  // those are read or go out of scope.
  CommandRunner runner;
  std::mutex mutex;
  std::vector<CommandOutcome> outcomes;
  auto collect = [&](CommandOutcome outcome) {
    // The lock lets callbacks arrive on more than one thread at once.
    std::lock_guard hold(mutex);
    outcomes.push_back(std::move(outcome));
  };
  runner.submit("db_list_schemas", "{not json", collect);
  runner.submit("db_list_schemas", "", collect);
  for (int i = 0; i < 50; ++i) {
    runner.submit("db_list_schemas", R"({"serverId":"x"})", collect);
  }
  runner.wait_idle();
  // Two unreadable calls and fifty readable ones: a call that is lost or settles twice changes the
  // count.
  ASSERT_EQ(outcomes.size(), 52u);
  // An outcome does not say which call it belongs to and no order is assumed, so each is checked
  // against both permitted texts.
  for (const auto& outcome : outcomes) {
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.value == kNoConnection ||
                outcome.value ==
                    "invalid args for command `db_list_schemas`: the arguments are not valid JSON")
        << outcome.value;
  }
}

// A request nested past any real one (a 21 KB line of brackets) is refused before anything
// walks it; the deepest one allowed still reaches its command.
TEST(CommandRunner, RefusesArgumentsNestedPastTheLimit) {
  // The two enclosing objects add to the depth, so n bracket pairs nest n + 2 levels. With 10400
  // pairs the text is 20800 bytes of brackets and 39 bytes around them.
  const auto nested = [](int levels) {
    return R"({"serverId":"x","request":{"updates":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
  };
  CommandRunner runner;
  std::mutex mutex;
  std::vector<std::string> texts;
  auto collect = [&](CommandOutcome outcome) {
    std::lock_guard hold(mutex);
    texts.push_back(outcome.value);
  };
  runner.submit("db_update_row", nested(10400), collect);
  // Waiting between the two calls fixes which text comes first; without it the indexes below could
  // not be relied on.
  runner.wait_idle();
  // Built from the constant, so it follows a change of the limit; the text expected for the first
  // call spells out 200 and has to be changed by hand.
  runner.submit("db_update_row", nested(kMaxRequestDepth - 3), collect);
  runner.wait_idle();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "invalid args for command `db_update_row`: the arguments are nested deeper than 200 levels");
  // How the command itself answers is left open: the text has to name the command and must not be
  // the depth refusal.
  EXPECT_NE(texts[1].find("db_update_row"), std::string::npos) << texts[1];
  EXPECT_EQ(texts[1].find("nested deeper"), std::string::npos) << texts[1];
}

}  // namespace
}  // namespace vantora
