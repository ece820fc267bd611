// Splits a SQL text into its statements by PostgreSQL's lexical rules, the way psql finds where
// one statement ends: a semicolon ends a statement unless it stands inside a string ('…' with ''
// doubled; E'…' and, with standard_conforming_strings off, '…' too, with backslash escapes), a
// quoted name ("…"), a dollar-quoted body ($$…$$, $tag$…$tag$), a comment (-- to the line's end,
// nested /* … */), parentheses, or the BEGIN ATOMIC … END body of CREATE FUNCTION/PROCEDURE.
// The page's editor splits by the same rules (app/src/lib/sql/splitStatements.ts); both are
// checked against one table of cases (tests/data/statement_split_cases.json).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vantora {

// One statement of a text, as byte offsets: from its first token (comments and blanks before
// it left out) to the end of its last token (the semicolon, and comments and blanks before it,
// left out).
struct StatementSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct SplitStep {
  StatementSpan span;
  std::size_t next = 0;  // where the following statement's search starts (after the semicolon)
};

// The first statement at or after `from`; nullopt when only blanks, comments and empty
// statements (";") remain. An unterminated string, name, body or comment runs to the text's end.
std::optional<SplitStep> next_statement(std::string_view text, std::size_t from, bool standard_strings = true);

// Every statement of `text`, in order.
std::vector<StatementSpan> split_statements(std::string_view text, bool standard_strings = true);

}  // namespace vantora
