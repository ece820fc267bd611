// The webview's context: storage that survives restarts, the asset scheme, the process
// sandbox, and (only when asked for) WebDriver automation.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/shell_options.h"

namespace vantora::shell {

// A new context (one reference). Local storage lives in <XDG data>/vantora, caches in
// <XDG cache>/vantora, so the page's state is kept per origin from one run to the next.
WebKitWebContext* create_web_context(const ShellOptions& options);

// With automation on, WebDriver sessions are given `view` (created as automation-controlled).
void serve_automation_sessions(WebKitWebContext* context, WebKitWebView* view);

}  // namespace vantora::shell
