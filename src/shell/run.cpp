#include "shell/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/command_runner.h"
#include "shell/command_bridge.h"
#include "shell/cpu_drawing_environment.h"
#include "shell/downloads.h"
#include "shell/launch_script.h"
#include "shell/launch_server.h"
#include "shell/main_window.h"
#include "shell/shell_options.h"
#include "shell/startup_report.h"
#include "shell/web_context.h"

namespace vantora::shell {
namespace {

// How long the core may take to wind down once the window is gone.
constexpr std::chrono::milliseconds kShutdownGrace{1500};

// Destroys the core on a thread of its own and waits for it a bounded time. A statement or a
// connection attempt stuck on a silent host (libpq's cancel request and host resolution
// block) would otherwise keep a windowless process alive: then the process ends at once, and
// the operating system closes its connections.
void shut_down_or_abandon(std::unique_ptr<CommandRunner> runner, int exit_status) {
  auto finished = std::make_shared<std::promise<void>>();
  auto done = finished->get_future();
  std::thread([runner = std::move(runner), finished]() mutable {
    runner.reset();
    finished->set_value();
  }).detach();
  if (done.wait_for(kShutdownGrace) == std::future_status::ready) return;
  std::fflush(nullptr);
  std::_Exit(exit_status);
}

}  // namespace

int run(int argc, char** argv) {
  const ShellOptions options = parse_shell_options(argc, argv);
  std::optional<StartupReport> startup;
  if (options.report_startup) startup.emplace();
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
  // WebDriver sessions keep WebKit's GL path (see create_view_settings).
  const std::vector<std::string> webkit_only_environment =
      options.automation ? std::vector<std::string>{} : use_cpu_drawing_environment();
  g_set_prgname("vantora");
  g_set_application_name("Vantora");
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "vantora: cannot start the window: no usable display (DISPLAY=%s)\n",
                 display ? display : "");
    return 101;
  }

  // The core's shared state and its worker pool; nothing runs until the first command.
  auto runner = std::make_unique<CommandRunner>();
  CommandBridge bridge(*runner, options.page_origin());
  bridge.set_automation(options.automation);

  WebKitWebContext* context = create_web_context(options);
  save_downloads_to_download_folder(context);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bridge.install(content);
  if (startup) startup->install(content);
  if (launch.server) {
    install_launch_server(content, options.page_origin(), launch_server_json(*launch.server));
  }

  int exit_status = 0;
  const MainWindow main = create_main_window(context, content, options, webkit_only_environment, &exit_status);
  bridge.attach(main.view);
  if (options.automation) serve_automation_sessions(context, main.view);

  if (startup) {
    startup->watch(main.window);
    startup->load_started();
  }
  webkit_web_view_load_uri(main.view, options.start_url());
  gtk_widget_show_all(main.window);
  gtk_widget_grab_focus(GTK_WIDGET(main.view));
  gtk_main();

  // Replies that settle from now on are dropped, never handed to the page.
  bridge.close();
  g_object_unref(content);
  g_object_unref(context);
  shut_down_or_abandon(std::move(runner), exit_status);
  return exit_status;
}

}  // namespace vantora::shell
