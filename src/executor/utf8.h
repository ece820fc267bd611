// UTF-8 validation for text that arrives from the server as raw bytes.
#pragma once

#include <string_view>

namespace vantora {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace vantora
