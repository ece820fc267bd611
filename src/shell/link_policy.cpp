/*
 * Decides from a URI's text whether a navigation loads, downloads, opens on the desktop or is
 * refused. The cases are tried in that order, and what none accepts is refused. Pages and blobs
 * share one origin test; the script pattern is built from the same kind of origin string.
 */
#include "shell/link_policy.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vantora::shell {

bool is_external_link(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(uri.substr(0, colon));
  // Schemes ignore case, so "HTTPS:" must match too.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool is_own_blob(std::string_view uri, std::string_view origin) {
  constexpr std::string_view kBlob = "blob:";
  if (uri.substr(0, kBlob.size()) != kBlob) return false;
  const auto rest = uri.substr(kBlob.size());
  return rest.size() > origin.size() + 1 && is_under_origin(rest, origin) && rest[origin.size()] == '/';
}

NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view origin) {
  const auto uri = request.uri;
  // New-window and form requests skip both cases, so they can only reach the desktop or be
  // refused.
  if (!request.new_window && !request.form) {
    if (is_under_origin(uri, origin) || uri == "about:blank") return NavigationVerdict::Load;
    if (is_own_blob(uri, origin)) return NavigationVerdict::Download;
  }
  if (request.link_click && request.user_gesture && is_external_link(uri)) {
    return NavigationVerdict::OpenOnDesktop;
  }
  return NavigationVerdict::Refuse;
}

bool is_under_origin(std::string_view uri, std::string_view origin) {
  if (uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string user_script_pattern(std::string_view origin) {
  const auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return std::string(origin) + "/*";
  const auto authority_start = scheme_end + 3;
  auto authority = origin.substr(authority_start);
  authority = authority.substr(0, authority.find('/'));
  // The port follows the last colon, unless that colon is inside a bracketed IPv6 address.
  const auto colon = authority.rfind(':');
  const auto bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    authority = authority.substr(0, colon);
  }
  return std::string(origin.substr(0, authority_start)) + std::string(authority) + "/*";
}

}  // namespace vantora::shell
