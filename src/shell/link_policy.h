// Which addresses leave the window for the desktop's own handler, and which stay inside it.
#pragma once

#include <string>
#include <string_view>

namespace vantora::shell {

// http, https and mailto addresses (scheme in any letter case).
bool is_external_link(std::string_view uri);

// A blob: address the page under `origin` made itself ("blob:vantora://app/<uuid>").
bool is_own_blob(std::string_view uri, std::string_view origin);

// What the window knows of a navigation before it happens.
struct NavigationRequest {
  std::string_view uri;
  bool new_window = false;    // window.open or target="_blank"
  bool link_click = false;    // the activation of a link, not a script assignment or a form
  bool user_gesture = false;  // started by the user's own input
  bool form = false;          // a form submission or resubmission
};

enum class NavigationVerdict {
  Load,           // the view goes on: a page of the app itself, or about:blank
  Download,       // a blob the app's own page made (the activity log export): saved as a file
  OpenOnDesktop,  // the desktop's handler opens it; the app stays
  Refuse,
};

// The app stays on its origin. Only a user's click on an http, https or mailto link is handed
// to the desktop; script redirects, form posts and everything else are refused.
NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view origin);

// True when `uri` lies under `origin` ("vantora://app" or a development server's origin):
// the origin itself, or the origin followed by "/", "?" or "#".
bool is_under_origin(std::string_view uri, std::string_view origin);

// The user-script allow-list pattern that covers every page under `origin`. WebKit's patterns
// take a scheme and a host but no port, so "http://127.0.0.1:1421" gives "http://127.0.0.1/*";
// the exact origin is checked again natively on every call.
std::string user_script_pattern(std::string_view origin);

}  // namespace vantora::shell
