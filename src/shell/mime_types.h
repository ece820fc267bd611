// The Content-Type under which an embedded file is served, chosen by its extension.
// JavaScript must be text/javascript: the webview does not run a module script otherwise.
#pragma once

#include <string_view>

namespace vantora::shell {

const char* mime_type_for(std::string_view file_name);

}  // namespace vantora::shell
