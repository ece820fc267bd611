// Which addresses leave the window for the desktop's own handler, and which stay inside it.
#pragma once

#include <string_view>

namespace vantora::shell {

// http, https, mailto and tel addresses (scheme in any letter case).
bool is_external_link(std::string_view uri);

// True when `uri` lies under `origin` ("vantora://app" or a development server's origin):
// the origin itself, or the origin followed by "/", "?" or "#".
bool is_under_origin(std::string_view uri, std::string_view origin);

}  // namespace vantora::shell
