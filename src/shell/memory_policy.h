// How much memory WebKit's processes keep. The page is one long-lived application document
// loaded from the executable: caches sized for browsing many sites only hold memory here.
#pragma once

#include <webkit2/webkit2.h>

namespace vantora::shell {

// Memory-pressure thresholds for the network process; call before the first website data
// manager is created.
void limit_network_process_memory();

// A new web context (one reference) over `data_manager`, with the document-viewer cache model
// and memory-pressure thresholds for its web process.
WebKitWebContext* create_lean_web_context(WebKitWebsiteDataManager* data_manager);

}  // namespace vantora::shell
