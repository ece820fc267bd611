/*
 * Keeps one snapshot text per connection on disk, behind a fingerprint line that decides whether
 * it may still be used. A caller gets the path from snapshot_cache_file, tries
 * read_cached_snapshot with the current fingerprint and, on nullopt, can store a new text with
 * write_cached_snapshot. A successful write also sweeps its folder for old files. Age is judged by
 * modification time, which a successful read renews.
 */
#include "commands/snapshot_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <openssl/evp.h>

namespace vantora {
namespace {

std::string sha256_hex(const std::string& text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // The high four bits come first: byte 0xa7 gives kHex[10] and kHex[7], so "a7". The 32 digest
  // bytes make 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

std::optional<std::filesystem::path> cache_home() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // An unset, empty or relative value falls through to HOME: a relative one would tie the cache to
  // the working directory.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::filesystem::path(home) / ".cache";
  return std::nullopt;
}

// Each missing folder from the cache home down is made 0700; an existing one is left as it is.
bool make_folders(const std::filesystem::path& folder) {
  std::filesystem::path at;
  for (const auto& part : folder) {
    at /= part;
    // For /a/b the steps are /, /a and /a/b. EEXIST also covers a plain file of that name; the
    // next step inside it then fails.
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const auto n = ::write(fd, text.data() + written, text.size() - written);
    // A signal that came before any byte was written: the same part is tried again. A short write
    // goes on from `written`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Limits the sweep to the names this cache writes, including partial files left by an interrupted
// write.
bool is_cache_file_name(const std::string& name) {
  return name.ends_with(".json") || name.ends_with(".json.partial");
}

// Every snapshot file of `folder` but `kept` last used longer than kUnusedSnapshotAge ago. Errors
// leave the files as they are: the next write tries again.
void remove_unused(const std::filesystem::path& folder, const std::filesystem::path& kept) {
  std::error_code error;
  const auto oldest_kept = std::filesystem::file_time_type::clock::now() - kUnusedSnapshotAge;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto& path = it->path();
    if (path == kept || !is_cache_file_name(path.filename().string()) || !it->is_regular_file(error)) continue;
    const auto written = it->last_write_time(error);
    if (!error && written < oldest_kept) std::filesystem::remove(path, error);
    // The loop condition tests the same `error`, so one file's failure must not end the sweep.
    error.clear();
  }
}

}  // namespace

std::optional<std::filesystem::path> snapshot_cache_file(const ConnectRequest& request) {
  auto home = cache_home();
  if (!home) return std::nullopt;
  // Zero bytes part the values, so no two requests give the same text.
  std::string key = request.host;
  key += '\0';
  key += std::to_string(request.port);
  // Without this byte, port 543 with database "2x" and port 5432 with database "x" would both add
  // "5432x".
  key += '\0';
  key += request.database;
  key += '\0';
  key += request.username;
  return *home / "vantora" / "catalog" / (sha256_hex(key) + ".json");
}

std::optional<std::string> read_cached_snapshot(const std::filesystem::path& file, const std::string& fingerprint) {
  std::ifstream in(file, std::ios::binary);
  std::string stored;
  if (!in || !std::getline(in, stored) || stored != fingerprint) return std::nullopt;
  // The rest in one read: a snapshot runs to megabytes.
  const auto start = in.tellg();
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  // tellg gives -1 on failure; a file that ends with its fingerprint line holds no snapshot.
  if (start < 0 || end <= start) return std::nullopt;
  std::string text(static_cast<std::size_t>(end - start), '\0');
  in.seekg(start);
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);  // used now: not removed as unused
  return text;
}

bool write_cached_snapshot(const std::filesystem::path& file, const std::string& fingerprint,
                           const std::string& snapshot_json) {
  // The reader compares only the first line, so a fingerprint with a line break would never match
  // and its rest would be taken for JSON.
  if (fingerprint.find('\n') != std::string::npos) return false;
  if (!make_folders(file.parent_path())) return false;
  auto partial = file;
  partial += ".partial";
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open counts only for a new file, so fchmod also sets it on a leftover
  // partial one. fsync comes before the rename, so the final name is not given to contents that
  // failed to reach the disk.
  const bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, fingerprint + '\n') && write_all(fd, snapshot_json) &&
                       ::fsync(fd) == 0;
  // Closed after a failed write too, and an error from close itself counts as a failed write.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(partial.c_str(), file.c_str()) != 0) {
    ::unlink(partial.c_str());
    return false;
  }
  remove_unused(file.parent_path(), file);
  return true;
}

}  // namespace vantora
