// Which file of the asset table answers a request path. The path is percent-decoded and one
// trailing "/" is dropped; the empty path means "/index.html"; a path that names no file is
// tried with ".html" appended, then followed by "/index.html", and finally "/index.html"
// itself answers. Table keys start with "/".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantora::shell {

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The table key that answers `request_path` (still percent-encoded), or nullopt when not even
// "/index.html" exists.
std::optional<std::string> resolve_asset_path(
    std::string_view request_path, const std::function<bool(const std::string&)>& exists);

}  // namespace vantora::shell
