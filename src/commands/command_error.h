// A command's rejection. Its what() is the exact text the caller receives. Any other exception
// that escapes a command is turned into its what() text as well (ConnectionError's what() is
// already its full text), so commands throw this only for their own rejections.
#pragma once

#include <stdexcept>
#include <string>

namespace vantora {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vantora
