// WebKit's own environment switches for a view drawn by the CPU.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora::shell {

struct EnvironmentSetting {
  std::string name;
  std::string value;
};

// The switches to set, given which of them the user's environment already sets
// (`user_sets(name)`) and the DRM render nodes present (e.g. "/dev/dri/renderD128").
//
// Before it starts the web process, WebKit opens an EGL display in the window's own process
// only to learn which render node to hand the page and whether the page may draw into
// DMA-BUF buffers. A view drawn by the CPU uses neither, and loading the GL driver (Mesa with
// its LLVM under Xvfb) cost about 150 ms before the page was requested and 30 MB for the
// whole session. Pages then reach the window through shared memory, and WebKit is given a
// render node by name instead of asking EGL for one. A switch the user set is left as it is.
std::vector<EnvironmentSetting> cpu_drawing_environment(
    const std::function<bool(std::string_view)>& user_sets, const std::vector<std::string>& render_nodes);

// Applies cpu_drawing_environment() to this process (before GTK, WebKit or any thread starts)
// and returns the names it set: they are meant for WebKit alone, so programs the window opens
// (a browser for a link) are started without them.
std::vector<std::string> use_cpu_drawing_environment();

}  // namespace vantora::shell
