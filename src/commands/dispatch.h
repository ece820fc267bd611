// The command handler: routes a command name to its operation and turns every outcome into a
// CommandOutcome. Nothing escapes: unknown names, undecodable arguments and any failure of the
// operation become rejection texts.
//
// Error policy of the core, in one place:
//
// - A command REJECTS (ok false: a FailureCode and the text) when it cannot run or cannot give
//   its record: an unknown command (not_found, "Command <name> not found"), arguments that do
//   not decode (invalid_args, "command <name> missing required key <key>", "invalid args `<key>`
//   for command `<name>`: ..."), a server without a connection (not_connected, "No connection
//   found for server '<id>'"), a refusal of the command's own (CommandError: its code, its text
//   as written), and a failure of the connection manager (ConnectionError, its kind as the
//   code): "Connection failed: ", "Connection not found: ", "Query failed: " (the server or
//   libpq refused the statement; the connection stays usable) and "Connection lost: " (the
//   session ended; the page shows the server as lost).
// - A failure TRAVELS INSIDE THE RECORD, its text as `error` and its kind as `errorCode`, where
//   the record has room for it: db_test_connection and db_connect (success false),
//   db_update_row (success false; conflict when the row changed), db_execute_query and
//   db_count_table_rows (status "error" with the same texts as above, "cancelled", or the
//   "Connection re-established: ..." text, code reconnected, when the statement did not run on
//   a session that had ended), db_export_rows (status "error" or "cancelled": no file was
//   written under the chosen name), db_signal_backend (success false), db_cancel_query
//   (success false).
// - Expected refusals inside the core are values, not exceptions: one carrier, Outcome<T>
//   (runtime/outcome.h), holds the value or the refusal's text, for argument decoding and for
//   the query builders alike. The text carries no prefix of its own; the one who passes it on
//   adds it (Arguments: "invalid args ..."; a command: its CommandError, text as written). The
//   database failures are ConnectionError, thrown by the connection manager and caught here or
//   by the command that puts them into its record.
// - Any other exception (a library's, a malformed reply) never reaches the page bare: it
//   rejects with "Command <name> failed: " and its text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/arguments.h"
#include "commands/db_state.h"
#include "types/failure_code.h"

namespace vantora {

struct CommandOutcome {
  bool ok = false;
  std::string value;  // ok: the result's JSON text; otherwise the rejection text, unquoted
  FailureCode code = FailureCode::Internal;  // !ok: the rejection's kind
};

// The rejection as it crosses the bridge: {"code": "<kind>", "message": "<text>"}.
std::string rejection_json(const CommandOutcome& outcome);

// A command of the dispatch table with the arguments it declares.
struct DeclaredCommand {
  std::string_view name;
  DeclaredArguments arguments;
};
std::vector<DeclaredCommand> declared_commands();

asio::awaitable<CommandOutcome> dispatch(DbState& state, std::string name, nlohmann::json args);

}  // namespace vantora
