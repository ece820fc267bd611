// How this run of the window is configured: from the command line and, in development builds
// only, from the environment.
#pragma once

#include <optional>
#include <string>

namespace vantora::shell {

inline constexpr const char* kScheme = "vantora";
inline constexpr const char* kAppOrigin = "vantora://app";
inline constexpr const char* kAppStartUrl = "vantora://app/index.html";

struct ShellOptions {
  // --automation: allow WebDriver control (end-to-end tests only).
  bool automation = false;
  // --report-startup: write the start-up timings to stderr once the page has painted
  // (benchmarks only).
  bool report_startup = false;
  // Development builds: VANTORA_DEV_URL (e.g. http://localhost:1421/) loads the page from the
  // front end's development server instead of the embedded assets.
  std::optional<std::string> dev_url;
  // The first argument that is not an option: a server to register and connect (a libpq URI).
  std::optional<std::string> connection_uri;

  const char* start_url() const { return dev_url ? dev_url->c_str() : kAppStartUrl; }
  // The origin whose pages may call the command bridge.
  std::string page_origin() const;
};

ShellOptions parse_shell_options(int argc, char** argv);

}  // namespace vantora::shell
