#include "queries/user_condition.h"

#include <cctype>
#include <string_view>

namespace vantora {
namespace {

using Result = Outcome<std::string>;

bool is_ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The end of a quoted run starting at `from` (just after the opening quote), where a doubled
// quote stands for itself and, when `backslash_escapes`, a backslash escapes the next byte.
// npos when it never ends.
std::size_t end_of_quoted(std::string_view text, std::size_t from, char quote, bool backslash_escapes) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (backslash_escapes && text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) ++i;
      else return i + 1;
    }
  }
  return std::string_view::npos;
}

// The tag of a dollar quote starting at `at` ("$tag$" or "$$"), or empty when none starts there.
std::string_view dollar_tag(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) return {};
  while (i < text.size() && is_ident_char(text[i])) ++i;
  if (i < text.size() && text[i] == '$') return text.substr(at, i - at + 1);
  return {};
}

// The end of a block comment starting at `from` (just after "/*"); they nest. npos when open.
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
  return std::string_view::npos;
}

bool starts_escape_string(std::string_view text, std::size_t i) {
  const bool e = text[i] == 'e' || text[i] == 'E';
  return e && i + 1 < text.size() && text[i + 1] == '\'' && (i == 0 || !is_ident_char(text[i - 1]));
}

}  // namespace

Outcome<std::string> sealed_condition(const std::string& condition) {
  const std::string_view text(condition);
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) {
    return Result::failure("The WHERE condition is empty");
  }
  if (text.find('\0') != std::string_view::npos) {
    return Result::failure("The WHERE condition holds a zero byte");
  }
  const std::string unclosed = "The WHERE condition has an unclosed ";
  int depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    std::size_t next = i + 1;
    if (starts_escape_string(text, i)) {
      next = end_of_quoted(text, i + 2, '\'', true);
      if (next == std::string_view::npos) return Result::failure(unclosed + "string");
    } else if (c == '\'' || c == '"') {
      next = end_of_quoted(text, i + 1, c, false);
      if (next == std::string_view::npos) {
        return Result::failure(unclosed + (c == '\'' ? "string" : "quoted name"));
      }
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      next = text.find('\n', i);  // the statement puts a line break after the condition
      if (next == std::string_view::npos) next = text.size();
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      next = end_of_block_comment(text, i + 2);
      if (next == std::string_view::npos) return Result::failure(unclosed + "comment");
    } else if (c == '$' && (i == 0 || !is_ident_char(text[i - 1]))) {
      if (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) {
        return Result::failure("The WHERE condition cannot use parameters ($1)");
      }
      const auto tag = dollar_tag(text, i);
      if (!tag.empty()) {
        const auto close = text.find(tag, i + tag.size());
        if (close == std::string_view::npos) return Result::failure(unclosed + "string");
        next = close + tag.size();
      }
    } else if (is_ident_char(c)) {
      while (next < text.size() && (is_ident_char(text[next]) || text[next] == '$')) ++next;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return Result::failure("The WHERE condition closes a parenthesis it did not open");
    } else if (c == ';') {
      return Result::failure("The WHERE condition must be one condition, without \";\"");
    }
    i = next;
  }
  if (depth != 0) return Result::failure(unclosed + "parenthesis");
  return condition;
}

}  // namespace vantora
