// The desktop's save dialog, asked for the file an export writes. The page proposes a name;
// only the user picks the folder and the final name (or cancels). Under --automation, where a
// WebDriver session cannot reach a native dialog, the folder named by VANTORA_E2E_SAVE_DIR (an
// absolute path) answers in its place, with the proposed name; without it the dialog opens.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace vantora::shell {

using SavePathChosen = std::function<void(std::optional<std::string> path)>;

// Main thread. `done` is called once, on the main thread: the chosen absolute path, or nullopt
// when the user cancelled.
void choose_save_path(GtkWindow* parent, const std::string& proposed_name, bool automation, SavePathChosen done);

}  // namespace vantora::shell
