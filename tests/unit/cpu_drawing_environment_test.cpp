/*
 * Checks which environment settings cpu_drawing_environment proposes for WebKit, given the
 * variables the user has set and the render nodes found. settings_for turns the result into name
 * and value pairs, so one table can compare content and order together. Each variable is decided
 * on its own: one the user has set is left out while the other is still proposed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/cpu_drawing_environment.h"

namespace vantora::shell {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

Settings settings_for(const std::set<std::string>& user_set, const std::vector<std::string>& nodes) {
  Settings out;
  const auto user_sets = [&](std::string_view name) { return user_set.contains(std::string(name)); };
  for (const auto& s : cpu_drawing_environment(user_sets, nodes)) out.emplace_back(s.name, s.value);
  return out;
}

TEST(CpuDrawingEnvironment, NamesARenderNodeAndTurnsOffDmaBufUnlessTheUserChose) {
  const struct {
    std::set<std::string> user_set;
    // The first node listed is the one named; with an empty list the expected value is still
    // /dev/dri/renderD128.
    std::vector<std::string> nodes;
    Settings expected;
  } cases[] = {
      {{}, {}, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD128"}}},
      {{}, {"/dev/dri/renderD129", "/dev/dri/renderD130"},
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD129"}}},
      {{"WEBKIT_WEB_RENDER_DEVICE_FILE"}, {"/dev/dri/renderD128"}, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
      {{"WEBKIT_DISABLE_DMABUF_RENDERER"}, {}, {{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/renderD128"}}},
      {{"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE"}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_for(c.user_set, c.nodes), c.expected);
}

}  // namespace
}  // namespace vantora::shell
