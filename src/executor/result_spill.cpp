/*
 * Keeps rows in a file of length-prefixed records and finds them again by row number. The writer
 * passes encoded rows to append, which gathers them in a buffer; write_buffer moves the buffer to
 * the file and only then raises the count of readable rows. A reader takes that count and a
 * checkpoint offset under the mutex, then scans the file without the lock, since bytes below the
 * count are not written again. The process id in the file name lets a later start recognize
 * leftovers.
 */
#include "executor/result_spill.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "runtime/uuid.h"

namespace vantora {
namespace {

constexpr std::size_t kWriteBytes = std::size_t{256} << 10;
// Rows that trickle in are made readable at least this often.
constexpr std::chrono::milliseconds kLongestWait{100};
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
constexpr std::string_view kSuffix = ".rows";

// Least significant byte first whatever the machine's own order, as get_le expects: 300 (0x12C)
// becomes 2C 01 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
// The length that marks SQL NULL (a text value is at most 1 GB).
constexpr std::uint32_t kNullLength = 0xFFFFFFFF;
std::uint32_t get_le(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int index = 0; index < count; ++index) value |= static_cast<std::uint32_t>(bytes[index]) << (8 * index);
  return value;
}

// The process id a spill file's name starts with ("<pid>-<uuid>.rows"), 0 when it is no such name.
pid_t writer_of(const std::string& name) {
  if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return 0;
  }
  const auto dash = name.find('-');
  if (dash == std::string::npos || dash == 0) return 0;
  pid_t pid = 0;
  const auto parsed = std::from_chars(name.data(), name.data() + dash, pid);
  // The digits must reach exactly to the dash: "4711-a.rows" gives 4711, while "12x-a.rows" gives
  // 0 and the file is left alone.
  if (parsed.ec != std::errc() || parsed.ptr != name.data() + dash || pid <= 0) return 0;
  return pid;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not be
// signalled by this user.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Reads the file from `offset` in chunks, one record at a time.
class RecordReader {
 public:
  RecordReader(int fd, std::uint64_t offset) : fd_(fd), offset_(offset) {}

  // The next record, or only past it when `record` is null; false when the file could not be read.
  bool next(std::string* record) {
    unsigned char head[4];
    if (!take(head, sizeof head)) return false;
    const auto length = get_le(head, 4);
    if (!record) return skip(length);
    record->resize(length);
    return take(reinterpret_cast<unsigned char*>(record->data()), length);
  }

 private:
  bool fill() {
    chunk_.resize(kReadChunk);
    // pread leaves the descriptor's file position alone, so readers on several threads and the
    // writer can share one descriptor. End of file and a read error both come back as false.
    const auto got = ::pread(fd_, chunk_.data(), chunk_.size(), static_cast<off_t>(offset_));
    if (got <= 0) return false;
    chunk_.resize(static_cast<std::size_t>(got));
    offset_ += static_cast<std::uint64_t>(got);
    at_ = 0;
    return true;
  }
  bool take(unsigned char* out, std::size_t count) {
    while (count > 0) {
      // A value may span chunks, so this refills as often as needed; chunk_ starts empty, which
      // makes the first call read too.
      if (at_ == chunk_.size() && !fill()) return false;
      const auto part = std::min(count, chunk_.size() - at_);
      std::memcpy(out, chunk_.data() + at_, part);
      out += part;
      at_ += part;
      count -= part;
    }
    return true;
  }
  bool skip(std::size_t count) {
    while (count > 0) {
      if (at_ == chunk_.size() && !fill()) return false;
      const auto part = std::min(count, chunk_.size() - at_);
      at_ += part;
      count -= part;
    }
    return true;
  }

  int fd_;
  std::uint64_t offset_;
  std::string chunk_;
  std::size_t at_ = 0;
};

}  // namespace

std::filesystem::path spill_folder() {
  std::filesystem::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    cache = std::filesystem::temp_directory_path();
  }
  return cache / "vantora" / "results";
}

std::size_t remove_stale_spills(const std::filesystem::path& folder) {
  std::error_code error;
  std::size_t removed = 0;
  // With the error code, a folder that does not exist yet gives an empty iteration instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto pid = writer_of(entry.path().filename().string());
    if (pid == 0 || process_runs(pid)) continue;
    std::error_code ignored;
    if (std::filesystem::remove(entry.path(), ignored)) ++removed;
  }
  return removed;
}

std::unique_ptr<ResultSpill> ResultSpill::create(const std::filesystem::path& folder, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    error = "Cannot create the folder for large results " + folder.string() + ": " + made.message();
    return nullptr;
  }
  // Only the innermost folder is ours to restrict; the cache folder itself is left as it is.
  ::chmod(folder.c_str(), 0700);
  auto path = folder / (std::to_string(::getpid()) + "-" + new_uuid_v4() + std::string(kSuffix));
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "Cannot create a file for large results in " + folder.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ResultSpill>(new ResultSpill(std::move(path), fd));
}

ResultSpill::~ResultSpill() {
  ::close(fd_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

// Appends without clearing `out`, so the caller empties it between rows. The values "ab" and NULL
// give 02 00 00 00 61 62 FF FF FF FF; an empty string has length 0 and stays distinct from NULL.
void encode_spilled_row(std::string& out, const PGresult& result, int row) {
  const int columns = PQnfields(&result);
  for (int column = 0; column < columns; ++column) {
    if (PQgetisnull(&result, row, column)) {
      put_u32(out, kNullLength);
      continue;
    }
    const auto length = static_cast<std::uint32_t>(PQgetlength(&result, row, column));
    put_u32(out, length);
    out.append(PQgetvalue(&result, row, column), length);
  }
}

bool decode_spilled_row(std::string_view record, std::vector<TextCell>& cells) {
  cells.clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
  std::size_t at = 0;
  while (at < record.size()) {
    if (record.size() - at < 4) return false;
    const auto length = get_le(bytes + at, 4);
    at += 4;
    // Tested before the bounds check, which the marker would fail if taken as a length.
    if (length == kNullLength) {
      cells.push_back({{}, true});
      continue;
    }
    if (record.size() - at < length) return false;
    cells.push_back({record.substr(at, length), false});
    at += length;
  }
  return true;
}

bool ResultSpill::append(std::string_view record) {
  if (!write_error_.empty()) return false;
  // Recorded before the row enters the buffer, so the offset is where its length prefix will
  // stand. The lock is needed because push_back may move the vector's storage under a reader;
  // read() does not use the entry until its row is readable.
  if (appended_rows_ % kRowsPerCheckpoint == 0) {
    const std::lock_guard lock(mutex_);
    checkpoints_.push_back(file_bytes_ + buffer_.size());
  }
  put_u32(buffer_, static_cast<std::uint32_t>(record.size()));
  buffer_.append(record);
  ++appended_rows_;
  ++buffered_rows_;
  // The wait is checked only when a row arrives, so the last rows before a pause or the end need
  // flush to become readable.
  if (buffer_.size() >= kWriteBytes || std::chrono::steady_clock::now() - last_write_ >= kLongestWait) {
    return write_buffer();
  }
  return true;
}

bool ResultSpill::flush() { return write_error_.empty() && write_buffer(); }

bool ResultSpill::write_buffer() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    // A partial write continues from `done`. file_bytes_ advances only once the whole buffer is
    // out, so after a failure the readable count still covers complete rows only.
    const auto wrote = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                static_cast<off_t>(file_bytes_ + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      write_error_ = std::string("Writing the result's rows to ") + path_.string() + " failed: " + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  file_bytes_ += buffer_.size();
  buffer_.clear();
  last_write_ = std::chrono::steady_clock::now();
  // Published last, so a reader that sees the new count finds the bytes already in the file.
  const std::lock_guard lock(mutex_);
  readable_rows_ += buffered_rows_;
  buffered_rows_ = 0;
  return true;
}

std::int64_t ResultSpill::rows() const {
  const std::lock_guard lock(mutex_);
  return readable_rows_;
}

// For offset 600 and count 100 with 650 rows readable, checkpoint 600 / 256 = 2 stands at row 512,
// 88 records are skipped and `end` is 650, so 50 rows come back. An offset past the readable rows
// gives an empty window placed at the readable count.
SpillWindow ResultSpill::read(std::int64_t offset, std::int64_t count, std::size_t max_bytes) const {
  SpillWindow window;
  std::int64_t readable = 0;
  std::uint64_t start = 0;
  offset = std::max<std::int64_t>(offset, 0);
  {
    const std::lock_guard lock(mutex_);
    readable = readable_rows_;
    if (offset < readable) start = checkpoints_[static_cast<std::size_t>(offset / kRowsPerCheckpoint)];
  }
  window.offset = std::min(offset, readable);
  const auto end = std::min(readable, offset + std::max<std::int64_t>(count, 0));
  if (offset >= end) return window;
  RecordReader reader(fd_, start);
  for (auto row = offset / kRowsPerCheckpoint * kRowsPerCheckpoint; row < offset; ++row) {
    if (!reader.next(nullptr)) return window;
  }
  std::size_t bytes = 0;
  for (auto row = offset; row < end; ++row) {
    std::string record;
    if (!reader.next(&record)) break;
    bytes += record.size() + 1;
    // With max_bytes 100 and records of 60 bytes the sum is 61, then 122, so one row is returned.
    // The empty check lets a first row larger than the limit through, so a caller reading forward
    // can still advance.
    if (bytes > max_bytes && !window.rows.empty()) break;
    window.rows.push_back(std::move(record));
  }
  return window;
}

}  // namespace vantora
