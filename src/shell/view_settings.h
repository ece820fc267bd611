// What the web view may do. The page is one application document drawn by the CPU: it plays
// no media, draws no 3D, never goes back to a previous page, so those engines stay off and
// hold no memory.
#pragma once

#include <webkit2/webkit2.h>

namespace vantora::shell {

// A new settings object (one reference) for the application's view. `cpu_drawing` is off only
// for WebDriver sessions: WebDriver's screenshots wait forever for a view drawn by the CPU.
WebKitSettings* create_view_settings(bool cpu_drawing);

}  // namespace vantora::shell
