#include "queries/table_data.h"

#include <algorithm>
#include <cctype>

#include "queries/catalog.h"
#include "queries/identifier.h"
#include "queries/result_reader.h"
#include "queries/page_order.h"
#include "queries/statement.h"
#include "queries/table_filter.h"
#include "queries/table_shape.h"
#include "values/result_rows.h"

namespace vantora {
namespace {

std::string upper_ascii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// limit + offset < total, also for a page so large that the sum does not fit.
bool rows_follow(std::int64_t limit, std::int64_t offset, std::int64_t total) {
  std::int64_t end = 0;
  if (__builtin_add_overflow(limit, offset, &end)) return limit < 0;  // past either end
  return end < total;
}

}  // namespace

Outcome<std::string> order_clause(const std::optional<std::string>& order_by,
                                  const std::optional<std::string>& order_dir) {
  if (!order_by) return std::string();
  auto column = quote_identifier(*order_by);
  if (!column) return column;
  std::string clause = "ORDER BY " + column.value();
  if (!order_dir) return clause;
  const std::string direction = upper_ascii(*order_dir);
  if (direction != "ASC" && direction != "DESC") {
    return Outcome<std::string>::failure("Invalid sort direction");
  }
  return clause + " " + direction;
}

namespace {

constexpr std::int64_t kExactCountLimit = 100000;
// The planner's cost above which an exact count is not run by itself (about a sequential scan
// of a million narrow rows): the footer offers "Count exactly" instead.
constexpr double kExactCountCost = 25000;

constexpr const char* kCancelledText = "Query cancelled";

// One statement of the read, stopped by `token`; its kept rows, or why there are none.
struct ReadStep {
  std::optional<std::string> failure;  // the cancellation or the statement's failure text
  std::vector<PgResult> rows;
};

asio::awaitable<ReadStep> run_step(Session& session, std::string sql, QueryParams params, StatementOptions options,
                                   const std::shared_ptr<CancellationToken>& token) {
  auto run = co_await session.run_cancellable(std::move(sql), -1, token, std::move(options), std::move(params));
  ReadStep step;
  switch (run.outcome) {
    case QueryRun::Outcome::Cancelled: step.failure = kCancelledText; break;
    case QueryRun::Outcome::Failed: step.failure = std::move(run.error); break;
    case QueryRun::Outcome::Completed: step.rows = std::move(run.rows); break;
  }
  co_return step;
}

// Sort column first (when given), then the key, else the physical row position: a total order
// wherever the relation has one.
// Columns are qualified with the table: the cursor columns of the select list carry the same
// names, and a bare name in ORDER BY would be ambiguous between them.
PageOrder page_order(const GetTableDataRequest& request, const std::string& table,
                     const std::string& sort_column, const std::vector<ColumnInfo>& columns,
                     const TableShape& shape, bool small) {
  PageOrder order;
  order.descending = request.order_dir && upper_ascii(*request.order_dir) == "DESC";
  if (!sort_column.empty()) {
    bool nullable = true;
    for (const auto& column : columns) {
      if (column.name == *request.order_by) nullable = column.is_nullable;
    }
    order.columns.push_back({table + "." + sort_column, nullable});
  }
  if (!shape.key_columns.empty()) {
    for (const auto& key : shape.key_columns) {
      order.columns.push_back({table + "." + quote_unchecked(key), false});
    }
  } else if (shape.kind == 'p') {
    // A partitioned table's row position is its partition and ctid; sorting a large one by it
    // costs a full sort per page, so it is read in storage order instead.
    if (small) {
      order.columns.push_back({table + ".tableoid", false});
      order.columns.push_back({table + ".ctid", false});
    }
  } else if (shape.has_row_ids()) {
    order.columns.push_back({table + ".ctid", false});  // physical order, read block range by block range
  }
  return order;
}

// A keyless table without a sort is paged in physical order: each page reads a range of blocks
// next to its cursor (a TID range scan), sorting only what that range holds, and widens the
// range until the page is full or the range reaches the end of the table.
constexpr std::int64_t kFirstWindowBlocks = 32;
constexpr std::int64_t kWindowGrowth = 4;

bool in_physical_order(const PageOrder& order, const std::string& table) {
  return order.columns.size() == 1 && order.columns.front().expression == table + ".ctid";
}

// The block number of a ctid's text "(block,offset)", or nullopt when it is not one.
std::optional<std::int64_t> block_of(const std::optional<std::string>& tid) {
  if (!tid || tid->size() < 5 || tid->front() != '(') return std::nullopt;
  std::int64_t block = 0;
  std::size_t i = 1;
  for (; i < tid->size() && std::isdigit(static_cast<unsigned char>((*tid)[i])); ++i) {
    block = block * 10 + ((*tid)[i] - '0');
    if (block > (std::int64_t{1} << 32)) return std::nullopt;
  }
  if (i == 1 || i >= tid->size() || (*tid)[i] != ',') return std::nullopt;
  return block;
}

// Blocks [first, end); an absent bound is open, and the last window of a walk is open on the
// side it grows to, so rows added past the table's size meanwhile are not missed.
struct BlockWindow {
  std::optional<std::int64_t> first, end;
};

std::string window_condition(const std::string& table, const BlockWindow& window, QueryParams& params) {
  const auto tid = [](std::int64_t block) { return "(" + std::to_string(block) + ",0)"; };
  std::string text;
  if (window.first) text = table + ".ctid OPERATOR(pg_catalog.>=) " + bind_parameter(params, tid(*window.first));
  if (window.end) {
    if (!text.empty()) text += " AND ";
    text += table + ".ctid OPERATOR(pg_catalog.<) " + bind_parameter(params, tid(*window.end));
  }
  return text;
}

// The window of `width` blocks forward from block `anchor`, or backward ending before `anchor`.
BlockWindow physical_window(std::int64_t anchor, bool backward, std::int64_t width, std::int64_t table_blocks) {
  BlockWindow window;
  if (backward) {
    if (anchor - width > 0) window.first = anchor - width;
  } else if (anchor + width < table_blocks) {
    window.end = anchor + width;
  }
  return window;
}

bool is_open(const BlockWindow& window, bool backward) { return backward ? !window.first : !window.end; }

std::string where_text(const std::vector<std::string>& conditions) {
  std::string text;
  for (const auto& condition : conditions) {
    if (condition.empty()) continue;
    text += text.empty() ? " WHERE " : " AND ";
    text += condition;
  }
  return text;
}

// The planner's view of `from_where`, from EXPLAIN: its rows (partitions summed, never-analysed
// tables estimated from their size) and what reading them all costs.
struct PlanEstimate {
  std::int64_t rows = 0;
  double cost = 0;
};

PlanEstimate plan_estimate(const ReadStep& explained) {
  if (explained.rows.empty()) return {};
  const ResultReader reader(explained.rows.front().get());
  if (reader.row_count() == 0) return {};
  const auto parsed = nlohmann::json::parse(reader.text(0, 0), nullptr, false);
  if (!parsed.is_array() || parsed.empty()) return {};
  const auto& plan = parsed[0]["Plan"];
  PlanEstimate estimate;
  if (plan["Plan Rows"].is_number()) {
    // Clamped: the planner's figure is a double that may pass any integer (1e30 for a huge view).
    constexpr double kMostRows = 9.2e18;
    estimate.rows = static_cast<std::int64_t>(std::clamp(plan["Plan Rows"].get<double>(), 0.0, kMostRows));
  }
  if (plan["Total Cost"].is_number()) estimate.cost = plan["Total Cost"].get<double>();
  return estimate;
}

std::int64_t count_of(const ReadStep& counted) {
  if (counted.rows.empty()) return 0;
  const ResultReader reader(counted.rows.front().get());
  return reader.row_count() > 0 ? reader.integer(0, 0) : 0;
}

// The rows of one page as they arrive: each written as a row array (without the cursor
// columns that end the row) and its cursor kept, so the page can be put in order afterwards and
// its probe row dropped. Rows past the reply budget are counted but not written.
class PageRows {
 public:
  explicit PageRows(int cursor_columns) : cursor_columns_(cursor_columns) {}

  void take(const PGresult& row) {
    const int fields = PQnfields(&row);
    if (!writer_) writer_.emplace(row, fields - cursor_columns_);
    Row taken;
    for (int column = fields - cursor_columns_; column < fields; ++column) {
      if (PQgetisnull(&row, 0, column)) taken.cursor.emplace_back(std::nullopt);
      else taken.cursor.emplace_back(std::string(PQgetvalue(&row, 0, column), static_cast<std::size_t>(PQgetlength(&row, 0, column))));
    }
    if (!budget_spent_) {
      writer_->append_row(taken.json, row, 0, CellLimit{budget_.max_value_bytes}, taken.cut);
      written_bytes_ += taken.json.size() + 1;
      if (written_bytes_ > budget_.max_rows_bytes) {
        budget_spent_ = true;
        taken.json.clear();
        taken.cut.clear();
      }
    }
    taken.written = !budget_spent_;
    rows_.push_back(std::move(taken));
  }

  std::size_t count() const { return rows_.size(); }
  const PageCursor& cursor(std::size_t index) const { return rows_[index].cursor; }

  // The first `shown` rows as a JSON array, last first when `reversed`; rows left out by the
  // budget and values cut short are recorded in `cuts`.
  std::string rows_json(std::size_t shown, bool reversed, ResultCuts& cuts) {
    std::string out = "[";
    std::int64_t written = 0;
    for (std::size_t i = 0; i < shown; ++i) {
      Row& row = rows_[reversed ? shown - 1 - i : i];
      if (!row.written) {
        cuts.rows_kept = written;
        break;
      }
      if (written != 0) out.push_back(',');
      out += row.json;
      for (auto& value : row.cut) {
        value.row = written;
        cuts.values.push_back(std::move(value));
      }
      ++written;
    }
    out.push_back(']');
    return out;
  }

 private:
  struct Row {
    std::string json;
    std::vector<TruncatedValue> cut;
    PageCursor cursor;
    bool written = false;
  };
  int cursor_columns_;
  ReplyBudget budget_;
  std::optional<RowArrayWriter> writer_;
  std::vector<Row> rows_;
  std::size_t written_bytes_ = 0;
  bool budget_spent_ = false;
};

// The parts of a page's SELECT; a physical-order read adds its block window.
struct PageQuery {
  std::string table;           // the qualified name, which qualifies the columns
  std::string from;            // the table as read: "ONLY <table>" for an inheritance parent
  std::string filters;
  std::string cursor_test;
  std::string cursor_columns;  // the select list of the cursor values, "" without a cursor
  std::string order_by;
  QueryParams params;          // of the filters and the cursor test
  std::int64_t fetch = 0;
  std::optional<std::int64_t> offset;  // a page by number; a cursor's page has none
};

// Text format, rows converted as they arrive: every type reaches the page as the server prints
// it, and the reply budget bounds memory however wide the rows are.
asio::awaitable<ReadStep> read_page(Session& session, const PageQuery& query, std::optional<BlockWindow> window,
                                    PageRows& rows, const std::shared_ptr<CancellationToken>& token) {
  QueryParams params = query.params;
  const std::string window_test = window ? window_condition(query.table, *window, params) : std::string();
  std::string sql = "SELECT *";
  if (!query.cursor_columns.empty()) sql += ", " + query.cursor_columns;
  sql += " FROM " + query.from + where_text({query.filters, query.cursor_test, window_test}) + " " +
         query.order_by + " LIMIT " + bind_parameter(params, std::to_string(query.fetch));
  if (query.offset) sql += " OFFSET " + bind_parameter(params, std::to_string(*query.offset));
  StatementOptions options{ResultFormat::Text, [&rows](const PGresult& row) { rows.take(row); }};
  co_return co_await run_step(session, std::move(sql), std::move(params), std::move(options), token);
}

}  // namespace

asio::awaitable<Outcome<GetTableDataResponse>> get_table_data(Session& session, GetTableDataRequest request,
                                                              std::shared_ptr<CancellationToken> token) {
  using Result = Outcome<GetTableDataResponse>;
  if (token->cancelled()) co_return Result::failure(kCancelledText);  // while it waited for its session

  auto columns =
      co_await get_table_columns(session, request.schema_name, request.table_name);
  if (!columns) co_return Result::failure(columns.error());
  GetTableDataResponse response;
  response.columns = table_column_meta(columns.value().columns);

  auto table = quote_qualified_identifier(request.schema_name, request.table_name);
  if (!table) co_return Result::failure(table.error());
  auto order = order_clause(request.order_by, request.order_dir);
  if (!order) co_return Result::failure(order.error());
  std::string sort_column;
  if (request.order_by) {
    // Only a column of the table: any other name after the table's would read as a function
    // called on the whole row.
    const auto& known = columns.value().columns;
    const bool is_column = std::any_of(known.begin(), known.end(),
                                       [&](const ColumnInfo& column) { return column.name == *request.order_by; });
    if (!is_column) co_return Result::failure("Cannot sort by \"" + *request.order_by + "\": the table has no such column");
    sort_column = quote_unchecked(*request.order_by);
  }

  QueryParams params;
  auto filters = filter_conditions(request.filters, params);
  if (!filters) co_return Result::failure(filters.error());
  std::vector<std::string> column_names;
  for (const auto& column : columns.value().columns) column_names.push_back(column.name);
  if (auto refusal = unknown_filter_column(request.filters, column_names); !refusal.empty()) {
    co_return Result::failure(std::move(refusal));
  }
  const QueryParams filter_params = params;

  const TableShape shape = co_await get_table_shape(session, table.value());
  // An inheritance parent's page holds its own rows only, as its edits touch only those.
  const std::string from_table = shape.from_text(table.value());
  if (shape.own_rows_only()) response.excluded_child_tables = shape.child_tables;
  const std::string filtered_table = from_table + where_text({filters.value()});
  response.key_columns = shape.key_columns;
  response.read_only_columns = shape.read_only_columns;
  if (auto reason = read_only_reason(shape); !reason.empty()) response.read_only_reason = reason;

  // The planner's estimate decides whether an exact count (and a position order) is cheap.
  // Every statement that reads the table may wait on its locks or run long: each is stopped by
  // `token`.
  PlanEstimate estimate;
  if (!request.exact_count || shape.key_columns.empty()) {
    std::string explain = "EXPLAIN (FORMAT JSON) SELECT 1 FROM " + filtered_table;
    auto explained = co_await run_step(session, std::move(explain), filter_params, StatementOptions{}, token);
    if (explained.failure) co_return Result::failure(*explained.failure);
    estimate = plan_estimate(explained);
  }
  const bool small = estimate.rows <= kExactCountLimit;
  const bool cheap_count = small && estimate.cost <= kExactCountCost;
  const PageOrder page =
      page_order(request, table.value(), sort_column, columns.value().columns, shape, small);
  const bool keyset = !page.columns.empty();
  response.paging = keyset ? "keyset" : "offset";
  const bool physical = in_physical_order(page, table.value());
  const bool backward = keyset && (request.before || request.from_end);
  const bool from_cursor = keyset && (request.after || request.before || request.from_end);

  std::string cursor_test;
  if (keyset && (request.after || request.before)) {
    const bool after = request.after.has_value();
    auto test = cursor_condition(page, after ? *request.after : *request.before, after, params);
    if (!test) co_return Result::failure(test.error());
    cursor_test = test.value();
  }

  // One row more than the page tells whether more rows follow (or precede, backwards).
  std::int64_t fetch = request.limit;
  const bool probe = request.limit >= 0 && !__builtin_add_overflow(request.limit, 1, &fetch);
  if (!probe) fetch = request.limit;
  const std::int64_t offset = from_cursor ? 0 : request.offset;
  const int cursor_columns = keyset ? static_cast<int>(page.columns.size()) : 0;

  PageQuery query{table.value(), from_table, filters.value(), cursor_test, keyset ? cursor_select_list(page) : std::string(),
                  order_by_text(page, backward), params, fetch,
                  keyset && offset == 0 ? std::nullopt : std::optional(offset)};
  std::optional<PageRows> page_rows;
  // A page reached by its number (an offset, without a cursor) is read by offset.
  if (!physical || offset != 0) {
    page_rows.emplace(cursor_columns);
    auto paged = co_await read_page(session, query, std::nullopt, *page_rows, token);
    if (paged.failure) co_return Result::failure(*paged.failure);
  } else {
    const std::optional<PageCursor>& cursor = request.after ? request.after : request.before;
    std::optional<std::int64_t> anchor;
    if (cursor) {
      anchor = block_of(cursor->front());
      if (!anchor) co_return Result::failure("The page position does not match the table's order");
      if (backward) *anchor += 1;  // the window ends after the cursor's block
    }
    std::string size_sql =
        "SELECT pg_catalog.pg_relation_size(CAST($1 AS pg_catalog.regclass)) / "
        "CAST(pg_catalog.current_setting('block_size') AS pg_catalog.int8)";
    QueryParams size_params{table.value()};
    auto sized = co_await run_step(session, std::move(size_sql), std::move(size_params), StatementOptions{}, token);
    if (sized.failure) co_return Result::failure(*sized.failure);
    const std::int64_t table_blocks = count_of(sized);
    if (!anchor) anchor = backward ? table_blocks : 0;
    for (std::int64_t width = kFirstWindowBlocks;; width *= kWindowGrowth) {
      const BlockWindow window = physical_window(*anchor, backward, width, table_blocks);
      page_rows.emplace(cursor_columns);
      auto paged = co_await read_page(session, query, window, *page_rows, token);
      if (paged.failure) co_return Result::failure(*paged.failure);
      if (static_cast<std::int64_t>(page_rows->count()) >= fetch || is_open(window, backward)) break;
    }
  }

  const auto received = static_cast<std::int64_t>(page_rows->count());
  const std::int64_t shown = probe && request.limit < received ? request.limit : received;
  const bool extra = received > shown;
  response.rows_json = page_rows->rows_json(static_cast<std::size_t>(shown), backward, response.cuts);
  if (keyset && shown > 0) {
    const auto first = static_cast<std::size_t>(backward ? shown - 1 : 0);
    const auto last = static_cast<std::size_t>(backward ? 0 : shown - 1);
    response.first_cursor = page_rows->cursor(first);
    response.last_cursor = page_rows->cursor(last);
  }

  // An exact count only where the planner expects it to be cheap, or when asked for.
  if (!request.exact_count && !cheap_count) {
    response.total_count = estimate.rows;
    response.count_is_estimate = true;
  } else {
    std::string count = "SELECT pg_catalog.count(*) FROM " + filtered_table;
    auto counted = co_await run_step(session, std::move(count), filter_params, StatementOptions{}, token);
    if (counted.failure) co_return Result::failure(*counted.failure);
    response.total_count = count_of(counted);
  }

  if (backward) {
    response.has_previous = extra;
    response.has_more = request.before.has_value();
  } else {
    response.has_previous = request.after.has_value() || offset > 0;
    response.has_more = (probe ? extra : rows_follow(request.limit, offset, response.total_count)) ||
                         response.cuts.rows_kept.has_value();
  }
  co_return response;
}

}  // namespace vantora
