#include "executor/run_statement_text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "executor/statement_split.h"

namespace vantora {
namespace {

// The statement's first word, upper-cased; empty when it opens with anything else ("(", a
// string, a quoted name).
std::string first_word(std::string_view statement) {
  std::string word;
  for (const char c : statement) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte) == 0 && c != '_') break;
    word.push_back(static_cast<char>(std::toupper(byte)));
  }
  return word;
}

}  // namespace

std::string rolled_back_run_refusal(std::string_view sql) {
  const auto statements = split_statements(sql);
  if (statements.size() > 1) {
    return "A rolled-back run takes exactly one statement; this text holds " + std::to_string(statements.size());
  }
  if (statements.empty()) return std::string();
  const std::string first = first_word(sql.substr(statements.front().begin));
  const auto one_of = [&first](const auto& words) {
    return std::find(words.begin(), words.end(), first) != words.end();
  };
  // Statements that begin, end, prepare or release a transaction or a savepoint.
  constexpr std::array<std::string_view, 8> kTransactionControl = {
      "ABORT", "BEGIN", "COMMIT", "END", "RELEASE", "ROLLBACK", "SAVEPOINT", "START"};
  // Statements whose effect a rollback to a savepoint keeps: a cursor's moves and its closing, a
  // prepared statement (PREPARE TRANSACTION among them).
  constexpr std::array<std::string_view, 4> kKeptByRollback = {"CLOSE", "FETCH", "MOVE", "PREPARE"};
  if (one_of(kTransactionControl)) {
    return first + " cannot run in a rolled-back run: it would end or change the transaction that undoes the run";
  }
  if (one_of(kKeptByRollback)) return first + " cannot run in a rolled-back run: a rollback would not undo it";
  return std::string();
}

}  // namespace vantora
