#include "shell/launch_script.h"

#include "shell/link_policy.h"

namespace vantora::shell {

void install_launch_server(WebKitUserContentManager* content, const std::string& page_origin,
                           const std::string& server_json) {
  // JSON text is a JavaScript expression; the object is frozen so no script can redirect it.
  const std::string source =
      "Object.defineProperty(window, '__vantoraLaunchServer', {value: Object.freeze(" +
      server_json + "), writable: false, configurable: false, enumerable: false});";
  const std::string allowed_pattern = user_script_pattern(page_origin);
  const char* allow_list[] = {allowed_pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace vantora::shell
