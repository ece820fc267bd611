// Serves the embedded front end under vantora://app/ from the asset table.
#pragma once

#include <webkit2/webkit2.h>

namespace vantora::shell {

// Registers the scheme on `context` as secure and CORS-enabled (never as local: that blocks
// the module script that the page loads with the crossorigin attribute).
void register_asset_scheme(WebKitWebContext* context);

}  // namespace vantora::shell
