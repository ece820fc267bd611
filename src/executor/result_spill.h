// The rows of one result set written to a file as they arrive, so that a result of any size is
// held with a fixed amount of memory, and read back by row number in windows.
//
// The file is owner-only (0600) in the core's own folder of the user's cache (spill_folder()),
// named after the process that writes it; it is deleted when the spill goes, and files of
// processes that no longer run (a crash) are removed at start (remove_stale_spills).
//
// Each row is one record: its length (4 bytes), then each value whole as the server printed it:
// its length (4 bytes; all ones for SQL NULL) and its text. The rows are turned into the page's
// JSON only when a window is read, so an export writes them exactly as a direct one would. The
// offset of every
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

#include <libpq-fe.h>

#include "values/text_cell.h"

namespace vantora {

inline constexpr std::int64_t kRowsPerCheckpoint = 256;

// $XDG_CACHE_HOME/vantora/results (an absolute XDG_CACHE_HOME only), else ~/.cache/vantora/results.
std::filesystem::path spill_folder();

// Removes the spill files in `folder` whose writing process no longer runs; returns how many.
std::size_t remove_stale_spills(const std::filesystem::path& folder);

// Appends row `row` of `result` as one record's values (what ResultSpill::append takes).
void encode_spilled_row(std::string& out, const PGresult& result, int row);
// The values of a record read back, which point into `record`; false when it is malformed.
bool decode_spilled_row(std::string_view record, std::vector<TextCell>& cells);

struct SpillWindow {
  std::int64_t offset = 0;          // the first row's number
  std::vector<std::string> rows;    // each row's record (decode_spilled_row)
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

  // Appends one row's record (encode_spilled_row); written out once the buffer is full or has
  // waited long enough. False once a write has failed (the disk is full): the rows written
  // before stay readable.
  bool append(std::string_view record);
  // Writes every appended row and makes it readable.
  bool flush();
  const std::string& write_error() const { return write_error_; }

  // Rows that can be read.
  std::int64_t rows() const;
  // Rows [offset, offset + count) clipped to the readable ones, stopping before the row that
  // would take their records past `max_bytes` (at least one row is given).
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
