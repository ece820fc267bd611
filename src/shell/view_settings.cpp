#include "shell/view_settings.h"

namespace vantora::shell {

WebKitSettings* create_view_settings(bool cpu_drawing) {
  WebKitSettings* settings = webkit_settings_new();
  // Drawn by the CPU: the page is text, tables and an editor. The GL path kept about 75 MB
  // more in the web process for the same empty window (measured under Xvfb's software GL).
  if (cpu_drawing) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The page never navigates away and back: nothing to keep for a back-forward cache.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // No media, audio, 3D or real-time communication in a database browser.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_media_capabilities(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  // The page is the application's own (nothing else is ever loaded): its editor's context menu
  // pastes through the clipboard API, which WebKit otherwise refuses outside a paste event.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  return settings;
}

}  // namespace vantora::shell
