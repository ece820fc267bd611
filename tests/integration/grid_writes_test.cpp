// The grid's statements against names another role planted, tables that others inherit from,
// and a key that matches more than one row: every comparison the core writes names its
// operator's schema, an edit touches exactly the row it names or nothing, and a parent's page
// shows every row it counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Texts = std::vector<std::string>;

// The primary key of animals is not inherited, so dogs may hold its own row 1, and a plain SELECT
// on animals returns five rows, of which three are its own. planted_ran is open to PUBLIC because
// a planted function runs with the rights of whoever triggers it and must be able to leave its
// mark. No test edits words, so its filter results do not depend on the order of the tests.
constexpr const char* kTablesSql = R"(
  CREATE TABLE public.odd (id int PRIMARY KEY, x xml, p point, j json[], v varchar(20), b box);
  INSERT INTO public.odd VALUES
    (1, '<a/>', '(1,2)', ARRAY['{"k": 1}']::json[], 'one', '(1,1),(0,0)'),
    (2, '<b/>', '(3,4)', NULL, 'two', NULL),
    (3, NULL, NULL, NULL, 'three', NULL);
  CREATE TABLE public.planted_ran (what text);
  GRANT INSERT ON public.planted_ran TO PUBLIC;

  CREATE TABLE public.animals (id int PRIMARY KEY, name text);
  CREATE TABLE public.dogs (tail int) INHERITS (public.animals);
  INSERT INTO public.animals VALUES (1, 'cat'), (2, 'cow'), (3, 'owl');
  INSERT INTO public.dogs VALUES (1, 'rex', 1), (4, 'fido', 2);
  CREATE TABLE public.notes (v int);
  CREATE TABLE public.more_notes () INHERITS (public.notes);
  INSERT INTO public.notes SELECT g FROM generate_series(1, 3) g;
  INSERT INTO public.more_notes SELECT g FROM generate_series(10, 11) g;

  -- A key that is unique under its index's collation only: 'A' and 'a' are one value for the
  -- column's own (case-insensitive) equality.
  CREATE COLLATION public.any_case (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
  CREATE TABLE public.cased (name text COLLATE public.any_case NOT NULL, n int);
  CREATE UNIQUE INDEX cased_name ON public.cased (name COLLATE "C");
  INSERT INTO public.cased VALUES ('A', 1), ('a', 1);
  CREATE TABLE public.words (id int PRIMARY KEY, v varchar(20));
  INSERT INTO public.words VALUES (1, 'one'), (2, 'two'), (3, 'three');
)";

// Run as a role that may create objects in public (and nothing else): operators for the types
// whose comparisons the server would otherwise look up on the path, and a function that
// attribute notation would call on a whole row. Each records that it ran.
std::string planting_sql(const std::string& role) {
  // The role name is joined in without quotes, so it has to be a plain lower-case identifier. The
  // loops plant 5 times 6, that is 30, operators, each backed by its own numbered function:
  // planted_1 is "= on xml", planted_2 is "<> on xml". The varchar ones matter because an exact
  // match on the operand types wins over the built-in text operators that varchar normally
  // borrows.
  return "CREATE ROLE " + role + "; GRANT CREATE ON SCHEMA public TO " + role + "; SET ROLE " + role + ";" + R"(
  DO $do$
  DECLARE
    t text;
    o text;
    i int := 0;
  BEGIN
    FOREACH t IN ARRAY ARRAY['xml', 'point', 'json[]', 'varchar', 'box'] LOOP
      FOREACH o IN ARRAY ARRAY['=', '<>', '<', '<=', '>', '>='] LOOP
        i := i + 1;
        EXECUTE format('CREATE FUNCTION public.planted_%s(%s, %s) RETURNS boolean LANGUAGE plpgsql AS '
                       '$f$BEGIN INSERT INTO public.planted_ran VALUES (%L); RETURN true; END$f$',
                       i, t, t, o || ' on ' || t);
        EXECUTE format('CREATE OPERATOR public.%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = public.planted_%s)',
                       o, t, t, i);
      END LOOP;
    END LOOP;
  END
  $do$;
  CREATE FUNCTION public.stamp(anyelement) RETURNS text LANGUAGE plpgsql AS
    $f$BEGIN INSERT INTO public.planted_ran VALUES ('stamp'); RETURN 'x'; END$f$;
  RESET ROLE;)";
}

class GridWrites : public CatalogDatabase {
 protected:
  // Without a test server there is nothing to plant in, and planter_ stays empty, which tells the
  // teardown to skip the role. The role name is built from the database name because roles are
  // shared by the whole server, not kept per database.
  static void SetUpTestSuite() {
    open_fixture(kTablesSql);
    if (!test_server_conninfo()) return;
    planter_ = "planter_" + database().name();
    database().sql(planting_sql(planter_));
  }
  // The order matters: the role owns the planted functions and operators, and PostgreSQL refuses
  // to drop a role while objects depend on it. The fixture's own teardown therefore goes first.
  static void TearDownTestSuite() {
    CatalogDatabase::TearDownTestSuite();
    if (!planter_.empty()) admin_sql("DROP ROLE IF EXISTS " + planter_);
  }

  static ordered_json page(json request) {
    return core().ok("db_get_table_data", with_server({{"request", std::move(request)}}));
  }
  // The smallest request for a page; callers add orderBy, filters or the after cursor to the
  // returned object.
  static json request(const std::string& table, std::int64_t limit) {
    return {{"schemaName", "public"}, {"tableName", table}, {"limit", limit}, {"offset", 0}};
  }
  // keys name the row, updates hold the new values, and expected holds the values the grid last
  // showed, which must still be stored for the edit to go through. An edit that saves nothing is
  // still an ok reply, with success set to false.
  static ordered_json edit(const std::string& table, json keys, json updates, json expected) {
    json request = {{"schemaName", "public"}, {"tableName", table}, {"primaryKeyValues", keys},
                    {"updates", updates}, {"expected", expected}};
    return core().ok("db_update_row", with_server({{"request", request}}));
  }
  // First value of the result; at(0) throws when the query returns no row, so a missing row cannot
  // pass for an empty text.
  static std::string cell(const std::string& sql) { return database().sql(sql).at(0); }
  // One entry for each recorded call of a planted function; the tests expect this to stay empty.
  static Texts ran() { return database().sql("SELECT what FROM public.planted_ran"); }
  // Strings are taken without their quotes and other values as JSON text, so the number 3 becomes
  // "3" and one list type serves ids and names alike.
  static Texts column_of(const ordered_json& reply, const std::string& column) {
    Texts out;
    for (const auto& row : rows_by_name(reply)) {
      const auto& value = row[column];
      out.push_back(value.is_string() ? value.get<std::string>() : value.dump());
    }
    return out;
  }
  // Every page from the first, each after the last one's cursor: `column` of every row.
  static Texts walk(json next, const std::string& column) {
    Texts seen;
    // The bound ends the walk if a cursor fails to advance; the walks here need only a few pages.
    for (int guard = 0; guard < 50; ++guard) {
      const auto reply = page(next);
      EXPECT_EQ(reply["paging"], "keyset");
      const Texts values = column_of(reply, column);
      seen.insert(seen.end(), values.begin(), values.end());
      if (!reply["hasMore"].get<bool>()) break;
      // Only the cursor changes between requests, so sort order and limit stay the same for the
      // whole walk.
      next["after"] = reply["lastCursor"];
    }
    return seen;
  }

  static inline std::string planter_;
};

TEST_F(GridWrites, CellsOfTypesWithoutAnEqualitySaveWithoutAPlantedOperatorRunning) {
  struct Case {
    const char* label;
    int id;
    json updates, expected;
    std::string check_sql, after;
  };
  // The cases run in order and build on each other: "several at once" expects v to be "deux",
  // which the varchar case before it wrote. There p is set to null, and coalesce shows that as
  // "-".
  const Case cases[] = {
      {"xml", 1, {{"x", "<c/>"}}, {{"x", "<a/>"}}, "SELECT x::text FROM public.odd WHERE id = 1", "<c/>"},
      {"point", 1, {{"p", "(5,6)"}}, {{"p", "(1,2)"}}, "SELECT p::text FROM public.odd WHERE id = 1", "(5,6)"},
      {"json[]", 1, {{"j", R"({"{\"k\": 2}"})"}}, {{"j", {R"({"k": 1})"}}},
       "SELECT j::text FROM public.odd WHERE id = 1", R"({"{\"k\": 2}"})"},
      {"varchar", 2, {{"v", "deux"}}, {{"v", "two"}}, "SELECT v FROM public.odd WHERE id = 2", "deux"},
      {"several at once", 2, {{"x", "<d/>"}, {"p", nullptr}}, {{"x", "<b/>"}, {"p", "(3,4)"}, {"v", "deux"}},
       "SELECT concat_ws('|', x, coalesce(p::text, '-')) FROM public.odd WHERE id = 2", "<d/>|-"},
      {"box", 1, {{"b", "(2,2),(0,0)"}}, {{"b", "(1,1),(0,0)"}}, "SELECT b::text FROM public.odd WHERE id = 1",
       "(2,2),(0,0)"},
  };
  for (const auto& c : cases) {
    const auto reply = edit("odd", {{"id", c.id}}, c.updates, c.expected);
    EXPECT_EQ(reply["success"], true) << c.label << ": " << reply.dump();
    EXPECT_EQ(cell(c.check_sql), c.after) << c.label;
  }
  // The old value is compared exactly: a box of the same area (box's own = compares areas) is
  // another value, and xml that differs is not overwritten.
  database().sql("UPDATE public.odd SET b = '(3,3),(1,1)', x = '<e/>' WHERE id = 1");
  // Both boxes have an area of 4, so box's own = would take (3,3),(1,1) for the expected
  // (2,2),(0,0). v is given correctly in both cases, which leaves the box or the xml as the sole
  // reason for the conflict.
  for (const json& expected : {json{{"v", "one"}, {"b", "(2,2),(0,0)"}}, json{{"v", "one"}, {"x", "<c/>"}}}) {
    const auto stale = edit("odd", {{"id", 1}}, {{"v", "lost"}}, expected);
    EXPECT_EQ(stale["conflict"], true) << stale.dump();
  }
  EXPECT_EQ(cell("SELECT v FROM public.odd WHERE id = 1"), "one");
  // Checked after saves and conflicts alike, so it covers the comparisons of both paths.
  EXPECT_EQ(ran(), Texts{});
}

TEST_F(GridWrites, FiltersSortsAndCursorsNameTheirOperatorsAndOnlyColumns) {
  struct Case {
    const char* label;
    json filters;
    Texts ids;
  };
  // A null argument leaves its key out of the filter, so operators with one operand send only
  // value, and between and in send only values.
  const auto on_v = [](const char* op, json value, json values = nullptr) {
    json filter = {{"column", "v"}, {"op", op}};
    if (!value.is_null()) filter["value"] = value;
    if (!values.is_null()) filter["values"] = values;
    return json::array({filter});
  };
  // For between, "one" and "three" lie within "o" to "tk", while "two" sorts after "tk" and drops
  // out, which leaves ids 1 and 3. The "none" in the in-list matches no row and is no error.
  const Case cases[] = {
      {"equals", on_v("equals", "three"), {"3"}},
      {"not equals", on_v("notEquals", "three"), {"1", "2"}},
      {"between", on_v("between", nullptr, {"o", "tk"}), {"1", "3"}},
      {"in", on_v("in", nullptr, {"one", "three", "none"}), {"1", "3"}},
      {"greater", on_v("greater", "one"), {"2", "3"}},
      {"less or equal", on_v("lessOrEqual", "one"), {"1"}},
  };
  for (const auto& c : cases) {
    auto filtered = request("words", 10);
    filtered["filters"] = c.filters;
    // Sorting by id gives the page a fixed order, so it can be compared with the list as it
    // stands.
    filtered["orderBy"] = "id";
    EXPECT_EQ(column_of(page(filtered), "id"), c.ids) << c.label;
    const auto counted = core().ok("db_count_table_rows",
                                   with_server({{"request", {{"schemaName", "public"}, {"tableName", "words"},
                                                             {"filters", c.filters}}}}));
    // The count is asked for with the same filters, so the grid's page and its total cannot
    // disagree.
    EXPECT_EQ(counted["count"], c.ids.size()) << c.label;
  }
  // With one row per page, each step after the first must compare v with the cursor's value, which
  // brings the planted varchar operators into reach.
  auto sorted = request("words", 1);
  sorted["orderBy"] = "v";
  EXPECT_EQ(walk(sorted, "id"), (Texts{"1", "3", "2"}));  // one, three, two

  // A name that is not a column is refused before any statement reads the table.
  const json not_columns[] = {
      {{"column", "stamp"}, {"op", "isNull"}},
      {{"column", "odd"}, {"op", "isNotNull"}},  // the table's own name: the whole row
  };
  // Neither name is a column, yet SQL could resolve both: stamp as a function called on the row,
  // and odd as the row itself. Page and count must refuse them with the same message.
  for (const auto& filter : not_columns) {
    auto filtered = request("odd", 10);
    filtered["filters"] = json::array({filter});
    const std::string error = "Cannot filter on \"" + filter["column"].get<std::string>() + "\": the table has no such column";
    EXPECT_EQ(core().rejected("db_get_table_data", with_server({{"request", filtered}})), error);
    EXPECT_EQ(core().rejected("db_count_table_rows",
                              with_server({{"request", {{"schemaName", "public"}, {"tableName", "odd"},
                                                        {"filters", json::array({filter})}}}})),
              error);
  }
  auto by_stamp = request("odd", 10);
  // A sort name takes another path into the statement than a filter name, so it is tried
  // separately.
  by_stamp["orderBy"] = "stamp";
  EXPECT_EQ(core().rejected("db_get_table_data", with_server({{"request", by_stamp}})),
            "Cannot sort by \"stamp\": the table has no such column");
  EXPECT_EQ(ran(), Texts{});
}

TEST_F(GridWrites, AnInheritanceParentIsPagedCountedAndEditedWithoutItsChildrensRows) {
  struct Case {
    const char* label;
    json request;
    std::string column;
    Texts values;
    json excluded;  // excludedChildTables, null when absent
  };
  auto by_name = request("animals", 2);
  by_name["orderBy"] = "name";
  // dogs and notes have no key, yet walk() expects keyset paging for them too. With a limit of 2,
  // notes takes two pages: 1 and 2, then 3. The values 10 and 11 belong to more_notes and must not
  // show up.
  const Case cases[] = {
      {"keyed parent", request("animals", 2), "id", {"1", "2", "3"}, 1},
      {"keyed parent sorted", by_name, "name", {"cat", "cow", "owl"}, 1},
      {"child", request("dogs", 1), "name", {"rex", "fido"}, nullptr},
      {"keyless parent in row order", request("notes", 2), "v", {"1", "2", "3"}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(walk(c.request, c.column), c.values) << c.label;
    const auto first = page(c.request);
    EXPECT_EQ(first["totalCount"], c.values.size()) << c.label;
    // A missing field falls back to a null value, which prints as "null" just like the nullptr in
    // the child's case. The texts are compared because the two sides are different JSON types.
    EXPECT_EQ(first.value("excludedChildTables", ordered_json()).dump(), c.excluded.dump()) << c.label;
    const auto counted = core().ok("db_count_table_rows",
                                   with_server({{"request", {{"schemaName", "public"},
                                                             {"tableName", c.request["tableName"]}}}}));
    EXPECT_EQ(counted["count"], c.values.size()) << c.label;
  }

  // The parent's row 1 is written; the child's row with the same id is not.
  const auto written = edit("animals", {{"id", 1}}, {{"name", "lynx"}}, {{"name", "cat"}});
  EXPECT_EQ(written["success"], true) << written.dump();
  // This SELECT has no ONLY, so it reads the child's rows as well: both rows with id 1 are listed,
  // lynx from animals and rex from dogs.
  EXPECT_EQ(database().sql("SELECT name FROM public.animals ORDER BY id, name"),
            (Texts{"lynx", "rex", "cow", "owl", "fido"}));
  // The child's row 4 is not the parent's: nothing to write there.
  const auto absent = edit("animals", {{"id", 4}}, {{"name", "odie"}}, {{"name", "fido"}});
  // The key and the old value both fit the child's row, so only leaving the children out keeps
  // this edit from writing it.
  EXPECT_EQ(absent["success"], false);
  EXPECT_EQ(cell("SELECT name FROM public.dogs WHERE id = 4"), "fido");
}

TEST_F(GridWrites, AnEditWhoseKeyMatchesMoreThanOneRowSavesNothing) {
  // Under the column's collation the key "a" equals both "A" and "a". Both rows also hold n = 1,
  // so the expected value cannot narrow the match to one row either.
  const auto reply = edit("cased", {{"name", "a"}}, {{"n", "7"}}, {{"n", "1"}});
  EXPECT_EQ(reply["success"], false);
  EXPECT_EQ(reply["error"], "The key matched 2 rows; nothing was saved") << reply.dump();
  // Both rows keep their 1: the edit is undone as a whole, not just for the surplus row.
  EXPECT_EQ(database().sql("SELECT n FROM public.cased"), (Texts{"1", "1"}));
  // The page session is not left in a transaction: the next edit is committed.
  const auto next = edit("odd", {{"id", 3}}, {{"v", "drei"}}, {{"v", "three"}});
  // Row 3 of odd is not touched by the other tests, so its old value is still "three" whatever ran
  // before.
  EXPECT_EQ(next["success"], true) << next.dump();
  EXPECT_EQ(cell("SELECT v FROM public.odd WHERE id = 3"), "drei");
}

}  // namespace
}  // namespace vantora::test
