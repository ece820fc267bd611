// The executable's single entry: opens the window on the embedded front end with the command
// bridge installed, and returns the process's exit status when the window has closed (0), or
// 101 when the display or the web view cannot start.
#pragma once

namespace vantora::shell {

int run(int argc, char** argv);

}  // namespace vantora::shell
