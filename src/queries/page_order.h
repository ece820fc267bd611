// The total order of a table page and the keyset conditions that continue it. NULL counts as
// larger than every value (PostgreSQL's default: last when ascending, first when descending),
// so a reversed order is the exact mirror and no row is skipped or repeated at a NULL.
#pragma once

#include <string>
#include <vector>

#include "connection/connection_manager.h"
#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

struct OrderColumn {
  std::string expression;  // a quoted column name or a system column
  bool nullable = false;
};

struct PageOrder {
  std::vector<OrderColumn> columns;  // the sort column first, then the tie-breakers
  bool descending = false;
};

// "ORDER BY a ASC NULLS LAST, …"; `reversed` mirrors every column. "" without columns.
std::string order_by_text(const PageOrder& order, bool reversed);

// The rows after (`after` true) or before `cursor` in the display order, the cursor's values
// appended to `params` as text parameters of the columns' own types. Only the first column may
// be nullable: the rest must be a key of NOT NULL columns. Refuses a cursor whose length is not
// the order's.
Outcome<std::string> cursor_condition(const PageOrder& order, const PageCursor& cursor, bool after,
                                      QueryParams& params);

// "CAST(<column> AS pg_catalog.text), …" for every order column: the cursor values of a row.
std::string cursor_select_list(const PageOrder& order);

}  // namespace vantora
