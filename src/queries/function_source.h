// The definition text and language of one function, procedure or aggregate, named by schema,
// name and argument text exactly as the function listing writes them, so each overload has its
// own source.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

struct FunctionName {
  std::string schema_name;
  std::string function_name;
  std::string arguments;  // pg_get_function_arguments text, e.g. "a integer, b text DEFAULT 'x'"
};

// "Function <schema>.<name>(<arguments>) not found" when no routine has exactly that name
// and argument text; a zero byte in any part is refused before the server is asked. An aggregate, which has no definition text, gets a commented summary of
// the functions it is built from.
asio::awaitable<Outcome<FunctionSourceResponse>> get_function_source(Session& session,
                                                                     FunctionName name);

}  // namespace vantora
