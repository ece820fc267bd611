// The one "main" window: 1200 x 800 logical pixels, at least 800 x 600, centred, titled
// "Vantora", holding the webview. Closing it (or the page's window.close()) ends the main loop.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell_options.h"

namespace vantora::shell {

struct MainWindow {
  GtkWidget* window;
  WebKitWebView* view;
};

// `exit_status` is set to 101 when the web process dies; the loop then ends as well. Programs
// the window opens for a link are started without the variables named in
// `webkit_only_environment`.
MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* content,
                              const ShellOptions& options,
                              const std::vector<std::string>& webkit_only_environment, int* exit_status);

}  // namespace vantora::shell
