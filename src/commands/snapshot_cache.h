// The completion snapshots kept on disk, one file per server, database and user:
// $XDG_CACHE_HOME/vantora/catalog/<sha-256 of the three, hex>.json (~/.cache without the
// variable), 0600 in 0700 folders. A file is the fingerprint on its first line, then the
// snapshot's JSON text. The cache is a speed-up only: a file that cannot be read or written
// is as if absent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "types/records.h"

namespace vantora {

// The file of the server, database and user `request` names. nullopt when neither
// XDG_CACHE_HOME nor HOME gives an absolute folder.
std::optional<std::filesystem::path> snapshot_cache_file(const ConnectRequest& request);

// The stored snapshot's JSON text when the file holds one taken at `fingerprint`.
std::optional<std::string> read_cached_snapshot(const std::filesystem::path& file, const std::string& fingerprint);

// Replaces the file at once (written beside it, then renamed); false when that failed.
bool write_cached_snapshot(const std::filesystem::path& file, const std::string& fingerprint,
                           const std::string& snapshot_json);

}  // namespace vantora
