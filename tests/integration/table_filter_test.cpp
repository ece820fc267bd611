// The filter row's operations against a real server: each finds exactly the rows it says, values
// (hostile ones too) only ever as parameters, and the user's WHERE condition kept to itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Ids = std::vector<int>;

// The same text as column s of row 3, where the fixture doubles the quote for SQL. Filters on it
// should therefore find that row.
const std::string kHostile = "'; DROP TABLE public.filtered; --";

class TableFilters : public CatalogDatabase {
 protected:
  // The values are chosen for their edge cases: 10 and 10.0 are equal as numeric but not as text,
  // n is NULL in row 3, s is NULL in row 4, and row 5 contains both LIKE wildcards.
  static void SetUpTestSuite() {
    open_fixture(R"(
      CREATE TABLE public.filtered (id int PRIMARY KEY, n numeric, s text, "we""ird col" int);
      INSERT INTO public.filtered VALUES
        (1, 1.5, 'apple', 1),
        (2, 10, 'Banana', 2),
        (3, NULL, '''; DROP TABLE public.filtered; --', 3),
        (4, -3, NULL, NULL),
        (5, 10.0, '50%_off', 5);
    )");
  }

  // Sorting by id lets the tests compare plain lists of ids, and a limit of 100 is well above the
  // five rows, so paging cuts nothing off.
  static json request(json filters) {
    return {{"schemaName", "public"}, {"tableName", "filtered"}, {"limit", 100}, {"offset", 0},
            {"orderBy", "id"}, {"filters", std::move(filters)}};
  }

  static Ids ids(json filters) {
    const auto reply = core().ok("db_get_table_data", with_server({{"request", request(filters)}}));
    Ids found;
    for (const auto& row : rows_by_name(reply)) found.push_back(row["id"].get<int>());
    return found;
  }

  static std::string refusal(json filters) {
    return core().rejected("db_get_table_data", with_server({{"request", request(std::move(filters))}}));
  }
};

// The value is a string for numeric columns as well, as in "10" for n; reading it as the column's
// type happens behind the command.
json one(const std::string& column, const std::string& op, const std::string& value) {
  return {{"column", column}, {"op", op}, {"value", value}};
}

// Operations on several values use the member "values" instead of "value".
json listed(const std::string& column, const std::string& op, std::vector<std::string> values) {
  return {{"column", column}, {"op", op}, {"values", values}};
}

// The whole condition travels as the value, and the column name is left empty.
json where(const std::string& condition) { return {{"column", ""}, {"op", "where"}, {"value", condition}}; }

TEST_F(TableFilters, EachOperationFindsItsRows) {
  struct Case {
    const char* label;
    json filters;
    Ids ids;
  };
  // Rows with NULL drop out of comparisons, so "notEquals 10" gives 1 and 4 but not 3. The escaped
  // pattern reaches the server as 50\%\_% and matches a literal percent sign and underscore. In
  // the combined case n > 0 keeps 1, 2 and 5, the condition drops 1, and the id list leaves 2; its
  // trailing "-- mine" must not comment out the filter that follows.
  const Case cases[] = {
      {"= takes the column's type", json::array({one("n", "equals", "10")}), {2, 5}},
      {"<> leaves NULL out", json::array({one("n", "notEquals", "10")}), {1, 4}},
      {"<", json::array({one("n", "less", "1.5")}), {4}},
      {"<=", json::array({one("n", "lessOrEqual", "1.5")}), {1, 4}},
      {">", json::array({one("n", "greater", "1.5")}), {2, 5}},
      {">=", json::array({one("n", "greaterOrEqual", "-3")}), {1, 2, 4, 5}},
      {"between includes both ends", json::array({listed("n", "between", {"-3", "1.5"})}), {1, 4}},
      {"in", json::array({listed("n", "in", {"10", "-3", "999"})}), {2, 4, 5}},
      {"in with a hostile value", json::array({listed("s", "in", {kHostile, "apple"})}), {1, 3}},
      {"like is case-sensitive", json::array({one("s", "like", "b%")}), {}},
      {"ilike", json::array({one("s", "ilike", "b%")}), {2}},
      {"like keeps escapes as typed", json::array({one("s", "like", "50\\%\\_%")}), {5}},
      {"a hostile value is only compared", json::array({one("s", "equals", kHostile)}), {3}},
      {"contains finds the hostile row by its text", json::array({one("s", "contains", "drop table")}), {3}},
      {"a quoted column name", json::array({one("we\"ird col", "greater", "2")}), {3, 5}},
      {"is null", json::array({{{"column", "n"}, {"op", "isNull"}}}), {3}},
      {"is not null", json::array({{{"column", "s"}, {"op", "isNotNull"}}}), {1, 2, 3, 5}},
      {"a WHERE condition", json::array({where("n > 1 AND s ILIKE 'b%'")}), {2}},
      {"a WHERE condition with the filters",
       json::array({one("n", "greater", "0"), where("s <> 'apple' -- mine"), listed("id", "in", {"1", "2"})}),
       {2}},
      {"a WHERE condition with strings that hold ) and ;",
       json::array({where("s = $$'; DROP TABLE public.filtered; --$$ OR s = ')'")}), {3}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.filters), c.ids) << c.label;
  // The hostile values contain a DROP TABLE for this very table, so all five rows must still be
  // there.
  EXPECT_EQ(database().sql("SELECT count(*) FROM public.filtered").at(0), "5");
}

TEST_F(TableFilters, RefusedConditionsNeverReachTheServerAndBadOnesAreTheServers) {
  // The first condition would close a surrounding parenthesis and widen the filter to every row.
  // The $1 case comes with another filter because filter values are sent as parameters, and the
  // condition could otherwise refer to that filter's value.
  const std::pair<json, std::string> refused[] = {
      {json::array({where("true) OR (true")}), "The WHERE condition closes a parenthesis it did not open"},
      {json::array({where("true; DROP TABLE public.filtered")}),
       "The WHERE condition must be one condition, without \";\""},
      {json::array({one("n", "greater", "0"), where("n = $1")}), "The WHERE condition cannot use parameters ($1)"},
      {json::array({where("s = 'x")}), "The WHERE condition has an unclosed string"},
      {json::array({listed("n", "between", {"1"})}), "Filter on n needs two values"},
  };
  for (const auto& [filters, error] : refused) EXPECT_EQ(refusal(filters), error) << filters.dump();

  // What the server cannot read or run is its own error.
  const auto unreadable = refusal(json::array({where("n IN 1")}));
  // Matched by a fragment, since the rest of the message is the server's own wording.
  EXPECT_NE(unreadable.find("syntax error"), std::string::npos) << unreadable;
  EXPECT_NE(refusal(json::array({one("n", "less", "ten")})).find("invalid input syntax for type numeric"),
            std::string::npos);
  EXPECT_NE(refusal(json::array({where("no_such_column = 1")})).find("no_such_column"), std::string::npos);
  EXPECT_EQ(database().sql("SELECT count(*) FROM public.filtered").at(0), "5");
}

TEST_F(TableFilters, TheExactCountCountsUnderTheSameFilters) {
  // A count request has no limit, offset or sort. The list selects rows 2, 4 and 5, and id > 2
  // leaves 4 and 5, hence a count of 2.
  const json counted = {{"schemaName", "public"}, {"tableName", "filtered"},
                        {"filters", json::array({listed("n", "in", {"10", "-3"}), where("id > 2")})}};
  const auto reply = core().ok("db_count_table_rows", with_server({{"request", counted}}));
  EXPECT_EQ(reply["status"], "completed");
  EXPECT_EQ(reply["count"], 2);
}

}  // namespace
}  // namespace vantora::test
