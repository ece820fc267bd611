// How far a running export is: written by the export as rows arrive, read by anyone asking
// (db_export_progress) from another thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vantora {

struct ExportProgress {
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> rows{0};
  std::atomic<std::int64_t> bytes{0};  // row text made so far, written or about to be

  std::uint64_t elapsed_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  }
};

}  // namespace vantora
