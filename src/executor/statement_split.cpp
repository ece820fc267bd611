/*
 * Finds statement boundaries in one forward pass over the bytes, without parsing the SQL.
 * split_statements calls next_statement in a loop, handing the returned next offset back as the
 * new start. Each call builds a Scanner, whose statement_from steps from token to token. The
 * helpers ending in _end take the position where a token or comment begins and return the position
 * just after it, capped at the text's length. Parenthesis depth, body depth and header words are
 * local to one call, so a statement inherits nothing from the one before.
 */
#include "executor/statement_split.h"

#include <array>
#include <string>

namespace vantora {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of multi-byte UTF-8 characters count as letters. The cast is needed because char may be
// signed, which would make them negative.
bool is_high(char c) { return static_cast<unsigned char>(c) >= 0x80; }
// The first character of a name or keyword, and the ones after it ($ too, as in a$b).
bool starts_word(char c) { return is_letter(c) || c == '_' || is_high(c); }
bool continues_word(char c) { return starts_word(c) || is_digit(c) || c == '$'; }
// A dollar quote's tag: like a name, without $.
bool continues_tag(char c) { return starts_word(c) || is_digit(c); }

std::string lower_ascii(std::string_view word) {
  std::string lower(word);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Whether CREATE [OR REPLACE] FUNCTION|PROCEDURE opens the statement, from its first words.
// Only such a statement can hold a BEGIN ATOMIC … END body whose semicolons do not end it.
class RoutineHeader {
 public:
  // Words past the fourth are counted but not stored, so a long statement costs no more memory.
  void see(std::string_view lower) {
    if (count_ < words_.size()) words_[count_] = std::string(lower);
    ++count_;
  }
  // Words not yet seen are empty and match nothing, so the answer can turn true at the second word
  // (create function) or the fourth (create or replace function).
  bool creates_routine() const {
    if (words_[0] != "create") return false;
    if (is_routine(words_[1])) return true;
    return words_[1] == "or" && words_[2] == "replace" && is_routine(words_[3]);
  }

 private:
  static bool is_routine(const std::string& word) { return word == "function" || word == "procedure"; }
  std::array<std::string, 4> words_{};
  std::size_t count_ = 0;
};

class Scanner {
 public:
  Scanner(std::string_view text, bool standard_strings) : text_(text), standard_strings_(standard_strings) {}

  std::optional<SplitStep> statement_from(std::size_t from) {
    std::size_t pos = from;
    std::optional<std::size_t> begin;
    std::size_t end = from;
    int parens = 0;
    int atomic_depth = 0;
    RoutineHeader header;
    while (pos < text_.size()) {
      const char c = text_[pos];
      if (is_blank(c)) {
        ++pos;
        continue;
      }
      if (c == '-' && at(pos + 1) == '-') {
        pos = line_end(pos);
        continue;
      }
      if (c == '/' && at(pos + 1) == '*') {
        pos = comment_end(pos);
        continue;
      }
      // Inside parentheses or an atomic body the semicolon falls through and is consumed as an
      // ordinary token.
      if (c == ';' && parens == 0 && atomic_depth == 0) {
        if (begin) return SplitStep{{*begin, end}, pos + 1};
        ++pos;  // an empty statement
        continue;
      }
      const std::size_t token = pos;
      if (c == '\'') {
        pos = quoted_end(pos, '\'', !standard_strings_);
      } else if (c == '"') {
        pos = quoted_end(pos, '"', false);
      } else if (c == '$') {
        pos = dollar_end(pos);
      } else if (starts_word(c)) {
        pos = word_end(pos);
        const auto word = text_.substr(token, pos - token);
        // The whole word must be e: in note'x' the quote opens a plain string.
        if ((word == "e" || word == "E") && at(pos) == '\'') {
          pos = quoted_end(pos, '\'', true);  // E'…': backslash escapes
        } else {
          const auto lower = lower_ascii(word);
          header.see(lower);
          if (parens == 0 && header.creates_routine()) track_atomic(lower, atomic_depth);
        }
      } else if (is_digit(c)) {
        pos = number_end(pos);
      } else {
        if (c == '(') ++parens;
        // An unmatched closing parenthesis is ignored; a negative depth would keep later
        // semicolons from ending the statement.
        if (c == ')' && parens > 0) --parens;
        ++pos;
      }
      // Blanks and comments continue the loop before this point, so they never move begin or end.
      if (!begin) begin = token;
      end = pos;
    }
    if (begin) return SplitStep{{*begin, end}, text_.size()};
    return std::nullopt;
  }

 private:
  char at(std::size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }

  // BEGIN opens the body, END closes it; CASE … END inside it is counted too.
  static void track_atomic(const std::string& word, int& depth) {
    // For BEGIN ATOMIC SELECT CASE … END; END; the depth goes 1, 2, 1, 0: the first semicolon
    // stays inside and the second ends the statement.
    if (word == "begin") {
      ++depth;
    } else if (word == "case") {
      if (depth > 0) ++depth;
    } else if (word == "end") {
      if (depth > 0) --depth;
    }
  }

  std::size_t line_end(std::size_t pos) const {
    const auto found = text_.find('\n', pos);
    return found == std::string_view::npos ? text_.size() : found;
  }

  std::size_t comment_end(std::size_t pos) const {
    int depth = 0;
    while (pos < text_.size()) {
      if (text_[pos] == '/' && at(pos + 1) == '*') {
        ++depth;
        pos += 2;
      } else if (text_[pos] == '*' && at(pos + 1) == '/') {
        pos += 2;
        if (--depth == 0) return pos;
      } else {
        ++pos;
      }
    }
    return text_.size();
  }

  // From the opening quote to just after the closing one; a doubled quote stands for itself.
  std::size_t quoted_end(std::size_t pos, char quote, bool backslash_escapes) const {
    ++pos;
    while (pos < text_.size()) {
      const char c = text_[pos];
      if (backslash_escapes && c == '\\') {
        // This can step past the end when the text stops at a backslash, hence the size returned
        // below the loop.
        pos += 2;
      } else if (c == quote) {
        if (at(pos + 1) != quote) return pos + 1;
        pos += 2;
      } else {
        ++pos;
      }
    }
    return text_.size();
  }

  // $tag$ … $tag$ (tag possibly empty); $1 is a parameter; a lone $ is an operator character.
  std::size_t dollar_end(std::size_t pos) const {
    std::size_t tag_end = pos + 1;
    if (starts_word(at(tag_end))) {
      while (continues_tag(at(tag_end))) ++tag_end;
    }
    // No tag closes here: $1 yields the position after its digits, and a lone $ advances by one.
    if (at(tag_end) != '$') {
      std::size_t digits = pos + 1;
      while (is_digit(at(digits))) ++digits;
      return digits;
    }
    // The tag includes both dollar signs and is matched byte for byte, so $Body$ is not closed by
    // $body$.
    const auto tag = text_.substr(pos, tag_end + 1 - pos);
    const auto close = text_.find(tag, tag_end + 1);
    return close == std::string_view::npos ? text_.size() : close + tag.size();
  }

  std::size_t word_end(std::size_t pos) const {
    while (pos < text_.size() && continues_word(text_[pos])) ++pos;
    return pos;
  }

  // 42, 1.5e10, 0x1F, 1_000: digits, letters, underscores and points.
  std::size_t number_end(std::size_t pos) const {
    while (pos < text_.size() && (is_digit(text_[pos]) || is_letter(text_[pos]) || text_[pos] == '_' || text_[pos] == '.')) {
      ++pos;
    }
    return pos;
  }

  std::string_view text_;
  bool standard_strings_;
};

}  // namespace

std::optional<SplitStep> next_statement(std::string_view text, std::size_t from, bool standard_strings) {
  return Scanner(text, standard_strings).statement_from(from);
}

std::vector<StatementSpan> split_statements(std::string_view text, bool standard_strings) {
  std::vector<StatementSpan> spans;
  std::size_t from = 0;
  // A returned step has consumed at least one token, so from grows and the loop ends. For "a; b"
  // the spans are 0 to 1 and 3 to 4, with next 2 and then 4.
  while (auto step = next_statement(text, from, standard_strings)) {
    spans.push_back(step->span);
    from = step->next;
  }
  return spans;
}

}  // namespace vantora
