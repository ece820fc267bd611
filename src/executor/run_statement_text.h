// What a rolled-back run may be given: exactly one statement, and not one that ends, prepares or
// releases a transaction or savepoint (the run's own bracket is one), nor one whose effect a
// rollback leaves in place on the session's open transaction.
//
// The statements are found by the editor's splitter (executor/statement_split.h), which skips
// comments, strings, quoted names and dollar-quoted bodies. What it cannot see: it assumes
// standard_conforming_strings is on (the default; with it off a backslash in '…' escapes, which
// can only make it count more statements, never fewer), and a statement is judged by its first
// word, not by what the functions or procedures it calls do. Those cannot end the run's
// transaction: inside a transaction block a function or procedure that commits or rolls back
// fails ("invalid transaction termination"). The server refuses a text of several statements
// on its own as well (the run is sent with the extended protocol), and the run checks where its
// transaction stands afterwards.
#pragma once

#include <string>
#include <string_view>

namespace vantora {

// Why `sql` cannot run as a rolled-back run, or "" when it can.
std::string rolled_back_run_refusal(std::string_view sql);

}  // namespace vantora
