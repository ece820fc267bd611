// The running executions, keyed by execution id. db_execute_query registers a run here for as
// long as it runs, and db_export_rows an export; db_cancel_query finds either by id and trips
// its token.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

#include "executor/export_progress.h"
#include "runtime/cancellation_token.h"

namespace vantora {

// Where a run executes, for telling what it waits for: its server, and the server process of
// its session once the run holds one (0 until then).
struct ExecutionSite {
  explicit ExecutionSite(std::string server) : server_id(std::move(server)) {}
  const std::string server_id;
  std::atomic<int> backend_pid{0};
};

struct QueryExecution {
  std::shared_ptr<CancellationToken> token;
  std::shared_ptr<const ExportProgress> export_progress = nullptr;  // set for an export only
  std::shared_ptr<ExecutionSite> site = nullptr;                     // set for runs, pages, counts
};

using ExecutionTable = std::unordered_map<std::string, QueryExecution>;

}  // namespace vantora
