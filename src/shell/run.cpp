#include "shell/run.h"

#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/command_runner.h"
#include "shell/command_bridge.h"
#include "shell/downloads.h"
#include "shell/launch_script.h"
#include "shell/launch_server.h"
#include "shell/main_window.h"
#include "shell/shell_options.h"
#include "shell/web_context.h"

namespace vantora::shell {

int run(int argc, char** argv) {
  const ShellOptions options = parse_shell_options(argc, argv);
  const LaunchServerResult launch = launch_server_from(options.connection_uri);
  if (!launch.error.empty()) {
    std::fprintf(stderr, "vantora: %s\n", launch.error.c_str());
    return 2;
  }
  if (launch.server && launch.server->password_ignored) {
    std::fprintf(stderr,
                 "vantora: the password in the connection URI is not used; keep it in "
                 "~/.pgpass or PGPASSWORD\n");
  }
  g_set_prgname("vantora");
  g_set_application_name("Vantora");
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "vantora: cannot start the window: no usable display (DISPLAY=%s)\n",
                 display ? display : "");
    return 101;
  }

  // The core's shared state and its worker pool; nothing runs until the first command.
  CommandRunner runner;
  CommandBridge bridge(runner, options.page_origin());

  WebKitWebContext* context = create_web_context(options);
  save_downloads_to_download_folder(context);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bridge.install(content);
  if (launch.server) {
    install_launch_server(content, options.page_origin(), launch_server_json(*launch.server));
  }

  int exit_status = 0;
  const MainWindow main = create_main_window(context, content, options, &exit_status);
  bridge.attach(main.view);
  if (options.automation) serve_automation_sessions(context, main.view);

  webkit_web_view_load_uri(main.view, options.start_url());
  gtk_widget_show_all(main.window);
  gtk_widget_grab_focus(GTK_WIDGET(main.view));
  gtk_main();

  g_object_unref(content);
  g_object_unref(context);
  return exit_status;
}

}  // namespace vantora::shell
