// What the web view may do. The page is one application document drawn by the CPU: it plays
// no media, draws no 3D, never goes back to a previous page, so those engines stay off and
// hold no memory.
#pragma once

#include <webkit2/webkit2.h>

namespace vantora::shell {

// A new settings object (one reference) for the application's view.
WebKitSettings* create_view_settings();

}  // namespace vantora::shell
