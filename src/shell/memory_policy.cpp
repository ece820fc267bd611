#include "shell/memory_policy.h"

namespace vantora::shell {
namespace {

// Thresholds at which a process of the view releases caches (conservative) and then collects
// JavaScript garbage and drops compiled code (strict), as fractions of `limit_mb`; checked
// every 10 s. A process is never killed for its size: a large result stays on screen.
WebKitMemoryPressureSettings* pressure_settings(guint limit_mb) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(settings, 10);
  return settings;
}

constexpr guint kWebProcessLimitMb = 320;     // the page, its scripts and a shown result
constexpr guint kNetworkProcessLimitMb = 128;  // local storage and the app's own scheme only

}  // namespace

void limit_network_process_memory() {
  WebKitMemoryPressureSettings* settings = pressure_settings(kNetworkProcessLimitMb);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_free(settings);
}

WebKitWebContext* create_lean_web_context(WebKitWebsiteDataManager* data_manager) {
  WebKitMemoryPressureSettings* settings = pressure_settings(kWebProcessLimitMb);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT,
                                                  "website-data-manager", data_manager,
                                                  "memory-pressure-settings", settings,
                                                  nullptr));
  webkit_memory_pressure_settings_free(settings);
  // One application document, never browsed away from: no page cache, small resource caches.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace vantora::shell
