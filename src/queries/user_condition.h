// A WHERE condition the user typed in the filter row, placed into the page's statement as
// "(\n<condition>\n)" next to the bound filters. It is the user's own SQL on the user's own
// session, so it is not a question of rights; what is checked is that it stays one sealed
// expression: it cannot close the parenthesis around it, end the statement, comment out what
// follows it, or refer to the bound filters' parameters.
#pragma once

#include <string>

#include "runtime/outcome.h"

namespace vantora {

// The condition unchanged when it is sealed, else the reason it is refused. Strings
// ('…', E'…', $tag$…$tag$), quoted names and comments are skipped as the server's lexer skips
// them; outside them the parentheses must balance and never close more than they opened, and
// neither ";" nor a parameter ($1) may appear. Empty (blank) text is refused.
Outcome<std::string> sealed_condition(const std::string& condition);

}  // namespace vantora
