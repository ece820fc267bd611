// The command handler: routes a command name to its operation and turns every outcome into a
// CommandOutcome. Nothing escapes: unknown names, undecodable arguments and any failure of the
// operation become rejection texts.
#pragma once

#include <string>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"

namespace vantora {

struct CommandOutcome {
  bool ok = false;
  std::string value;  // ok: the result's JSON text; otherwise the rejection text, unquoted
  // A rejection whose `value` is the JSON text of an object (CodedCommandError), not a text.
  bool error_is_object = false;
};

asio::awaitable<CommandOutcome> dispatch(DbState& state, std::string name, nlohmann::json args);

}  // namespace vantora
