#include "queries/page_order.h"

#include "queries/table_filter.h"

namespace vantora {
namespace {

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

// "a OP $n" for one column, "ROW(a, b) OP ROW($n, $m)" for several: the lexicographic order
// that a btree index on the same columns can serve.
std::string compare(const std::vector<std::string>& columns, const std::vector<std::string>& values,
                    const char* op) {
  const std::string qualified = std::string(" OPERATOR(pg_catalog.") + op + ") ";
  if (columns.size() == 1) return columns.front() + qualified + values.front();
  return "ROW(" + join(columns, ", ") + ")" + qualified + "ROW(" + join(values, ", ") + ")";
}

}  // namespace

std::string order_by_text(const PageOrder& order, bool reversed) {
  if (order.columns.empty()) return std::string();
  const bool descending = order.descending != reversed;
  std::vector<std::string> items;
  for (const auto& column : order.columns) {
    items.push_back(column.expression + (descending ? " DESC NULLS FIRST" : " ASC NULLS LAST"));
  }
  return "ORDER BY " + join(items, ", ");
}

std::string cursor_select_list(const PageOrder& order) {
  std::vector<std::string> items;
  for (const auto& column : order.columns) {
    items.push_back("CAST(" + column.expression + " AS pg_catalog.text)");
  }
  return join(items, ", ");
}

Outcome<std::string> cursor_condition(const PageOrder& order, const PageCursor& cursor, bool after,
                                      QueryParams& params) {
  if (cursor.size() != order.columns.size() || cursor.empty()) {
    return Outcome<std::string>::failure("The page position does not match the table's order");
  }
  // In ascending order with NULL largest: are the wanted rows the greater ones?
  const bool greater = after != order.descending;
  const char* op = greater ? ">" : "<";

  const OrderColumn& first = order.columns.front();
  const bool first_may_be_null = first.nullable && !cursor.front();
  std::vector<std::string> columns, values;
  for (std::size_t i = 0; i < cursor.size(); ++i) {
    if (i == 0 && first_may_be_null) continue;  // a NULL cursor value is handled below
    columns.push_back(order.columns[i].expression);
    values.push_back(bind_parameter(params, cursor[i]));
  }
  if (first_may_be_null) {
    // The cursor row's first value is NULL: only NULLs are at least as large.
    if (columns.empty()) return std::string(greater ? "false" : first.expression + " IS NOT NULL");
    const std::string rest = compare(columns, values, op);
    if (greater) return "(" + first.expression + " IS NULL AND " + rest + ")";
    return "(" + first.expression + " IS NOT NULL OR " + rest + ")";
  }
  const std::string test = compare(columns, values, op);
  // NULLs sort after every value; a row comparison with a NULL is never true.
  if (greater && first.nullable) return "(" + test + " OR " + first.expression + " IS NULL)";
  return test;
}

}  // namespace vantora
