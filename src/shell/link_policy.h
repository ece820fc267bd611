// Which addresses leave the window for the desktop's own handler, and which stay inside it.
#pragma once

#include <string>
#include <string_view>

namespace vantora::shell {

// http, https, mailto and tel addresses (scheme in any letter case).
bool is_external_link(std::string_view uri);

// True when `uri` lies under `origin` ("vantora://app" or a development server's origin):
// the origin itself, or the origin followed by "/", "?" or "#".
bool is_under_origin(std::string_view uri, std::string_view origin);

// The user-script allow-list pattern that covers every page under `origin`. WebKit's patterns
// take a scheme and a host but no port, so "http://127.0.0.1:1421" gives "http://127.0.0.1/*";
// the exact origin is checked again natively on every call.
std::string user_script_pattern(std::string_view origin);

}  // namespace vantora::shell
