#include "executor/run_statement_text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantora {
namespace {

bool is_word_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_word_char(char c) {
  return is_word_start(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '$';
}

// The end of a quoted run opened just before `from` by `quote`, where a doubled quote stands for
// itself and, when `backslash_escapes`, a backslash escapes the next byte; the text's end when
// it never closes (the server then refuses the text).
std::size_t end_of_quoted(std::string_view text, std::size_t from, char quote, bool backslash_escapes) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (backslash_escapes && text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) ++i;
      else return i + 1;
    }
  }
  return text.size();
}

// The end of a block comment opened just before `from`; they nest.
std::size_t end_of_block_comment(std::string_view text, std::size_t from) {
  int depth = 1;
  for (std::size_t i = from; i + 1 < text.size(); ++i) {
    if (text[i] == '/' && text[i + 1] == '*') {
      ++depth;
      ++i;
    } else if (text[i] == '*' && text[i + 1] == '/') {
      ++i;
      if (--depth == 0) return i + 1;
    }
  }
  return text.size();
}

// The tag of a dollar quote at `at` ("$tag$" or "$$"), or empty when none starts there.
std::string_view dollar_tag(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) return {};
  while (i < text.size() && is_word_char(text[i]) && text[i] != '$') ++i;
  if (i < text.size() && text[i] == '$') return text.substr(at, i - at + 1);
  return {};
}

std::string upper(std::string_view word) {
  std::string out(word);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

}  // namespace

std::vector<std::string> statement_heads(std::string_view text) {
  std::vector<std::string> heads;
  std::vector<std::string> words;  // the leading tokens of the statement being read
  bool started = false;
  const auto add = [&](std::string token) {
    started = true;
    if (words.size() < 2) words.push_back(std::move(token));
  };
  const auto end_statement = [&] {
    if (started) {
      std::string head;
      for (const auto& word : words) head += (head.empty() ? "" : " ") + word;
      heads.push_back(head);
    }
    words.clear();
    started = false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (c == '-' && next == '-') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && next == '*') {
      i = end_of_block_comment(text, i + 2);
    } else if (c == ';') {
      end_statement();
      ++i;
    } else if ((c == 'e' || c == 'E') && next == '\'') {
      add("'");
      i = end_of_quoted(text, i + 2, '\'', true);
    } else if (c == '\'' || c == '"') {
      add(std::string(1, c));
      i = end_of_quoted(text, i + 1, c, false);
    } else if (c == '$' && !dollar_tag(text, i).empty()) {
      const auto tag = dollar_tag(text, i);
      add("$");
      const auto close = text.find(tag, i + tag.size());
      i = close == std::string_view::npos ? text.size() : close + tag.size();
    } else if (is_word_start(c)) {
      std::size_t end = i + 1;
      while (end < text.size() && is_word_char(text[end])) ++end;
      add(upper(text.substr(i, end - i)));
      i = end;
    } else {
      add(std::string(1, c));
      ++i;
    }
  }
  end_statement();
  return heads;
}

std::string rolled_back_run_refusal(std::string_view sql) {
  const auto heads = statement_heads(sql);
  if (heads.size() > 1) return "A rolled-back run takes exactly one statement; this text holds " +
                               std::to_string(heads.size());
  if (heads.empty()) return std::string();
  const std::string& head = heads.front();
  const std::string first = head.substr(0, head.find(' '));
  const auto one_of = [&first](const auto& words) {
    return std::find(words.begin(), words.end(), first) != words.end();
  };
  // Statements that begin, end, prepare or release a transaction or a savepoint.
  constexpr std::array<std::string_view, 8> kTransactionControl = {
      "ABORT", "BEGIN", "COMMIT", "END", "RELEASE", "ROLLBACK", "SAVEPOINT", "START"};
  // Statements whose effect a rollback to a savepoint keeps: a cursor's moves and its closing, a
  // prepared statement.
  constexpr std::array<std::string_view, 4> kKeptByRollback = {"CLOSE", "FETCH", "MOVE", "PREPARE"};
  if (one_of(kTransactionControl) || head == "PREPARE TRANSACTION") {
    return head + " cannot run in a rolled-back run: it would end or change the transaction that undoes the run";
  }
  if (one_of(kKeptByRollback)) return first + " cannot run in a rolled-back run: a rollback would not undo it";
  return std::string();
}

}  // namespace vantora
