#include "queries/export_statement.h"

#include <cctype>
#include <string>
#include <vector>

#include "queries/identifier.h"
#include "queries/table_data.h"
#include "queries/table_filter.h"
#include "queries/table_shape.h"

namespace vantora {

Outcome<ExportStatement> table_export_statement(const TableExportSource& source) {
  using Result = Outcome<ExportStatement>;
  auto table = quote_qualified_identifier(source.schema_name, source.table_name);
  if (!table) return Result::failure(table.error());
  ExportStatement statement;
  auto conditions = filter_conditions(source.filters, statement.params);
  if (!conditions) return Result::failure(conditions.error());
  auto order = order_clause(source.order_by, source.order_dir);
  if (!order) return Result::failure(order.error());

  statement.sql = "SELECT * FROM " + table.value();
  if (!conditions.value().empty()) statement.sql += " WHERE " + conditions.value();
  if (!order.value().empty()) statement.sql += " " + order.value();
  return statement;
}

asio::awaitable<void> order_like_the_grid(Session& session, const TableExportSource& source,
                                          ExportStatement& statement) {
  auto table = quote_qualified_identifier(source.schema_name, source.table_name);
  if (!table) co_return;  // refused when the statement was made
  const TableShape shape = co_await get_table_shape(session, table.value());
  std::vector<std::string> ties;
  for (const auto& key : shape.key_columns) ties.push_back(quote_unchecked(key));
  if (ties.empty() && shape.kind == 'p') ties = {"tableoid", "ctid"};
  else if (ties.empty() && shape.has_row_ids()) ties = {"ctid"};
  std::string direction = source.order_dir.value_or("");
  for (auto& c : direction) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool descending = direction == "DESC";
  std::string text;
  for (const auto& tie : ties) text += (text.empty() ? "" : ", ") + table.value() + "." + tie + (descending ? " DESC" : "");
  if (text.empty()) co_return;
  statement.sql += (source.order_by ? ", " : " ORDER BY ") + text;
}

}  // namespace vantora
