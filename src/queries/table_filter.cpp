/*
 * Turns a list of filters into the text of a WHERE condition plus the values it refers to. Each
 * column is quoted first, then condition() picks the test by operation and binds a value where the
 * test needs one. The text and `params` grow in step, so the placeholders are right only when that
 * same vector is sent with the statement. The first refusal ends the work, and values bound by
 * earlier filters then stay in `params`.
 */
#include "queries/table_filter.h"

#include "queries/identifier.h"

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

// One condition on an already quoted column.
Outcome<std::string> condition(const std::string& column, const TableFilter& filter,
                               QueryParams& params) {
  using Result = Outcome<std::string>;
  if (filter.op == "isNull") return column + " IS NULL";
  if (filter.op == "isNotNull") return column + " IS NOT NULL";
  if (filter.op != "contains" && filter.op != "equals") {
    return Result::failure("Unknown filter operation: " + filter.op);
  }
  // The null tests have returned by now, so they ignore a value. A refusal here binds nothing.
  if (!filter.value) return Result::failure("Filter on " + filter.column + " needs a value");
  if (filter.op == "equals") {
    // The parameter takes the column's type, so 10 finds 10.0 in a numeric column.
    return column + " OPERATOR(pg_catalog.=) " + bind_parameter(params, *filter.value);
  }
  // Case-insensitive search in the text form of any type.
  return "CAST(" + column + " AS pg_catalog.text) OPERATOR(pg_catalog.~~*) " +
         bind_parameter(params, contains_pattern(*filter.value));
}

}  // namespace

Outcome<std::string> filter_conditions(const std::vector<TableFilter>& filters, QueryParams& params) {
  std::string joined;
  for (const auto& filter : filters) {
    auto column = quote_identifier(filter.column);
    if (!column) return column;
    auto test = condition(column.value(), filter, params);
    if (!test) return test;
    if (!joined.empty()) joined += " AND ";
    joined += "(" + test.value() + ")";
  }
  return joined;
}

}  // namespace vantora
