#include "shell/main_window.h"

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/terminal_text.h"
#include "shell/link_policy.h"
#include "shell/view_settings.h"

namespace vantora::shell {
namespace {

// The origin the page may navigate within, and the environment variables that programs opened
// for links do not inherit; filled once before the view is created.
struct NavigationRules {
  std::string page_origin;
  std::vector<std::string> webkit_only_environment;
};

void open_externally(WebKitWebView* view, const char* uri, const NavigationRules& rules) {
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view)));
  gdk_app_launch_context_set_timestamp(launch, GDK_CURRENT_TIME);
  // Changes only the environment handed to the launched program; this process keeps its own
  // variables. Under automation the list is empty and nothing is removed.
  for (const auto& name : rules.webkit_only_environment) {
    g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(launch), name.c_str());
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &error)) {
    g_error_free(error);  // no desktop handler: the link simply does nothing
  }
  g_object_unref(launch);
}

// The returned uri is a view into text owned by the action's request, so the result must not
// outlive the policy decision. A null address becomes an empty one, because a string_view cannot
// be built from a null pointer.
NavigationRequest describe(WebKitNavigationAction* action, WebKitPolicyDecisionType type) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto kind = webkit_navigation_action_get_navigation_type(action);
  return {
      .uri = uri ? uri : "",
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
      .link_click = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
      .form = kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED,
  };
}

// Pages stay on the app's origin; a user's click on an http, https or mailto link goes to the
// desktop's handler instead of replacing (or opening beside) the app; anything else is refused.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Response decisions carry no navigation action, so the cast below would not fit them. FALSE
  // leaves them to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const auto* rules = static_cast<const NavigationRules*>(data);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  const auto request = describe(webkit_navigation_policy_decision_get_navigation_action(navigation), type);
  // Load leaves the decision to WebKit, and Download answers it here. The other two verdicts break
  // out of the switch to the shared ignore below, so a link opened on the desktop does not also
  // load in the view.
  switch (decide_navigation(request, rules->page_origin)) {
    case NavigationVerdict::Load:
      return FALSE;
    case NavigationVerdict::Download:
      // A file the app's own page offers (the activity log export): saved by the download
      // handler (shell/downloads.h).
      webkit_policy_decision_download(decision);
      return TRUE;
    case NavigationVerdict::OpenOnDesktop:
      std::fprintf(stderr, "vantora: opened on the desktop: %s\n", escape_control_characters(request.uri).c_str());
      // A string_view promises no terminating zero, hence the copy before a C string is passed on.
      open_externally(view, std::string(request.uri).c_str(), *rules);
      break;
    case NavigationVerdict::Refuse:
      std::fprintf(stderr, "vantora: navigation refused: %s\n",
                   escape_control_characters(request.uri).c_str());
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A page process that crashed is started again with the page reloaded (it restores its tabs
// from its own storage); one that crashes again within a minute of the last reload ends the app.
struct CrashRecovery {
  int* exit_status;
  gint64 last_reload_us = 0;
};

constexpr gint64 kCrashLoopWindowUs = 60 * G_USEC_PER_SEC;

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* recovery = static_cast<CrashRecovery*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool crash_loop = recovery->last_reload_us != 0 && now - recovery->last_reload_us < kCrashLoopWindowUs;
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !crash_loop) {
    std::fprintf(stderr, "vantora: the web view's process ended unexpectedly (reason %d); reloading the page\n",
                 static_cast<int>(reason));
    recovery->last_reload_us = now;
    webkit_web_view_reload(view);
    return;
  }
  std::fprintf(stderr, "vantora: the web view's process ended unexpectedly (reason %d)\n",
               static_cast<int>(reason));
  *recovery->exit_status = 101;
  gtk_main_quit();
}

WebKitWebView* create_view(WebKitWebContext* context, WebKitUserContentManager* content,
                           const ShellOptions& options) {
  WebKitSettings* settings = create_view_settings(!options.automation);
  // The context and the automation flag can only be given at construction, so the view is made
  // with g_object_new rather than adjusted afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                            "web-context", context,
                                            "user-content-manager", content,
                                            "settings", settings,
                                            "is-controlled-by-automation", options.automation,
                                            nullptr));
  // The view holds its own reference to the settings; this drops the one from their creation.
  g_object_unref(settings);
  return view;
}

}  // namespace

MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* content,
                              const ShellOptions& options,
                              const std::vector<std::string>& webkit_only_environment, int* exit_status) {
  WebKitWebView* view = create_view(context, content, options);
  auto* rules = new NavigationRules{options.page_origin(), webkit_only_environment};
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), rules,
                        [](gpointer data, GClosure*) { delete static_cast<NavigationRules*>(data); },
                        GConnectFlags{});
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                        new CrashRecovery{exit_status},
                        [](gpointer data, GClosure*) { delete static_cast<CrashRecovery*>(data); },
                        GConnectFlags{});

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Vantora");
  gtk_window_set_icon_name(GTK_WINDOW(window), "org.vantora.Vantora");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GdkGeometry minimum{};
  minimum.min_width = 800;
  minimum.min_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  // WebDriver's "close window", session deletion and window.close() arrive as the view's close.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return {window, view};
}

}  // namespace vantora::shell
