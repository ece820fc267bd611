/*
 * Builds the WebKit context that the application's view runs in, and links WebDriver sessions to
 * that view. Private data and cache folders are made first, because the data manager is
 * constructed from their paths and the context from the data manager. Sandbox, language, asset
 * scheme and automation permission are then set on the new context before the caller receives it.
 * Later, an automation session passes through two signal handlers, which carry the existing view
 * as their user data.
 */
#include "shell/web_context.h"

#include <glib/gstdio.h>

#include <cstdio>

#include "shell/asset_scheme.h"
#include "shell/language.h"
#include "shell/memory_policy.h"

namespace vantora::shell {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

// The session asks for a view through its own signal, so the handler is connected as soon as the
// session starts. The signal holds no reference on the view, which must therefore outlive the
// session.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vantora");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

// <base>/vantora, created (with missing parents) or tightened to owner-only access: it holds
// the page's storage, saved queries and caches of what the user browsed.
char* private_folder(const char* base) {
  char* folder = g_build_filename(base, "vantora", nullptr);
  // g_mkdir_with_parents leaves the mode of an existing folder alone, so the chmod tightens one
  // made earlier with wider access. Failure is only reported: the path is returned either way, and
  // the caller frees it.
  if (g_mkdir_with_parents(folder, 0700) != 0 || g_chmod(folder, 0700) != 0) {
    std::fprintf(stderr, "vantora: cannot make %s private\n", folder);
  }
  return folder;
}

// GLib lists the names by preference, so the first entry alone decides.
bool environment_names_no_language() {
  const char* const* names = g_get_language_names();
  return names_no_language(names && names[0] ? names[0] : "");
}

}  // namespace

WebKitWebContext* create_web_context(const ShellOptions& options) {
  limit_network_process_memory();
  char* data_dir = private_folder(g_get_user_data_dir());
  char* cache_dir = private_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);

  WebKitWebContext* context = create_lean_web_context(data_manager);
  g_object_unref(data_manager);
  // WebKitGTK wants this choice made before the first web process starts, so it belongs here,
  // before the context is returned.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (environment_names_no_language()) {
    const char* const english[] = {"en-US", nullptr};
    webkit_web_context_set_preferred_languages(context, english);
  }
  register_asset_scheme(context);
  if (options.automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

void serve_automation_sessions(WebKitWebContext* context, WebKitWebView* view) {
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

}  // namespace vantora::shell
