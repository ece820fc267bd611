/*
 * Turns the command line, and one environment variable in development server builds, into
 * ShellOptions.
 */
#include "shell/shell_options.h"

#include <cstdlib>
#include <string_view>

namespace vantora::shell {
namespace {

// "http://localhost:1421/x" -> "http://localhost:1421"
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const auto path_start = url.find('/', scheme_end + 3);
  return std::string(url.substr(0, path_start));
}

}  // namespace

std::string ShellOptions::page_origin() const {
  return dev_url ? origin_of(*dev_url) : std::string(kAppOrigin);
}

ShellOptions parse_shell_options(int argc, char** argv) {
  ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--automation") {
      options.automation = true;
    } else if (argument == "--report-startup") {
      // Unknown options and further plain arguments match no branch and are skipped.
      options.report_startup = true;
    } else if (!argument.empty() && argument[0] != '-' && !options.connection_uri) {
      options.connection_uri = std::string(argument);
    }
  }
#ifdef VANTORA_DEV_SERVER
  if (const char* url = std::getenv("VANTORA_DEV_URL"); url && *url) options.dev_url = url;
#endif
  return options;
}

}  // namespace vantora::shell
