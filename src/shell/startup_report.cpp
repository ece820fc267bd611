#include "shell/startup_report.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace vantora::shell {
namespace {

constexpr const char* kHandlerName = "vantoraStartup";

// The marks the page may report, each an epoch time in milliseconds.
constexpr const char* kPageMarks[] = {
    "navigationStartMs",  // the web process began loading the page
    "documentReceivedMs", // index.html fully received
    "scriptStartMs",      // the application's script began to run (its imports evaluated)
    "firstRenderMs",      // the application's first render committed
    "domContentLoadedMs", // the document and its module scripts were done
    "firstPaintMs",       // the first contentful paint
};

// Runs in the page from document start. Waits for the first contentful paint and the
// application's first-render mark (or 10 s), then posts the marks once as JSON text.
constexpr const char* kPageScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.vantoraStartup;
  if (!handler || typeof PerformanceObserver !== 'function') return;
  const origin = performance.timeOrigin;
  const at = (relative) => (typeof relative === 'number' && relative > 0 ? origin + relative : null);
  let paint = null;
  let sent = false;
  const send = () => {
    if (sent) return;
    sent = true;
    const navigation = performance.getEntriesByType('navigation')[0] || {};
    const mark = (name) => at((performance.getEntriesByName(name, 'mark')[0] || {}).startTime);
    handler.postMessage(JSON.stringify({
      navigationStartMs: origin,
      documentReceivedMs: at(navigation.responseEnd),
      scriptStartMs: mark('vantora:script-start'),
      firstRenderMs: mark('vantora:first-render'),
      domContentLoadedMs: at(navigation.domContentLoadedEventEnd),
      firstPaintMs: paint,
    }));
  };
  const ready = () => paint !== null && performance.getEntriesByName('vantora:first-render', 'mark').length > 0;
  const settle = () => { if (ready()) setTimeout(send, 0); };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.name === 'first-contentful-paint' && paint === null) paint = at(entry.startTime);
    }
    settle();
  }).observe({ type: 'paint', buffered: true });
  new PerformanceObserver(settle).observe({ type: 'mark', buffered: true });
  setTimeout(send, 10000);
})();)JS";

double now_epoch_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// The page's report reduced to the known marks with finite numbers (anything else is dropped).
nlohmann::json page_marks(const std::string& text) {
  nlohmann::json marks = nlohmann::json::object();
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object()) return marks;
  for (const char* name : kPageMarks) {
    const auto found = parsed.find(name);
    if (found != parsed.end() && found->is_number() && std::isfinite(found->get<double>())) {
      marks[name] = found->get<double>();
    }
  }
  return marks;
}

}  // namespace

StartupReport::StartupReport() : main_ms_(now_epoch_ms()) {}

void StartupReport::install(WebKitUserContentManager* content_manager) {
  g_signal_connect(content_manager, "script-message-received::vantoraStartup",
                   G_CALLBACK(on_page_report), this);
  webkit_user_content_manager_register_script_message_handler(content_manager, kHandlerName);
  WebKitUserScript* script = webkit_user_script_new(
      kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
}

void StartupReport::watch(GtkWidget* window) {
  g_signal_connect(window, "map-event", G_CALLBACK(on_window_mapped), this);
}

void StartupReport::load_started() { load_started_ms_ = now_epoch_ms(); }

gboolean StartupReport::on_window_mapped(GtkWidget*, GdkEvent*, gpointer self) {
  auto& report = *static_cast<StartupReport*>(self);
  if (report.window_shown_ms_ == 0) report.window_shown_ms_ = now_epoch_ms();
  return FALSE;
}

void StartupReport::on_page_report(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                   gpointer self) {
  auto& report = *static_cast<StartupReport*>(self);
  if (report.reported_) return;
  report.reported_ = true;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars ? chars : "";
    g_free(chars);
  }
  const nlohmann::json line = {
      {"mainMs", report.main_ms_},
      {"loadStartedMs", report.load_started_ms_},
      {"windowShownMs", report.window_shown_ms_},
      {"page", page_marks(text)},
  };
  std::fprintf(stderr, "vantora: startup %s\n", line.dump().c_str());
  std::fflush(stderr);
}

}  // namespace vantora::shell
