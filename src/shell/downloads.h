// Downloads the page starts (the activity log export) are saved in the user's download folder
// under the suggested name, never over an existing file; the page learns where each one went
// from a "vantora-download" event on its window: detail { path } or { error }.
#pragma once

#include <webkit2/webkit2.h>

namespace vantora::shell {

void save_downloads_to_download_folder(WebKitWebContext* context);

}  // namespace vantora::shell
