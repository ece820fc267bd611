// A command's rejection: its kind and the exact text the caller receives. Any other exception
// that escapes a command is turned into its what() text as well (ConnectionError's what() is
// already its full text, its kind gives the code), so commands throw this only for their own
// rejections.
#pragma once

#include <stdexcept>
#include <string>

#include "types/failure_code.h"

namespace vantora {

struct CommandError : std::runtime_error {
  explicit CommandError(const std::string& message, FailureCode code_ = FailureCode::Refused)
      : std::runtime_error(message), code(code_) {}

  FailureCode code;
};

}  // namespace vantora
