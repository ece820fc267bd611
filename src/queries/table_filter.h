// The WHERE conditions of the filter row. Column names enter the text only as quoted
// identifiers; what the user typed is always a bound parameter, never SQL.
#pragma once

#include <string>
#include <vector>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

// Appends `value` to `params` and returns its placeholder ("$n").
std::string bind_parameter(QueryParams& params, std::optional<std::string> value);

// A LIKE pattern that finds `text` anywhere: "%" + text with \, % and _ escaped + "%".
std::string contains_pattern(const std::string& text);

// The filters joined with AND (the empty text without any), each in parentheses, their values
// appended to `params`. Refuses a bad column name with its identifier message, an unknown
// operation with "Unknown filter operation: <op>", a filter without the values its operation
// needs, and a "where" condition that is not sealed (see user_condition.h).
Outcome<std::string> filter_conditions(const std::vector<TableFilter>& filters, QueryParams& params);

// "" when every filter on a column names one of `columns`, else the refusal of the first that
// does not: a name that is no column would be read as some other name of the statement.
std::string unknown_filter_column(const std::vector<TableFilter>& filters, const std::vector<std::string>& columns);

}  // namespace vantora
