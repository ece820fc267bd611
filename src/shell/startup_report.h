// Start-up timing, only when the window is started with --report-startup (benchmarks use it;
// nothing is measured or written otherwise). The shell notes its own steps; a script injected
// into the page reports when the page's script ran, when the application first rendered and
// when the first content was painted. Once the page has reported, one line goes to stderr:
//
//   vantora: startup {"mainMs":...,"loadStartedMs":...,"windowShownMs":...,"page":{...}}
//
// Every time is wall-clock milliseconds since the Unix epoch, so a launcher can subtract the
// instant it started the process.
#pragma once

#include <webkit2/webkit2.h>

namespace vantora::shell {

class StartupReport {
 public:
  StartupReport();  // notes the instant the shell started running
  StartupReport(const StartupReport&) = delete;
  StartupReport& operator=(const StartupReport&) = delete;

  // Adds the reporting script and its message handler to the view's content manager.
  void install(WebKitUserContentManager* content_manager);
  // Notes the instant the page load is requested and the instant `window` is first mapped.
  void watch(GtkWidget* window);
  void load_started();

 private:
  static void on_page_report(WebKitUserContentManager*, WebKitJavascriptResult* result,
                             gpointer self);
  static gboolean on_window_mapped(GtkWidget*, GdkEvent*, gpointer self);

  double main_ms_;
  double load_started_ms_ = 0;
  double window_shown_ms_ = 0;
  bool reported_ = false;
};

}  // namespace vantora::shell
