// UTF-8 checks for bytes that arrive from the server: a database in SQL_ASCII, or a text cell
// written around the server's checks, can hold any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantora {

// The length of the well-formed UTF-8 sequence that starts at `text[at]` (1 to 4), or 0 when
// none starts there (a stray continuation byte, an overlong form, a surrogate, a code point
// above U+10FFFF or a sequence cut short).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The longest prefix of `text` of at most `max_bytes` bytes that does not end inside a sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// U+FFFD REPLACEMENT CHARACTER, which stands in for each byte that starts no valid sequence.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// `text` with every byte that starts no valid sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace vantora
