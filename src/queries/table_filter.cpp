#include "queries/table_filter.h"

#include <algorithm>

#include "queries/identifier.h"
#include "queries/user_condition.h"

namespace vantora {

std::string bind_parameter(QueryParams& params, std::optional<std::string> value) {
  params.push_back(std::move(value));
  // The size is read after the append because placeholders count from 1: with two values already
  // bound, the new one is $3.
  return "$" + std::to_string(params.size());
}

std::string contains_pattern(const std::string& text) {
  std::string pattern = "%";
  for (char c : text) {
    // The backslash is LIKE's default escape character, so it needs escaping too: 5%_a becomes
    // %5\%\_a%.
    if (c == '\\' || c == '%' || c == '_') pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

namespace {

using Result = Outcome<std::string>;

// The comparison operators by filter operation, each named with its schema.
const char* comparison_operator(const std::string& op) {
  if (op == "equals") return "OPERATOR(pg_catalog.=)";
  if (op == "notEquals") return "OPERATOR(pg_catalog.<>)";
  if (op == "less") return "OPERATOR(pg_catalog.<)";
  if (op == "lessOrEqual") return "OPERATOR(pg_catalog.<=)";
  if (op == "greater") return "OPERATOR(pg_catalog.>)";
  if (op == "greaterOrEqual") return "OPERATOR(pg_catalog.>=)";
  return nullptr;
}

// The pattern operators: the column's text form against the pattern as typed (% and _ kept).
const char* pattern_operator(const std::string& op) {
  if (op == "like") return "OPERATOR(pg_catalog.~~)";
  if (op == "ilike") return "OPERATOR(pg_catalog.~~*)";
  return nullptr;
}

Result needs_value(const TableFilter& filter) {
  return Result::failure("Filter on " + filter.column + " needs a value");
}

// "between": both ends bound; the parameters take the column's type. Spelled out with the
// named operators (BETWEEN and IN would look theirs up on the session's path).
Result between(const std::string& column, const TableFilter& filter, QueryParams& params) {
  if (filter.values.size() != 2) {
    return Result::failure("Filter on " + filter.column + " needs two values");
  }
  auto low = bind_parameter(params, filter.values[0]);
  return column + " OPERATOR(pg_catalog.>=) " + low + " AND " + column + " OPERATOR(pg_catalog.<=) " +
         bind_parameter(params, filter.values[1]);
}

// "in": one parameter per value, each compared on its own.
Result one_of(const std::string& column, const TableFilter& filter, QueryParams& params) {
  if (filter.values.empty()) {
    return Result::failure("Filter on " + filter.column + " needs at least one value");
  }
  std::string list;
  for (const auto& value : filter.values) {
    if (!list.empty()) list += " OR ";
    list += column + " OPERATOR(pg_catalog.=) " + bind_parameter(params, value);
  }
  return list;
}

// One condition on a column; `filter.column` is checked by the caller.
Result column_condition(const std::string& column, const TableFilter& filter, QueryParams& params) {
  const auto& op = filter.op;
  if (op == "isNull") return column + " IS NULL";
  if (op == "isNotNull") return column + " IS NOT NULL";
  if (op == "between") return between(column, filter, params);
  if (op == "in") return one_of(column, filter, params);
  const char* comparison = comparison_operator(op);
  const char* pattern = pattern_operator(op);
  if (comparison == nullptr && pattern == nullptr && op != "contains") {
    return Result::failure("Unknown filter operation: " + op);
  }
  if (!filter.value) return needs_value(filter);
  if (comparison != nullptr) {
    // The parameter takes the column's type, so 10 finds 10.0 in a numeric column.
    return column + " " + comparison + " " + bind_parameter(params, *filter.value);
  }
  const std::string text = "CAST(" + column + " AS pg_catalog.text) ";
  if (pattern != nullptr) return text + pattern + " " + bind_parameter(params, *filter.value);
  // Case-insensitive search in the text form of any type.
  return text + "OPERATOR(pg_catalog.~~*) " + bind_parameter(params, contains_pattern(*filter.value));
}

Result condition(const TableFilter& filter, QueryParams& params) {
  if (filter.op == "where") {
    // The user's own condition, on lines of its own so that a trailing comment ends with it.
    if (!filter.value) return Result::failure("The WHERE condition is empty");
    auto sealed = sealed_condition(*filter.value);
    if (!sealed) return sealed;
    return "\n" + sealed.value() + "\n";
  }
  auto column = quote_identifier(filter.column);
  if (!column) return column;
  return column_condition(column.value(), filter, params);
}

}  // namespace

Outcome<std::string> filter_conditions(const std::vector<TableFilter>& filters, QueryParams& params) {
  std::string joined;
  for (const auto& filter : filters) {
    auto test = condition(filter, params);
    if (!test) return test;
    if (!joined.empty()) joined += " AND ";
    joined += "(" + test.value() + ")";
  }
  return joined;
}

std::string unknown_filter_column(const std::vector<TableFilter>& filters, const std::vector<std::string>& columns) {
  for (const auto& filter : filters) {
    if (filter.op == "where") continue;
    if (std::find(columns.begin(), columns.end(), filter.column) == columns.end()) {
      return "Cannot filter on \"" + filter.column + "\": the table has no such column";
    }
  }
  return std::string();
}

}  // namespace vantora
