// The running executions, keyed by execution id. db_execute_query registers a run here for as
// long as it runs; db_cancel_query finds it by id and trips its token.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "runtime/cancellation_token.h"

namespace vantora {

struct QueryExecution {
  std::shared_ptr<CancellationToken> token;
};

using ExecutionTable = std::unordered_map<std::string, QueryExecution>;

}  // namespace vantora
