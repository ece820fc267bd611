// The rows of one result set written to a file as they arrive, so that a result of any size is
// held with a fixed amount of memory, and read back by row number in windows.
//
// The file is owner-only (0600) in the core's own folder of the user's cache (spill_folder()),
// named after the process that writes it; it is deleted when the spill goes, and files of
// processes that no longer run (a crash) are removed at start (remove_stale_spills).
//
// Each row is one record: its length (4 bytes), the number of its values cut short (2 bytes)
// and their column positions (2 bytes each), then the row array's JSON text. The offset of every
// kRowsPerCheckpoint-th row is kept in memory, so a window is found by reading forward from the
// nearest checkpoint; memory grows by 8 bytes per kRowsPerCheckpoint rows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantora {

inline constexpr std::int64_t kRowsPerCheckpoint = 256;

// $XDG_CACHE_HOME/vantora/results (an absolute XDG_CACHE_HOME only), else ~/.cache/vantora/results.
std::filesystem::path spill_folder();

// Removes the spill files in `folder` whose writing process no longer runs; returns how many.
std::size_t remove_stale_spills(const std::filesystem::path& folder);

// One row as it is read back: its JSON text and the positions of its values cut short.
struct SpilledRow {
  std::string json;
  std::vector<std::int64_t> cut_columns;
};

struct SpillWindow {
  std::int64_t offset = 0;  // the first row's number
  std::vector<SpilledRow> rows;
};

// One writer appends (from one thread at a time); readers on any thread see the rows up to the
// last flush.
class ResultSpill {
 public:
  // A new file in `folder` (created owner-only when missing); nullptr with `error` set when it
  // cannot be made.
  static std::unique_ptr<ResultSpill> create(const std::filesystem::path& folder, std::string& error);
  ~ResultSpill();
  ResultSpill(const ResultSpill&) = delete;
  ResultSpill& operator=(const ResultSpill&) = delete;

  // Appends one row; written out once the buffer is full or has waited long enough. False once
  // a write has failed (the disk is full): the rows written before stay readable.
  bool append(std::string_view row_json, const std::vector<std::int64_t>& cut_columns);
  // Writes every appended row and makes it readable.
  bool flush();
  const std::string& write_error() const { return write_error_; }

  // Rows that can be read.
  std::int64_t rows() const;
  // Rows [offset, offset + count) clipped to the readable ones, stopping before the row that
  // would take their JSON past `max_bytes` (at least one row is given).
  SpillWindow read(std::int64_t offset, std::int64_t count, std::size_t max_bytes) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  ResultSpill(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  bool write_buffer();

  const std::filesystem::path path_;
  const int fd_;
  // Writer side only.
  std::string buffer_;
  std::uint64_t file_bytes_ = 0;     // written to the file
  std::int64_t appended_rows_ = 0;
  std::int64_t buffered_rows_ = 0;
  std::chrono::steady_clock::time_point last_write_ = std::chrono::steady_clock::now();
  std::string write_error_;
  // Shared with readers.
  mutable std::mutex mutex_;
  std::vector<std::uint64_t> checkpoints_;  // file offset of row k * kRowsPerCheckpoint
  std::int64_t readable_rows_ = 0;
};

}  // namespace vantora
