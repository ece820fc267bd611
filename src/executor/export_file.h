// The file an export writes. Bytes go to a temporary file beside the chosen one (created
// exclusively, owner-only while it is written); `commit` gives it the mode a new file of the
// user's would have and renames it over the chosen name. A file that is not committed is
// removed when it goes, so the chosen name never holds a partial export.
#pragma once

#include <string>
#include <string_view>

#include "runtime/outcome.h"

namespace vantora {

class ExportFile {
 public:
  // A temporary file in the folder of `path`, which must be absolute and name a file.
  static Outcome<ExportFile> create(const std::string& path);

  ExportFile(ExportFile&& other) noexcept;
  ExportFile& operator=(ExportFile&&) = delete;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile();

  // All of `bytes`, or the reason they could not be written.
  Outcome<bool> write(std::string_view bytes);
  // Flushes to disk, sets the mode and renames over the chosen name; the file is then kept.
  Outcome<bool> commit();
  // Removes the temporary file now (also done on destruction when not committed).
  void discard();

  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_; }

 private:
  ExportFile(std::string path, std::string temporary, int fd);

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace vantora
