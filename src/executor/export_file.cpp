/*
 * Writes a file so that its chosen name shows either what was there before or the complete new
 * content. A uniquely named temporary file is opened in the same folder, filled by repeated
 * writes, then synced, given its mode and renamed into place. The object owns both the descriptor
 * and the temporary name: fd_ at -1 means nothing is left to close, an empty temporary_ that
 * nothing is left to unlink.
 */
#include "executor/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "runtime/uuid.h"

namespace vantora {
namespace {

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The process's file mode creation mask, read without changing it (umask(2) would set it for
// every thread); 022 when the kernel does not report it.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // For "Umask: 0022" the text after the colon is parsed in base 8, leading blanks skipped,
    // giving 022.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

ExportFile::ExportFile(std::string path, std::string temporary, int fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

ExportFile::ExportFile(ExportFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)),
      committed_(other.committed_) {
  // A moved-from string may keep its text; left there, it would make the old object's destructor
  // unlink the file the new one is writing.
  other.temporary_.clear();
}

ExportFile::~ExportFile() { discard(); }

Outcome<ExportFile> ExportFile::create(const std::string& path) {
  const auto slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size()) {
    return Outcome<ExportFile>::failure("The export path must be an absolute file path: " + path);
  }
  const std::string folder = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  if (name == "." || name == "..") {
    return Outcome<ExportFile>::failure("The export path must be an absolute file path: " + path);
  }
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    return Outcome<ExportFile>::failure("The export path is a folder: " + path);
  }
  // Hidden, unique, beside the chosen file: the rename stays within one file system.
  std::string temporary = folder + "." + name + "." + new_uuid_v4().substr(0, 8) + ".part";
  // O_EXCL turns a name already taken into an error instead of opening that file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Outcome<ExportFile>::failure(system_error("Cannot create a file in " + folder));
  return ExportFile(path, std::move(temporary), fd);
}

Outcome<bool> ExportFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Outcome<bool>::failure(system_error("Cannot write " + path_));
    // The kernel may accept only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

Outcome<bool> ExportFile::commit() {
  if (::fdatasync(fd_) != 0) return Outcome<bool>::failure(system_error("Cannot write " + path_));
  // With a mask of 022 this gives 0644. It needs the descriptor, so it comes before the close.
  if (::fchmod(fd_, 0666 & ~current_umask()) != 0) {
    return Outcome<bool>::failure(system_error("Cannot set the mode of " + path_));
  }
  // fd_ becomes -1 even when close fails, so discard cannot close a number that may by then belong
  // to another file.
  if (::close(std::exchange(fd_, -1)) != 0) return Outcome<bool>::failure(system_error("Cannot write " + path_));
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    return Outcome<bool>::failure(system_error("Cannot replace " + path_));
  }
  committed_ = true;
  return true;
}

void ExportFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace vantora
