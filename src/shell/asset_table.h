// The front end compiled into the executable: one entry per file of the front end's build,
// Brotli-compressed. The table itself is generated at build time by tools/embed.
#pragma once

#include <cstddef>

namespace vantora::shell {

struct EmbeddedAsset {
  const char* path;  // request path, e.g. "/index.html"
  const char* mime_type;
  const char* compressed;
  std::size_t compressed_size;
  std::size_t raw_size;
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

}  // namespace vantora::shell
