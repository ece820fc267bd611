/*
 * Builds the SELECT for a table export from a quoted table name, filter conditions and a sort
 * clause. The parts are checked in that order and the first failure is returned before any SQL is
 * joined.
 */
#include "queries/export_statement.h"

#include "queries/identifier.h"
#include "queries/table_data.h"
#include "queries/table_filter.h"

namespace vantora {

Outcome<ExportStatement> table_export_statement(const TableExportSource& source) {
  using Result = Outcome<ExportStatement>;
  auto table = quote_qualified_identifier(source.schema_name, source.table_name);
  if (!table) return Result::failure(table.error());
  ExportStatement statement;
  // Fills statement.params while writing the conditions that refer to them, so text and parameters
  // have to stay together.
  auto conditions = filter_conditions(source.filters, statement.params);
  if (!conditions) return Result::failure(conditions.error());
  auto order = order_clause(source.order_by, source.order_dir);
  if (!order) return Result::failure(order.error());

  statement.sql = "SELECT * FROM " + table.value();
  if (!conditions.value().empty()) statement.sql += " WHERE " + conditions.value();
  if (!order.value().empty()) statement.sql += " " + order.value();
  return statement;
}

}  // namespace vantora
