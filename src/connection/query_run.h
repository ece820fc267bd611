// The outcome of one cancellable statement run in single-row mode (see
// ConnectionManager::run_cancellable).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/pg_result.h"
#include "types/records.h"

namespace vantora {

struct QueryRun {
  enum class Outcome { Completed, Cancelled, Failed };

  Outcome outcome = Outcome::Cancelled;
  std::string error;             // Failed: the ConnectionError text
  FailureCode error_code = FailureCode::QueryFailed;  // Failed: its kind
  std::vector<PgResult> rows;    // Completed: the first `keep` rows, one single-row result each
  PgResult shape;                // Completed: the final result, with the column descriptions
  TypeNames type_names;          // Completed: typname of each column of `shape`
  std::int64_t total_rows = 0;   // Completed: every row the server returned
  std::chrono::steady_clock::time_point finished_at;  // when the statement ended or was let go
  std::optional<ServerErrorFields> error_fields;  // Failed by the server: its fields
  std::vector<ServerNotice> notices;              // sent while the statement ran
  std::int64_t notices_omitted = 0;
};

}  // namespace vantora
