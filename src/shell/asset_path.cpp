/*
 * Maps a request path to an asset key: it decodes and normalises the path, then asks the caller's
 * `exists` about four candidates in order and stops at the first hit.
 */
#include "shell/asset_path.h"

#include <array>

namespace vantora::shell {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a final "%4" stays literal. Decoded output is not
    // scanned again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit(text[i + 1]);
      const int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

std::optional<std::string> resolve_asset_path(
    std::string_view request_path, const std::function<bool(const std::string&)>& exists) {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";
  if (path.front() != '/') path.insert(0, "/");

  // For "/docs/" the order is /docs, /docs.html, /docs/index.html, /index.html.
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 "/index.html"};
  for (const auto& candidate : candidates) {
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vantora::shell
