// Helpers of the export tests: a private folder for the chosen files, and the export call.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace vantora::test {

// A new owner-only folder under the system's temporary folder, removed with its files.
class ExportFolder {
 public:
  ExportFolder();
  ~ExportFolder();
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names of every file in the folder, hidden ones included, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// The arguments of db_export_rows for `source` ({"sql": ...} or {"table": {...}}).
nlohmann::json export_args(const std::string& server_id, const std::string& export_id, const std::string& path,
                           const std::string& format, nlohmann::json source);

// How many rows `relation` has that `other` lacks, and the other way round (as the server prints
// the count): "0" when both hold the same rows as multisets.
std::string rows_differing(const ScratchDatabase& database, const std::string& relation, const std::string& other);

}  // namespace vantora::test
