/*
 * Works out a download's path by string rules alone: a folder from three candidates, a cleaned
 * name, then numbered variants until the caller's `exists` test reports a free one.
 */
#include "shell/download_target.h"

namespace vantora::shell {
namespace {

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string download_directory(const char* xdg_download_dir, const char* user_download_dir,
                               const std::string& home) {
  if (is_absolute(xdg_download_dir)) return xdg_download_dir;
  if (is_absolute(user_download_dir)) return user_download_dir;
  return home + "/Downloads";
}

std::string download_file_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of('/');
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (const char c : suggested) {
    // The cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed and would
    // be dropped.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  }
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_file_name(std::string_view name, int number) {
  auto dot = name.find_last_of('.');
  // ".bashrc" becomes ".bashrc (1)", while "a.tar.gz" becomes "a.tar (1).gz".
  if (dot == 0) dot = std::string_view::npos;
  const std::string suffix = " (" + std::to_string(number) + ")";
  if (dot == std::string_view::npos) return std::string(name) + suffix;
  return std::string(name.substr(0, dot)) + suffix + std::string(name.substr(dot));
}

std::string unique_download_path(const std::string& directory, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& exists) {
  const std::string name = download_file_name(suggested);
  std::string path = directory + "/" + name;
  // Each number goes into the original name, so the second try is "a (2).txt", not "a (1)
  // (2).txt".
  for (int number = 1; exists(path); ++number) {
    path = directory + "/" + numbered_file_name(name, number);
  }
  return path;
}

}  // namespace vantora::shell
