// The statement that exports a table: every row, with the grid's filters and sort when given.
// Names enter the text only as quoted identifiers; filter values are bound parameters.
#pragma once

#include "executor/export_rows.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// Refuses a bad name, filter or direction with the same texts as the table page.
Outcome<ExportStatement> table_export_statement(const TableExportSource& source);

}  // namespace vantora
