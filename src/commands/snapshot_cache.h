// The completion snapshots kept on disk, one file per server, database and user:
// $XDG_CACHE_HOME/vantora/catalog/<sha-256 of the three, hex>.json (~/.cache without the
// variable), 0600 in 0700 folders. A file is the fingerprint on its first line, then the
// snapshot's JSON text. The cache is a speed-up only: a file that cannot be read or written
// is as if absent. A file not read nor written for kUnusedSnapshotAge is removed when another
// one is written. The functions block on the file system: commands run them off their thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "types/records.h"

namespace vantora {

// How long a snapshot file is kept without being read or written.
inline constexpr std::chrono::hours kUnusedSnapshotAge{24 * 30};

// The file of the server, database and user `request` names. nullopt when neither
// XDG_CACHE_HOME nor HOME gives an absolute folder.
std::optional<std::filesystem::path> snapshot_cache_file(const ConnectRequest& request);

// The stored snapshot's JSON text when the file holds one taken at `fingerprint`; the file then
// counts as used now.
std::optional<std::string> read_cached_snapshot(const std::filesystem::path& file, const std::string& fingerprint);

// Replaces the file at once (written beside it, then renamed); false when that failed. Then
// removes the files beside it, snapshots and partial ones, unused for kUnusedSnapshotAge.
bool write_cached_snapshot(const std::filesystem::path& file, const std::string& fingerprint,
                           const std::string& snapshot_json);

}  // namespace vantora
