/*
 * Finds a Content-Type by looking up a file name's lower-cased extension in a fixed table, falling
 * back to application/octet-stream.
 */
#include "shell/mime_types.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vantora::shell {
namespace {

struct MimeType {
  std::string_view extension;
  const char* type;
};

// Entries need the leading dot and lower case, because the lookup compares them whole with text in
// that form.
constexpr MimeType kMimeTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".wasm", "application/wasm"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
};

}  // namespace

const char* mime_type_for(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  const auto slash = file_name.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/readme" has its dot at 1 and its slash
  // at 3, so it has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string extension(file_name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& mime : kMimeTypes) {
    if (mime.extension == extension) return mime.type;
  }
  return "application/octet-stream";
}

}  // namespace vantora::shell
