/*
 * Checks how an optional sort column and direction become an ORDER BY clause or an error. Without
 * a column the clause is empty and the direction is not examined.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "queries/table_data.h"

namespace vantora {
namespace {

struct Case {
  std::optional<std::string> order_by;
  std::optional<std::string> order_dir;
  std::string clause;  // empty with an error
  std::string error;
};

// The column is checked before the direction, so an empty name with "down" reports the identifier.
// The direction must match as a whole, ignoring case: "asc " with its trailing blank is refused,
// and so is an empty text, while an absent direction just adds no keyword.
TEST(OrderClause, ColumnThenDirection) {
  const std::string long_name(64, 'c');
  const Case cases[] = {
      {std::nullopt, std::nullopt, "", ""},
      {std::nullopt, "down", "", ""},  // a direction alone is ignored
      {"id", std::nullopt, R"(ORDER BY "id")", ""},
      {"id", "desc", R"(ORDER BY "id" DESC)", ""},
      {"id", "Asc", R"(ORDER BY "id" ASC)", ""},
      {"id", "ASC", R"(ORDER BY "id" ASC)", ""},
      {"we\"ird", "DESC", R"(ORDER BY "we""ird" DESC)", ""},
      {"id", "down", "", "Invalid sort direction"},
      {"id", "", "", "Invalid sort direction"},
      {"id", "ASC; DROP TABLE x", "", "Invalid sort direction"},
      {"id", "asc ", "", "Invalid sort direction"},
      {"", "down", "", "Identifier cannot be empty"},
      {long_name, "sideways", "", "Identifier exceeds maximum length of 63 characters"},
  };
  for (const auto& c : cases) {
    auto clause = order_clause(c.order_by, c.order_dir);
    // The placeholder keeps an absent value apart from an empty one in failure messages.
    const std::string label =
        c.order_by.value_or("<none>") + " / " + c.order_dir.value_or("<none>");
    if (c.error.empty()) {
      ASSERT_TRUE(clause.ok()) << label << ": " << clause.error();
      EXPECT_EQ(clause.value(), c.clause) << label;
    } else {
      ASSERT_FALSE(clause.ok()) << label;
      EXPECT_EQ(clause.error(), c.error) << label;
    }
  }
}

}  // namespace
}  // namespace vantora
