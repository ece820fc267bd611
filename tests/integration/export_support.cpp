/*
 * Gives a test its own directory for exported files, builds the request for an export, and
 * compares two relations row by row. ExportFolder creates the directory in its constructor and
 * deletes the tree in its destructor, also when a test stops at a failed assertion.
 */
#include "export_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vantora::test {

ExportFolder::ExportFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantora-export-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ExportFolder::~ExportFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ExportFolder::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

nlohmann::json export_args(const std::string& server_id, const std::string& export_id, const std::string& path,
                           const std::string& format, nlohmann::json source) {
  nlohmann::json args = std::move(source);
  args["serverId"] = server_id;
  args["exportId"] = export_id;
  args["path"] = path;
  args["format"] = format;
  return args;
}

// EXCEPT ALL cancels rows one for one: {1, 1, 2} against {1, 2} leaves one row, so the result is
// "1".
std::string rows_differing(const ScratchDatabase& database, const std::string& relation, const std::string& other) {
  return database.sql("SELECT count(*) FROM ((TABLE " + relation + " EXCEPT ALL TABLE " + other +
                      ") UNION ALL (TABLE " + other + " EXCEPT ALL TABLE " + relation + ")) d")[0];
}

}  // namespace vantora::test
