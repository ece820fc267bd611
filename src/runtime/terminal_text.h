// Text from outside (server messages) made safe to write to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace vantora {

// `text` with every control character written as an escape, so it cannot move the cursor,
// recolour or retitle the terminal, or fake a line of its own: \n, \r, \t and \\ by name, other
// C0 controls, DEL and C1 controls (U+0080..U+009F) as \xNN or \u00NN, and each byte that is not
// part of valid UTF-8 as \xNN. Printable text, ASCII and multibyte, is kept as it is.
std::string escape_control_characters(std::string_view text);

}  // namespace vantora
