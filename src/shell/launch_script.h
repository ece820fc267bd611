// Tells the page which server the command line named: a script at document start in the top
// frame of the app's own pages defines the frozen, read-only `window.__vantoraLaunchServer`.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace vantora::shell {

// `server_json` is launch_server_json's text.
void install_launch_server(WebKitUserContentManager* content, const std::string& page_origin,
                           const std::string& server_json);

}  // namespace vantora::shell
