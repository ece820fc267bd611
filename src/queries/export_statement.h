// The statement that exports a table: every row, with the grid's filters and sort when given.
// Names enter the text only as quoted identifiers; filter values are bound parameters.
#pragma once

#include <string_view>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "executor/export_rows.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// Refuses, before anything is sent, the user's SQL for an export when it plainly is no query
// that returns rows: its first word (after comments and opening brackets) must be SELECT,
// VALUES, TABLE or WITH. COPY, EXPLAIN, a DO block and every other statement are refused with
// a text that says so. (The export runs the text as a cursor's query, which the server itself
// accepts only from such a query; this check gives the clear text.)
Outcome<bool> check_export_query(std::string_view sql);

// Refuses a bad name, filter or direction with the same texts as the table page.
Outcome<ExportStatement> table_export_statement(const TableExportSource& source);

// Ends the order of `statement` (made by table_export_statement for `source`) as the table view
// orders its pages: after the sort column, the table's key, else the row position; in the sort's
// direction. A relation with neither (a view) keeps the order it has.
asio::awaitable<void> order_like_the_grid(Session& session, const TableExportSource& source,
                                          ExportStatement& statement);

}  // namespace vantora
