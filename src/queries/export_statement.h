// The statement that exports a table: every row, with the grid's filters and sort when given.
// Names enter the text only as quoted identifiers; filter values are bound parameters.
#pragma once

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "executor/export_rows.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// Refuses a bad name, filter or direction with the same texts as the table page.
Outcome<ExportStatement> table_export_statement(const TableExportSource& source);

// Ends the order of `statement` (made by table_export_statement for `source`) as the table view
// orders its pages: after the sort column, the table's key, else the row position; in the sort's
// direction. A relation with neither (a view) keeps the order it has.
asio::awaitable<void> order_like_the_grid(Session& session, const TableExportSource& source,
                                          ExportStatement& statement);

}  // namespace vantora
