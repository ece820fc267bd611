// The running executions, keyed by execution id. db_execute_query registers a run here for as
// long as it runs, and db_export_rows an export; db_cancel_query finds either by id and trips
// its token.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "executor/export_progress.h"
#include "runtime/cancellation_token.h"

namespace vantora {

struct QueryExecution {
  std::shared_ptr<CancellationToken> token;
  std::shared_ptr<const ExportProgress> export_progress = nullptr;  // set for an export only
};

using ExecutionTable = std::unordered_map<std::string, QueryExecution>;

}  // namespace vantora
