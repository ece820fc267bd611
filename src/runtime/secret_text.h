// Text that may quote a connection URI or settings string, made safe to print: no password
// of one reaches a terminal or a log.
#pragma once

#include <string>
#include <string_view>

namespace vantora {

// What stands for a masked secret.
inline constexpr std::string_view kMasked = "…";

// `text` with every password a connection string in it could carry masked, however malformed
// the string: in "scheme://…@…" everything from the first ':' after "//" to the last '@' of that
// run of text (up to white space or a double quote), and the value after every "password="
// (any letter case; quoted in single quotes, or up to white space, '&', ';' or a double quote).
// More is masked than a well-formed URI needs: never less.
std::string mask_connection_passwords(std::string_view text);

// A message of libpq about a connection string it could not parse, without any of that
// string's text: libpq quotes what it read ("…" in double quotes), so everything from the first
// double quote to the last is replaced by one quoted kMasked. Empty when the message has fewer
// than two double quotes (a translated message may quote otherwise): then nothing of it is safe.
std::string without_quoted_input(std::string_view message);

}  // namespace vantora
