// Where a download from the app's own page is saved: pure rules, no GTK.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantora::shell {

// The folder downloads go to: `xdg_download_dir` (the XDG_DOWNLOAD_DIR variable) when it is an
// absolute path, else `user_download_dir` (the desktop's configured download folder) when it is
// one, else `home` + "/Downloads". Null or relative values count as unset.
std::string download_directory(const char* xdg_download_dir, const char* user_download_dir,
                               const std::string& home);

// The suggested name reduced to a plain file name: its last path component, without control
// characters; "download" when nothing usable is left ("", ".", "..").
std::string download_file_name(std::string_view suggested);

// "name (n).ext": the number goes before the last extension; a leading dot is no extension.
std::string numbered_file_name(std::string_view name, int number);

// `directory`/`name`, or the first of "name (1)", "name (2)", … that does not exist yet.
std::string unique_download_path(const std::string& directory, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& exists);

}  // namespace vantora::shell
