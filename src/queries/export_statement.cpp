/*
 * Checks whether SQL text may be exported and builds the SELECT that exports a whole table.
 * check_export_query judges the text by its first word alone. table_export_statement joins the
 * quoted name, the filter conditions and the sort, while the filter values land in the statement's
 * params. order_like_the_grid runs afterwards on that same statement and appends tie-breaking
 * columns to its end, so nothing may be added to the SQL between the two calls.
 */
#include "queries/export_statement.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "queries/identifier.h"
#include "queries/table_data.h"
#include "queries/table_filter.h"
#include "queries/table_shape.h"

namespace vantora {
namespace {

// `at` moved past white space, comments (-- to the line's end, /* */ nested) and opening
// brackets.
std::size_t skip_to_first_word(std::string_view sql, std::size_t at) {
  while (at < sql.size()) {
    const char c = sql[at];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '(') {
      ++at;
    } else if (sql.compare(at, 2, "--") == 0) {
      // The newline found here is left for the white-space branch; a comment that reaches the end
      // of the text leaves no word.
      at = sql.find('\n', at);
      if (at == std::string_view::npos) return sql.size();
    } else if (sql.compare(at, 2, "/*") == 0) {
      int depth = 0;
      // Depth goes 1, 2, 1, 0 for one comment nested in another; an unclosed comment runs to the
      // end of the text.
      do {
        if (sql.compare(at, 2, "/*") == 0) {
          ++depth;
          at += 2;
        } else if (sql.compare(at, 2, "*/") == 0) {
          --depth;
          at += 2;
        } else {
          ++at;
        }
      } while (depth > 0 && at < sql.size());
    } else {
      return at;
    }
  }
  return at;
}

// Upper-cased so that the caller compares one spelling: "(select 1)" gives "SELECT", and text that
// starts with a digit gives an empty word.
std::string first_word(std::string_view sql) {
  std::size_t at = skip_to_first_word(sql, 0);
  std::string word;
  while (at < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[at])) || sql[at] == '_')) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at++])));
  }
  return word;
}

}  // namespace

Outcome<bool> check_export_query(std::string_view sql) {
  const std::string word = first_word(sql);
  if (word == "SELECT" || word == "VALUES" || word == "TABLE" || word == "WITH") return true;
  std::string text = "An export needs a query that returns rows (SELECT, VALUES, TABLE or WITH)";
  if (!word.empty()) text += "; this statement is " + word + ", which is not exported";
  return Outcome<bool>::failure(std::move(text));
}

Outcome<ExportStatement> table_export_statement(const TableExportSource& source) {
  using Result = Outcome<ExportStatement>;
  auto table = quote_qualified_identifier(source.schema_name, source.table_name);
  if (!table) return Result::failure(table.error());
  ExportStatement statement;
  // Gets statement.params to fill while it writes the conditions, so both must end up in this same
  // statement.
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
  // A ctid is unique only inside one physical table, so a partitioned one needs tableoid before
  // it.
  if (ties.empty() && shape.kind == 'p') ties = {"tableoid", "ctid"};
  else if (ties.empty() && shape.has_row_ids()) ties = {"ctid"};
  std::string direction = source.order_dir.value_or("");
  for (auto& c : direction) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool descending = direction == "DESC";
  std::string text;
  for (const auto& tie : ties) text += (text.empty() ? "" : ", ") + table.value() + "." + tie + (descending ? " DESC" : "");
  if (text.empty()) co_return;
  // With a sort column the statement already ends in its ORDER BY list, so the ties continue it
  // after a comma.
  statement.sql += (source.order_by ? ", " : " ORDER BY ") + text;
}

}  // namespace vantora
