// The file an export writes. Bytes go to a temporary file beside the chosen one (created
// exclusively, owner-only while it is written), so the chosen name never holds a partial
// export: a file that is not committed is removed when it goes.
//
// Only regular files are written. A path that names anything else (a folder, a FIFO, a device,
// a socket, a link to one of them) is refused, as is a path holding a NUL byte. A path where
// nothing is yet gets the temporary file renamed to it at `commit`, never over something that
// appeared there meanwhile, with the mode a new file of the user's would have. An existing
// regular file is written only when its overwrite was confirmed, and then in place: at `commit`
// its contents are replaced by the temporary file's, so it keeps its mode, owner and hard links.
#pragma once

#include <string>
#include <string_view>

#include "runtime/outcome.h"

namespace vantora {

// What may happen to a file already at the chosen path.
enum class ExistingFile { Refuse, Overwrite };

class ExportFile {
 public:
  // A temporary file in the folder of `path`, which must be absolute and name a file.
  static Outcome<ExportFile> create(const std::string& path, ExistingFile existing = ExistingFile::Refuse);

  ExportFile(ExportFile&& other) noexcept;
  ExportFile& operator=(ExportFile&&) = delete;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile();

  // All of `bytes`, or the reason they could not be written.
  Outcome<bool> write(std::string_view bytes);
  // Flushes to disk and puts the bytes under the chosen name (see above); the file is then kept.
  Outcome<bool> commit();
  // Removes the temporary file now (also done on destruction when not committed).
  void discard();

  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_; }

 private:
  ExportFile(std::string path, std::string temporary, int fd, int existing_fd);

  Outcome<bool> commit_new();
  Outcome<bool> commit_in_place();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int existing_fd_ = -1;  // the confirmed regular file at the chosen path, when there was one
  bool committed_ = false;
};

}  // namespace vantora
