/*
 * Masks passwords in two passes over the text. The first rewrites the user information of URIs;
 * the second scans that result for password settings, which also covers a URI's query parameters.
 * Both copy piece by piece, with `at` marking the first character not yet dealt with.
 * without_quoted_input() is independent of them and goes by double quotes alone.
 */
#include "runtime/secret_text.h"

#include <cctype>

namespace vantora {
namespace {

bool ends_run(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '"'; }

bool ends_value(char c) { return ends_run(c) || c == '&' || c == ';'; }

// Masks user information after each "://".
std::string mask_user_information(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t scheme = text.find("://", at);
    if (scheme == std::string_view::npos) break;
    const std::size_t start = scheme + 3;
    std::size_t end = start;
    while (end < text.size() && !ends_run(text[end])) ++end;
    const std::string_view run = text.substr(start, end - start);
    const std::size_t last_at = run.rfind('@');
    const std::size_t colon = run.find(':');
    out.append(text.substr(at, start - at));
    // The last '@' counts because a password may hold an unescaped one: "u:p@ss@host" becomes
    // "u:…@host". In "user@host:5432" the colon comes after the '@', so it introduces a port and
    // the run is kept.
    if (last_at != std::string_view::npos && colon != std::string_view::npos && colon < last_at) {
      out.append(run.substr(0, colon + 1));
      out.append(kMasked);
      out.append(run.substr(last_at));
    } else {
      out.append(run);
    }
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

bool is_password_keyword(std::string_view text, std::size_t at) {
  constexpr std::string_view kKeyword = "password";
  // Needs at <= text.size(), which the caller's loop ensures; otherwise the unsigned subtraction
  // would wrap.
  if (text.size() - at < kKeyword.size()) return false;
  for (std::size_t i = 0; i < kKeyword.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != kKeyword[i]) return false;
  }
  return true;
}

// Masks the value after each "password" keyword followed by '='.
std::string mask_password_values(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!is_password_keyword(text, at)) {
      out.push_back(text[at++]);
      continue;
    }
    std::size_t next = at + 8;
    while (next < text.size() && text[next] == ' ') ++next;
    if (next >= text.size() || text[next] != '=') {
      // Without '=' the keyword is ordinary text; it is copied together with the spaces already
      // skipped.
      out.append(text.substr(at, next - at));
      at = next;
      continue;
    }
    ++next;
    while (next < text.size() && text[next] == ' ') ++next;
    out.append(text.substr(at, next - at));
    if (next < text.size() && text[next] == '\'') {
      // A quoted value: to its closing quote (a backslash escapes the next character).
      std::size_t end = next + 1;
      while (end < text.size() && text[end] != '\'') end += text[end] == '\\' ? 2 : 1;
      // A backslash as the last character leaves `end` one past the text, so the position is
      // clamped. With no closing quote, everything to the end is masked.
      next = end < text.size() ? end + 1 : text.size();
    } else {
      while (next < text.size() && !ends_value(text[next])) ++next;
    }
    out.append(kMasked);
    at = next;
  }
  return out;
}

}  // namespace

std::string mask_connection_passwords(std::string_view text) {
  return mask_password_values(mask_user_information(text));
}

std::string without_quoted_input(std::string_view message) {
  const std::size_t first = message.find('"');
  const std::size_t last = message.rfind('"');
  if (first == std::string_view::npos || first == last) return {};
  std::string out(message.substr(0, first));
  out += '"';
  out.append(kMasked);
  out += '"';
  out.append(message.substr(last + 1));
  return out;
}

}  // namespace vantora
