// The text of the filter and keyset conditions: names only as quoted identifiers, every value a
// parameter, NULL placed as the largest value.
#include <gtest/gtest.h>

#include "queries/page_order.h"
#include "queries/table_filter.h"
#include "queries/user_condition.h"

namespace vantora {
namespace {

TEST(FilterConditions, ValuesAreParametersAndPatternsAreLiteral) {
  struct Case {
    std::vector<TableFilter> filters;
    std::string sql;
    QueryParams params;
  };
  // In the contains case the input 50%_\x gets a backslash before %, _ and \, and is then wrapped
  // in wildcards, giving %50\%\_\\x%. The quote in n"x is doubled inside the identifier. A null
  // test binds nothing, even when a value is sent along, and no filters give an empty text, not an
  // error.
  const Case cases[] = {
      {{}, "", {}},
      {{{"name", "contains", "50%_\\x", {}}},
       R"((CAST("name" AS pg_catalog.text) OPERATOR(pg_catalog.~~*) $1))",
       {"%50\\%\\_\\\\x%"}},
      {{{"n\"x", "equals", "'; DROP TABLE t; --", {}}, {"b", "isNull", std::nullopt, {}}},
       R"(("n""x" OPERATOR(pg_catalog.=) $1) AND ("b" IS NULL))",
       {"'; DROP TABLE t; --"}},
      {{{"b", "isNotNull", "ignored", {}}}, R"(("b" IS NOT NULL))", {}},
  };
  for (const auto& c : cases) {
    // The list starts empty for each case, because the placeholder numbers follow from what it
    // already holds.
    QueryParams params;
    auto sql = filter_conditions(c.filters, params);
    ASSERT_TRUE(sql) << sql.error();
    EXPECT_EQ(sql.value(), c.sql);
    EXPECT_EQ(params, c.params);
  }

  // The empty name is refused even for isNull, which needs no value, so the identifier check does
  // not depend on the operation.
  const std::pair<TableFilter, std::string> refused[] = {
      {{"", "isNull", std::nullopt, {}}, "Identifier cannot be empty"},
      {{"a", "regex", "x", {}}, "Unknown filter operation: regex"},
      {{"a", "contains", std::nullopt, {}}, "Filter on a needs a value"},
  };
  for (const auto& [filter, error] : refused) {
    QueryParams params;
    EXPECT_EQ(filter_conditions({filter}, params).error(), error);
  }
}

TEST(FilterConditions, TypedOperatorsBindEveryValue) {
  struct Case {
    TableFilter filter;
    std::string sql;
    QueryParams params;
  };
  // Would end the statement if it were ever pasted into the text. It must come back unchanged
  // among the parameters and leave the SQL the same as for a harmless value.
  const std::string hostile = "1'); DROP TABLE t; --";
  // A list for "in" becomes one equality per value joined by OR, so three values take $1 to $3 and
  // a single value gives one comparison. A value that reads "$1" is still data. Unlike contains,
  // like and ilike pass % and _ through as wildcards. The user's condition sits between line
  // breaks, so its trailing "-- mine" ends before the closing parenthesis instead of swallowing
  // it.
  const Case cases[] = {
      {{"n", "equals", "5", {}}, R"(("n" OPERATOR(pg_catalog.=) $1))", {"5"}},
      {{"n", "notEquals", hostile, {}}, R"(("n" OPERATOR(pg_catalog.<>) $1))", {hostile}},
      {{"n", "less", "5", {}}, R"(("n" OPERATOR(pg_catalog.<) $1))", {"5"}},
      {{"n", "lessOrEqual", "5", {}}, R"(("n" OPERATOR(pg_catalog.<=) $1))", {"5"}},
      {{"n", "greater", "5", {}}, R"(("n" OPERATOR(pg_catalog.>) $1))", {"5"}},
      {{"n", "greaterOrEqual", "$1", {}}, R"(("n" OPERATOR(pg_catalog.>=) $1))", {"$1"}},
      {{"n", "between", std::nullopt, {"1", hostile}},
       R"(("n" OPERATOR(pg_catalog.>=) $1 AND "n" OPERATOR(pg_catalog.<=) $2))", {"1", hostile}},
      {{"n", "in", std::nullopt, {"a", "b", "c"}},
       R"(("n" OPERATOR(pg_catalog.=) $1 OR "n" OPERATOR(pg_catalog.=) $2 OR "n" OPERATOR(pg_catalog.=) $3))", {"a", "b", "c"}},
      {{"n", "in", std::nullopt, {hostile}}, R"(("n" OPERATOR(pg_catalog.=) $1))", {hostile}},
      {{"s", "like", "a%_", {}}, R"((CAST("s" AS pg_catalog.text) OPERATOR(pg_catalog.~~) $1))", {"a%_"}},
      {{"s", "ilike", "A%", {}}, R"((CAST("s" AS pg_catalog.text) OPERATOR(pg_catalog.~~*) $1))", {"A%"}},
      {{"we\"ird col", "isNull", std::nullopt, {}}, R"(("we""ird col" IS NULL))", {}},
      {{"", "where", "a > 1 -- mine", {}}, "(\na > 1 -- mine\n)", {}},
  };
  for (const auto& c : cases) {
    QueryParams params;
    auto sql = filter_conditions({c.filter}, params);
    ASSERT_TRUE(sql) << c.filter.op << ": " << sql.error();
    EXPECT_EQ(sql.value(), c.sql) << c.filter.op;
    EXPECT_EQ(params, c.params) << c.filter.op;
  }

  // Numbering continues across filters, and the user's condition takes no parameter.
  QueryParams params;
  // The between filter takes $1 and $2, the condition in the middle takes none, and the list
  // therefore goes on with $3.
  auto sql = filter_conditions({{"a", "between", std::nullopt, {"1", "2"}},
                                {"", "where", "b = 'x'", {}},
                                {"c", "in", std::nullopt, {"3"}}},
                               params);
  EXPECT_EQ(sql.value(),
            "(\"a\" OPERATOR(pg_catalog.>=) $1 AND \"a\" OPERATOR(pg_catalog.<=) $2) AND (\nb = 'x'\n) AND "
            "(\"c\" OPERATOR(pg_catalog.=) $3)");
  EXPECT_EQ(params, (QueryParams{"1", "2", "3"}));

  // between and in read the list of values, the other comparisons the single value. A "1" in the
  // wrong place counts as missing, so between with only a single value is refused just like
  // between with one list entry.
  const std::pair<TableFilter, std::string> refused[] = {
      {{"n", "between", std::nullopt, {"1"}}, "Filter on n needs two values"},
      {{"n", "between", "1", {}}, "Filter on n needs two values"},
      {{"n", "in", "1", {}}, "Filter on n needs at least one value"},
      {{"n", "less", std::nullopt, {}}, "Filter on n needs a value"},
      {{"n", "like", std::nullopt, {}}, "Filter on n needs a value"},
      {{"", "where", std::nullopt, {}}, "The WHERE condition is empty"},
  };
  for (const auto& [filter, error] : refused) {
    QueryParams none;
    EXPECT_EQ(filter_conditions({filter}, none).error(), error);
  }
}

TEST(UserCondition, OnlyASealedExpressionIsTaken) {
  const char* taken[] = {
      "a > 1",
      "(a > 1) AND (b < 2)",
      "name = ')'",
      "name = 'it''s (' OR x IS NULL",
      "\"we)ird\" = 1",
      "note ~ E'\\' )'",
      "body = $$ ) ; $$",
      "body = $q$ $$ ) $q$",
      "a > 1 -- ) ; comment",
      "a /* ) /* ; */ ( */ > 1",
      "price$1 > 0",
      "f(a, (b))",
  };
  for (const char* condition : taken) {
    auto sealed = sealed_condition(condition);
    ASSERT_TRUE(sealed) << condition << ": " << sealed.error();
    // The condition is checked, not rewritten: the accepted text comes back exactly as given.
    EXPECT_EQ(sealed.value(), condition);
  }
  const std::pair<const char*, const char*> refused[] = {
      {"", "The WHERE condition is empty"},
      {"  \n ", "The WHERE condition is empty"},
      {"true) OR (true", "The WHERE condition closes a parenthesis it did not open"},
      {"a = 1) --", "The WHERE condition closes a parenthesis it did not open"},
      {"(a = 1", "The WHERE condition has an unclosed parenthesis"},
      {"a = 1; DROP TABLE t", "The WHERE condition must be one condition, without \";\""},
      {"a = $1", "The WHERE condition cannot use parameters ($1)"},
      {"a = 'x", "The WHERE condition has an unclosed string"},
      {"a = E'x\\'", "The WHERE condition has an unclosed string"},
      {"a = $$x", "The WHERE condition has an unclosed string"},
      {"\"a = 1", "The WHERE condition has an unclosed quoted name"},
      {"a = 1 /* ", "The WHERE condition has an unclosed comment"},
      {"a = 1 /* /* */ ", "The WHERE condition has an unclosed comment"},
  };
  for (const auto& [condition, error] : refused) {
    EXPECT_EQ(sealed_condition(condition).error(), error) << condition;
  }
}

TEST(PageOrder, ReversedOrderMirrorsEveryColumn) {
  // Each column is an already quoted name with a flag for whether it can be NULL; the last flag
  // makes the whole order descending.
  const PageOrder order{{{"\"s\"", true}, {"\"id\"", false}}, false};
  EXPECT_EQ(order_by_text(order, false), R"(ORDER BY "s" ASC NULLS LAST, "id" ASC NULLS LAST)");
  // Reversing flips the direction and the place of NULLs together. Flipping only one would give a
  // sequence that is not the exact mirror, and paging backwards would skip or repeat rows.
  EXPECT_EQ(order_by_text(order, true), R"(ORDER BY "s" DESC NULLS FIRST, "id" DESC NULLS FIRST)");
  EXPECT_EQ(order_by_text(PageOrder{}, false), "");
  EXPECT_EQ(cursor_select_list(order), R"(CAST("s" AS pg_catalog.text), CAST("id" AS pg_catalog.text))");
}

TEST(PageOrder, CursorConditions) {
  const PageOrder keys{{{"\"a\"", false}, {"\"b\"", false}}, false};
  const PageOrder nullable{{{"\"s\"", true}, {"\"id\"", false}}, false};
  const PageOrder nullable_desc{{{"\"s\"", true}, {"\"id\"", false}}, true};
  const PageOrder single{{{"\"id\"", false}}, false};
  struct Case {
    const char* label;
    // Refers to one of the orders declared above, which outlive the cases.
    const PageOrder& order;
    PageCursor cursor;
    bool after;
    std::string sql;
  };
  // Comparing a row whose first column is NULL gives NULL, not true, so where the NULLs lie ahead
  // they are added with OR. Ascending after ("3", "9") they are still to come; descending they
  // have already passed and no extra term is needed. A NULL in the cursor binds nothing, so among
  // NULLs the id takes $1 and is compared alone. Going backwards from there, the rows with a value
  // come too, hence IS NOT NULL.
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
  // One cursor value against two key columns is refused instead of being compared on the first
  // column alone.
  EXPECT_EQ(cursor_condition(keys, {"1"}, true, params).error(),
            "The page position does not match the table's order");
}

}  // namespace
}  // namespace vantora
