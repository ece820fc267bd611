#include "executor/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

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

// What a file that is not a regular one is, in words.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The regular file `checked` describes, opened for writing without truncating it. O_NONBLOCK:
// should something else have taken the name since, opening a FIFO must not wait for a reader.
Outcome<int> open_existing(const std::string& path, const struct stat& checked) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Outcome<int>::failure(system_error("Cannot open " + path));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino) {
    ::close(fd);
    return Outcome<int>::failure("The export path changed while it was checked: " + path);
  }
  return fd;
}

// The fd of the file already at `path` that may be overwritten (-1 when there is none), or why
// the path is refused.
Outcome<int> existing_target(const std::string& path, ExistingFile existing) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    if (errno != ENOENT) return Outcome<int>::failure(system_error("Cannot read " + path));
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) return Outcome<int>::failure("The export path is a link to nothing: " + path);
    return -1;
  }
  if (!S_ISREG(target.st_mode)) {
    return Outcome<int>::failure("The export path is " + kind_of(target.st_mode) + ", not a regular file: " + path);
  }
  if (existing != ExistingFile::Overwrite) {
    return Outcome<int>::failure("The export file already exists and replacing it was not confirmed: " + path);
  }
  return open_existing(path, target);
}

// Every byte of `from` (from its start) to `to` (from its start).
bool copy_contents(int from, int to) {
  off64_t in = 0;
  off64_t out = 0;
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, &in, to, &out, std::size_t{1} << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    break;  // not offered between these files: copied by hand from where it stopped
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    in += got;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), out);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
      out += put;
    }
  }
}

}  // namespace

ExportFile::ExportFile(std::string path, std::string temporary, int fd, int existing_fd)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), existing_fd_(existing_fd) {}

ExportFile::ExportFile(ExportFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)),
      existing_fd_(std::exchange(other.existing_fd_, -1)), committed_(other.committed_) {
  other.temporary_.clear();
}

ExportFile::~ExportFile() { discard(); }

Outcome<ExportFile> ExportFile::create(const std::string& path, ExistingFile existing) {
  // A NUL would end the name the system sees before the name that was asked for.
  if (path.find('\0') != std::string::npos) return Outcome<ExportFile>::failure("The export path holds a NUL byte");
  const auto slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size()) {
    return Outcome<ExportFile>::failure("The export path must be an absolute file path: " + path);
  }
  const std::string folder = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  if (name == "." || name == "..") {
    return Outcome<ExportFile>::failure("The export path must be an absolute file path: " + path);
  }
  auto target = existing_target(path, existing);
  if (!target) return Outcome<ExportFile>::failure(target.error());
  const int existing_fd = target.value();
  // Hidden, unique, beside the chosen file: the rename stays within one file system.
  std::string temporary = folder + "." + name + "." + new_uuid_v4().substr(0, 8) + ".part";
  const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    auto failure = Outcome<ExportFile>::failure(system_error("Cannot create a file in " + folder));
    if (existing_fd >= 0) ::close(existing_fd);
    return failure;
  }
  return ExportFile(path, std::move(temporary), fd, existing_fd);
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
  auto done = existing_fd_ >= 0 ? commit_in_place() : commit_new();
  if (done) committed_ = true;
  return done;
}

Outcome<bool> ExportFile::commit_new() {
  if (::fdatasync(fd_) != 0) return Outcome<bool>::failure(system_error("Cannot write " + path_));
  if (::fchmod(fd_, 0666 & ~current_umask()) != 0) {
    return Outcome<bool>::failure(system_error("Cannot set the mode of " + path_));
  }
  if (::close(std::exchange(fd_, -1)) != 0) return Outcome<bool>::failure(system_error("Cannot write " + path_));
  // Nothing was at the path when the export began: whatever came there since stays.
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without that rename: a link fails just as well when the name is taken.
    if (::link(temporary_.c_str(), path_.c_str()) == 0) {
      ::unlink(temporary_.c_str());
      temporary_.clear();
      return true;
    }
  }
  if (errno == EEXIST) return Outcome<bool>::failure("Something else was saved at the export path meanwhile: " + path_);
  return Outcome<bool>::failure(system_error("Cannot save " + path_));
}

Outcome<bool> ExportFile::commit_in_place() {
  const int target = existing_fd_;
  if (::ftruncate(target, 0) != 0 || !copy_contents(fd_, target) || ::fdatasync(target) != 0) {
    return Outcome<bool>::failure(system_error("Cannot write " + path_));
  }
  if (::close(std::exchange(existing_fd_, -1)) != 0) return Outcome<bool>::failure(system_error("Cannot write " + path_));
  ::close(std::exchange(fd_, -1));
  ::unlink(temporary_.c_str());
  temporary_.clear();
  return true;
}

void ExportFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (existing_fd_ >= 0) ::close(std::exchange(existing_fd_, -1));
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace vantora
