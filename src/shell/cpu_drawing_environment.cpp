/*
 * Picks the WebKit variables to set, then writes them into the process environment. The choice
 * depends only on its two inputs, a test for what the user set and the list of render nodes; the
 * applying function supplies the real ones and collects the names it set.
 */
#include "shell/cpu_drawing_environment.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantora::shell {
namespace {

constexpr const char* kNoDmaBuf = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kRenderNode = "WEBKIT_WEB_RENDER_DEVICE_FILE";
// The name the kernel gives the first render node.
constexpr const char* kFirstRenderNode = "/dev/dri/renderD128";

std::vector<std::string> render_nodes_present() {
  std::vector<std::string> nodes;
  std::error_code error;
  // With the error code passed, a /dev/dri that cannot be opened gives no entries instead of an
  // exception, and the fixed node name is used.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) nodes.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting puts renderD128 before renderD129, so front() is
  // predictable.
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

}  // namespace

std::vector<EnvironmentSetting> cpu_drawing_environment(
    const std::function<bool(std::string_view)>& user_sets, const std::vector<std::string>& render_nodes) {
  std::vector<EnvironmentSetting> settings;
  if (!user_sets(kNoDmaBuf)) settings.push_back({kNoDmaBuf, "1"});
  if (!user_sets(kRenderNode)) {
    settings.push_back({kRenderNode, render_nodes.empty() ? kFirstRenderNode : render_nodes.front()});
  }
  return settings;
}

std::vector<std::string> use_cpu_drawing_environment() {
  const auto user_sets = [](std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    // An empty value counts as unset, so setenv below must be allowed to overwrite.
    return value != nullptr && *value != '\0';
  };
  std::vector<std::string> names;
  for (const auto& setting : cpu_drawing_environment(user_sets, render_nodes_present())) {
    setenv(setting.name.c_str(), setting.value.c_str(), 1);
    names.push_back(setting.name);
  }
  return names;
}

}  // namespace vantora::shell
