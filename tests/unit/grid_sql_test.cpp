// The text of the filter and keyset conditions: names only as quoted identifiers, every value a
// parameter, NULL placed as the largest value.
#include <gtest/gtest.h>

#include "queries/page_order.h"
#include "queries/table_filter.h"

namespace vantora {
namespace {

// Only filters that use a value add a parameter: equals takes $1, while isNull and isNotNull add
// none, even when a value is given. For contains, each %, _ and backslash gets a backslash in
// front before the text is wrapped in %, so 50%_\x is searched for literally.
TEST(FilterConditions, ValuesAreParametersAndPatternsAreLiteral) {
  struct Case {
    std::vector<TableFilter> filters;
    std::string sql;
    QueryParams params;
  };
  const Case cases[] = {
      {{}, "", {}},
      {{{"name", "contains", "50%_\\x"}},
       R"((CAST("name" AS pg_catalog.text) OPERATOR(pg_catalog.~~*) $1))",
       {"%50\\%\\_\\\\x%"}},
      {{{"n\"x", "equals", "'; DROP TABLE t; --"}, {"b", "isNull", std::nullopt}},
       R"(("n""x" OPERATOR(pg_catalog.=) $1) AND ("b" IS NULL))",
       {"'; DROP TABLE t; --"}},
      {{{"b", "isNotNull", "ignored"}}, R"(("b" IS NOT NULL))", {}},
  };
  for (const auto& c : cases) {
    // The whole list is compared, so each case needs its own.
    QueryParams params;
    auto sql = filter_conditions(c.filters, params);
    ASSERT_TRUE(sql) << sql.error();
    EXPECT_EQ(sql.value(), c.sql);
    EXPECT_EQ(params, c.params);
  }

  // An empty column name is refused even for isNull, which needs no value, and contains without a
  // value is an error, not a filter that matches everything.
  const std::pair<TableFilter, std::string> refused[] = {
      {{"", "isNull", std::nullopt}, "Identifier cannot be empty"},
      {{"a", "like", "x"}, "Unknown filter operation: like"},
      {{"a", "contains", std::nullopt}, "Filter on a needs a value"},
  };
  for (const auto& [filter, error] : refused) {
    QueryParams params;
    EXPECT_EQ(filter_conditions({filter}, params).error(), error);
  }
}

// Paging backwards reads the same order from its other end, so direction and NULL placement must
// flip together on each column. ASC with NULLS LAST and DESC with NULLS FIRST both treat NULL as
// the largest value. An order without columns gives no clause at all.
TEST(PageOrder, ReversedOrderMirrorsEveryColumn) {
  const PageOrder order{{{"\"s\"", true}, {"\"id\"", false}}, false};
  EXPECT_EQ(order_by_text(order, false), R"(ORDER BY "s" ASC NULLS LAST, "id" ASC NULLS LAST)");
  EXPECT_EQ(order_by_text(order, true), R"(ORDER BY "s" DESC NULLS FIRST, "id" DESC NULLS FIRST)");
  EXPECT_EQ(order_by_text(PageOrder{}, false), "");
  EXPECT_EQ(cursor_select_list(order), R"(CAST("s" AS pg_catalog.text), CAST("id" AS pg_catalog.text))");
}

// A row comparison is not true for a row whose first column is NULL, so a nullable column needs
// its own branch. Moving towards larger values from s = 3 adds OR "s" IS NULL; moving towards
// smaller ones does not. From a position among the NULLs only id is compared: forwards stays
// within the NULLs, backwards also takes every row with a value. Descending order swaps the
// operators, so there it is the backwards step that adds the NULLs.
TEST(PageOrder, CursorConditions) {
  const PageOrder keys{{{"\"a\"", false}, {"\"b\"", false}}, false};
  const PageOrder nullable{{{"\"s\"", true}, {"\"id\"", false}}, false};
  const PageOrder nullable_desc{{{"\"s\"", true}, {"\"id\"", false}}, true};
  const PageOrder single{{{"\"id\"", false}}, false};
  struct Case {
    const char* label;
    const PageOrder& order;
    PageCursor cursor;
    bool after;
    std::string sql;
  };
  const Case cases[] = {
      {"one key", single, {"7"}, true, R"("id" OPERATOR(pg_catalog.>) $1)"},
      {"two keys, before", keys, {"1", "x"}, false,
       R"(ROW("a", "b") OPERATOR(pg_catalog.<) ROW($1, $2))"},
      {"value then NULLs", nullable, {"3", "9"}, true,
       R"((ROW("s", "id") OPERATOR(pg_catalog.>) ROW($1, $2) OR "s" IS NULL))"},
      {"among NULLs, forwards", nullable, {std::nullopt, "9"}, true,
       R"(("s" IS NULL AND "id" OPERATOR(pg_catalog.>) $1))"},
      {"among NULLs, backwards", nullable, {std::nullopt, "9"}, false,
       R"(("s" IS NOT NULL OR "id" OPERATOR(pg_catalog.<) $1))"},
      {"descending: NULLs come first", nullable_desc, {"3", "9"}, true,
       R"(ROW("s", "id") OPERATOR(pg_catalog.<) ROW($1, $2))"},
      {"descending, before a value", nullable_desc, {"3", "9"}, false,
       R"((ROW("s", "id") OPERATOR(pg_catalog.>) ROW($1, $2) OR "s" IS NULL))"},
  };
  for (const auto& c : cases) {
    QueryParams params;
    auto sql = cursor_condition(c.order, c.cursor, c.after, params);
    ASSERT_TRUE(sql) << c.label;
    EXPECT_EQ(sql.value(), c.sql) << c.label;
  }
  QueryParams params;
  // A cursor must carry one value for each order column; one value for two keys is refused.
  EXPECT_EQ(cursor_condition(keys, {"1"}, true, params).error(),
            "The page position does not match the table's order");
}

}  // namespace
}  // namespace vantora
