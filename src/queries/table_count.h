// The exact row count of a table or view under the filter row's conditions, as a statement the
// user can cancel: a count of tens of millions of rows runs for seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "queries/table_shape.h"
#include "runtime/cancellation_token.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// "SELECT count(*) FROM <table> WHERE <filters>" with the filters' values appended to `params`
// (FROM ONLY for an inheritance parent, as its pages read it). Refuses a bad table or column
// name, a bad filter and a filter on a name that is not one of the shape's columns.
Outcome<std::string> count_statement(const CountRowsRequest& request, const TableShape& shape, QueryParams& params);

// Runs the count until it ends or `token` is cancelled, whichever comes first, and answers with
// status "completed" (with the count), "cancelled" or "error". The execution id is left for the
// caller to fill in. A refused request is the failure, before anything is sent.
asio::awaitable<Outcome<CountRowsResponse>> count_table_rows(Session& session,
                                                             const CountRowsRequest& request,
                                                             std::shared_ptr<CancellationToken> token);

}  // namespace vantora
