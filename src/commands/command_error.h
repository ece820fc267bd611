// A command's rejection. Its what() is the exact text the caller receives. Any other exception
// that escapes a command is turned into its what() text as well (ConnectionError's what() is
// already its full text), so commands throw this only for their own rejections.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vantora {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A rejection that reaches the caller as an object {"code": ..., "message": ...} instead of a
// string. Only the credential vault's "nothing stored" answer is one: the page tells it apart
// from a failure by its code.
struct CodedCommandError : CommandError {
  CodedCommandError(std::string code_, const std::string& message)
      : CommandError(message), code(std::move(code_)) {}

  std::string code;
};

}  // namespace vantora
