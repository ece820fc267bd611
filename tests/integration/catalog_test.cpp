/*
 * Checks the commands that list schemas, tables, columns, indexes and functions against a prepared
 * PostgreSQL database. A test sends a command with its arguments through core() and compares the
 * JSON reply, or the text of a refusal, with values written out in the test; where the server's
 * own count is needed, database() asks for it directly. The tests share that database, so the one
 * that adds a schema also drops it. Recurring themes are the order of the results, names that
 * match nothing or hold a zero byte, and the cap of 500 entries on listings not narrowed to a
 * schema.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using namespace std::string_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using Names = std::vector<std::string>;

class Catalog : public CatalogDatabase {};

TEST_F(Catalog, SchemasListUserSchemasFirstAndHideToast) {
  const auto schemas = core().ok("db_list_schemas", with_server({}))["schemas"];
  // The loop below indexes expected by the size of the reply, so a sixth schema has to stop the
  // test here.
  ASSERT_EQ(schemas.size(), 5u) << schemas.dump();
  struct Expected {
    std::string name;
    bool is_system;
  };
  // Within the user schemas and within the system schemas the order is by name; the flag decides
  // which group comes first.
  const Expected expected[] = {{"app", false},
                               {"public", false},
                               {"information_schema", true},
                               {"pg_catalog", true},
                               {"pg_temp_", true}};  // pg_temp_<n>: the number varies
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    const auto name = schemas[i]["name"].get<std::string>();
    // Compares only the beginning of the name, so that the last entry matches pg_temp_3 as well as
    // pg_temp_12.
    EXPECT_EQ(name.rfind(expected[i].name, 0), 0u) << i << ": " << name;
    EXPECT_EQ(schemas[i]["isSystem"], expected[i].is_system) << name;
  }
  // Only ordinary tables count: app also holds a view and a partitioned table.
  EXPECT_EQ(schemas[0]["tableCount"], 1);
  // The six tables of public that the next test lists by name.
  EXPECT_EQ(schemas[1]["tableCount"], 6);
  EXPECT_EQ(schemas[4]["tableCount"], 0);
}

TEST_F(Catalog, TablesOfASchema) {
  struct Case {
    std::string schema;
    Names tables;
  };
  // The s suffix makes a std::string that keeps what follows a zero byte: "app\0"s has 4
  // characters and "app\0junk"s has 8. A schema that matches nothing gives an empty list, not an
  // error.
  const Case cases[] = {
      {"app", {"items"}},  // not the view, not the partitioned table
      {"public", {"dropped", "items", "numbers", "pairs", "people", "we\"ird"}},
      {"nowhere", {}},
      {"APP", {}},  // names are exact, not folded
      {"app\0"s, {}},
      {"app\0junk"s, {}},  // a zero byte must not cut the name down to "app"
  };
  for (const auto& c : cases) {
    const auto tables =
        core().ok("db_list_tables", with_server({{"schemaName", c.schema}}))["tables"];
    // Compares the order as well: tables come sorted by name.
    EXPECT_EQ(names_of(tables, "tableName"), c.tables) << c.schema;
    for (const auto& table : tables) {
      EXPECT_EQ(table["schemaName"], c.schema);
      EXPECT_EQ(table["hasOid"], false);
    }
  }
}

TEST_F(Catalog, TableRecordsCarryKeyOrderSizesAndEstimates) {
  const auto tables =
      core().ok("db_list_tables", with_server({{"schemaName", "public"}}))["tables"];
  // Returns a copy of the record. A missing table is reported as a failure, and the null JSON
  // returned then makes the comparisons on it fail too.
  auto find = [&](const std::string& name) {
    for (const auto& table : tables) {
      if (table["tableName"] == name) return table;
    }
    ADD_FAILURE() << name << " missing";
    return ordered_json{};
  };
  EXPECT_EQ(find("pairs")["primaryKeyColumns"], json({"b", "a"}));  // key order, not column order
  // A table without a primary key has an empty array here, not null.
  EXPECT_EQ(find("dropped")["primaryKeyColumns"], json::array());
  // Recent PostgreSQL servers keep -1 as the estimate for a table never analyzed; the reply must
  // show 0.
  EXPECT_EQ(find("items")["estimatedRowCount"], 0);  // no statistics yet
  EXPECT_GT(find("numbers")["sizeBytes"].get<std::int64_t>(), 0);
}

TEST_F(Catalog, ColumnsOfTablesAndViews) {
  // One expected column. With no default_value, the reply must leave the key out altogether
  // instead of sending null.
  struct Column {
    std::string name;
    std::string data_type;
    bool nullable;
    std::optional<std::string> default_value;
    bool primary;
    int position;
  };
  struct Case {
    std::string schema;
    std::string table;
    std::vector<Column> columns;
    Names primary_key;
  };
  // Positions start at 1 and are not renumbered: after the second column of dropped was removed, c
  // is still 3. The columns of a view are nullable and belong to no key, whatever holds for the
  // table beneath.
  const Case cases[] = {
      {"public",
       "pairs",
       {{"a", "integer", false, std::nullopt, true, 1},
        {"b", "integer", false, std::nullopt, true, 2},
        {"label", "character varying(20)", false, "'x'::character varying", false, 3}},
       {"a", "b"}},  // column order, unlike the table listing
      {"public",
       "we\"ird",
       {{"id", "integer", false, std::nullopt, true, 1},
        {"col\"umn", "text", true, std::nullopt, false, 2}},
       {"id"}},
      {"public",
       "dropped",
       {{"a", "integer", true, std::nullopt, false, 1},
        {"c", "integer", true, std::nullopt, false, 3}},
       {}},
      {"app",
       "item_names",
       {{"id", "integer", true, std::nullopt, false, 1},
        {"name", "text", true, std::nullopt, false, 2}},
       {}},
  };
  for (const auto& c : cases) {
    const auto reply = core().ok("db_get_table_columns",
                                 with_server({{"schemaName", c.schema}, {"tableName", c.table}}));
    // Has to stop the test on a mismatch, since the loop reads the reply by the index of the
    // expected columns.
    ASSERT_EQ(reply["columns"].size(), c.columns.size()) << c.table << ": " << reply.dump();
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      const auto& got = reply["columns"][i];
      const auto& want = c.columns[i];
      EXPECT_EQ(got["name"], want.name) << c.table;
      EXPECT_EQ(got["dataType"], want.data_type) << c.table << "." << want.name;
      EXPECT_EQ(got["isNullable"], want.nullable) << c.table << "." << want.name;
      EXPECT_EQ(got.contains("defaultValue"), want.default_value.has_value())
          << c.table << "." << want.name;
      // Read only when a default is expected: got is const, and looking up a missing key in a
      // const JSON object is undefined.
      if (want.default_value) {
        EXPECT_EQ(got["defaultValue"], *want.default_value);
      }
      EXPECT_EQ(got["isPrimaryKey"], want.primary) << c.table << "." << want.name;
      EXPECT_EQ(got["ordinalPosition"], want.position) << c.table << "." << want.name;
    }
    EXPECT_EQ(reply["primaryKeyColumns"], json(c.primary_key)) << c.table;
  }
}

TEST_F(Catalog, ColumnsRefuseBadNamesBeforeAskingTheServer) {
  struct Case {
    std::string schema;
    std::string table;
    std::string error;
  };
  // The first four are refused on the name alone. In the first one both names are bad and the
  // error is the schema's, so the schema is checked first; 64 characters is the shortest length
  // that is too long. The last two are well-formed names that reach the server, which answers that
  // there is no such relation. The quote and the DROP stay part of the table name.
  const Case cases[] = {
      {"", std::string(64, 't'), "Identifier cannot be empty"},
      {"public", "", "Identifier cannot be empty"},
      {"public", "pa\0irs"s, "Identifier contains null byte"},
      {std::string(64, 's'), "pairs", "Identifier exceeds maximum length of 63 characters"},
      {"public", "nope", R"(Query failed: db error: ERROR: relation "public.nope" does not exist)"},
      {"public", "pairs\"; DROP TABLE public.items; --",
       R"(Query failed: db error: ERROR: relation "public.pairs"; DROP TABLE public.items; --" does not exist)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core().rejected("db_get_table_columns",
                              with_server({{"schemaName", c.schema}, {"tableName", c.table}})),
              c.error)
        << c.table;
  }
  // The query works only if the table still exists; its single row is the count, 0, as text.
  EXPECT_EQ(database().sql("SELECT count(*) FROM public.items"), Names{"0"});  // still there
}

TEST_F(Catalog, IndexesNarrowedBySchemaAndTable) {
  struct Case {
    // Held as JSON, not as a string, so that a case can pass null.
    json schema;  // null: not narrowed
    json table;
    Names qualified;  // schema.table.index
  };
  // Results are ordered by schema, table and index name. Narrowing by table alone finds items in
  // both app and public, and a schema name with a trailing zero byte matches nothing instead of
  // being read as public.
  const Case cases[] = {
      {"public",
       "people",
       {"public.people.people_email_key", "public.people.people_lower_name",
        "public.people.people_mixed", "public.people.people_name_hash",
        "public.people.people_pkey"}},
      {nullptr, "items", {"app.items.items_pkey", "public.items.items_pkey"}},
      {"app", nullptr, {"app.items.items_pkey"}},
      {"nowhere", nullptr, {}},
      {"public", "nope", {}},
      {"public\0"s, nullptr, {}},
  };
  for (const auto& c : cases) {
    const auto indexes =
        core().ok("db_list_indexes",
                  with_server({{"schemaName", c.schema}, {"tableName", c.table}}))["indexes"];
    // Joining the three names lets one comparison check the schema, the table, the index and the
    // order of the list.
    Names qualified;
    for (const auto& index : indexes) {
      qualified.push_back(index["schemaName"].get<std::string>() + "." +
                          index["tableName"].get<std::string>() + "." +
                          index["indexName"].get<std::string>());
    }
    EXPECT_EQ(qualified, c.qualified) << c.schema << " " << c.table;
  }
}

TEST_F(Catalog, IndexRecords) {
  const auto indexes =
      core().ok("db_list_indexes",
                with_server({{"schemaName", "public"}, {"tableName", "people"}}))["indexes"];
  struct Expected {
    Names columns;
    bool unique;
    bool primary;
    std::string type;
  };
  // In the order of the index names, which is how the reply lists them. Only plain columns appear
  // under columns, so an index made of expressions alone has an empty list.
  const Expected expected[] = {
      {{"email"}, true, false, "btree"},   // people_email_key
      {{}, false, false, "btree"},         // people_lower_name: expressions only
      {{"email"}, false, false, "btree"},  // people_mixed: the expression is left out
      {{"name"}, false, false, "hash"},    // people_name_hash
      {{"id"}, true, true, "btree"},       // people_pkey
  };
  ASSERT_EQ(indexes.size(), std::size(expected));
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    EXPECT_EQ(indexes[i]["columns"], json(expected[i].columns)) << indexes[i]["indexName"];
    EXPECT_EQ(indexes[i]["isUnique"], expected[i].unique) << indexes[i]["indexName"];
    EXPECT_EQ(indexes[i]["isPrimary"], expected[i].primary) << indexes[i]["indexName"];
    EXPECT_EQ(indexes[i]["indexType"], expected[i].type) << indexes[i]["indexName"];
    // Even an index without entries occupies its metapage, so the size is above 0.
    EXPECT_GT(indexes[i]["sizeBytes"].get<std::int64_t>(), 0) << indexes[i]["indexName"];
  }
  const auto pairs =
      core().ok("db_list_indexes",
                with_server({{"schemaName", "public"}, {"tableName", "pairs"}}))["indexes"];
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0]["columns"], json({"b", "a"}));  // index key order
}

TEST_F(Catalog, AllIndexesSkipSystemSchemasAndAbsentEqualsNull) {
  // An argument left out and an argument sent as null must both mean "not narrowed".
  const auto absent = core().ok("db_list_indexes", with_server({}));
  const auto nulls =
      core().ok("db_list_indexes", with_server({{"schemaName", nullptr}, {"tableName", nullptr}}));
  EXPECT_EQ(absent, nulls);
  EXPECT_LE(absent["indexes"].size(), 500u);
  Names ours;  // the listing also holds pg_toast's indexes, which the statement does not exclude
  for (const auto& index : absent["indexes"]) {
    EXPECT_NE(index["schemaName"], "pg_catalog");
    EXPECT_NE(index["schemaName"], "information_schema");
    if (index["schemaName"] != "pg_toast") ours.push_back(index["indexName"].get<std::string>());
  }
  // Sorted by schema, then table, then index: the first items_pkey is app's and the second is
  // public's.
  EXPECT_EQ(ours, (Names{"items_pkey", "items_pkey", "numbers_pkey", "pairs_pkey",
                         "people_email_key", "people_lower_name", "people_mixed",
                         "people_name_hash", "people_pkey", "we\"ird_pkey"}));
}

TEST_F(Catalog, IndexesOfOneSchemaAreListedPastTheUnnarrowedCap) {
  // 620 indexes are well past the cap of 500. The numbers are padded to four digits so that name
  // order is also numeric order; unpadded, i_10 would sort before i_2.
  database().sql(
      "CREATE SCHEMA many; CREATE TABLE many.t (c int);"
      "DO $$ BEGIN FOR i IN 1..620 LOOP"
      "  EXECUTE format('CREATE INDEX %I ON many.t (c)', 'i_' || lpad(i::text, 4, '0'));"
      " END LOOP; END $$");
  const auto schema =
      core().ok("db_list_indexes", with_server({{"schemaName", "many"}}))["indexes"];
  const auto table = core().ok(
      "db_list_indexes", with_server({{"schemaName", "many"}, {"tableName", "t"}}))["indexes"];
  const auto everywhere = core().ok("db_list_indexes", with_server({}))["indexes"];
  // Dropped before the assertions, because a failing ASSERT leaves the test at once and the extra
  // schema would then upset the counts in other tests.
  database().sql("DROP SCHEMA many CASCADE");
  ASSERT_EQ(schema.size(), 620u);
  EXPECT_EQ(schema.front()["indexName"], "i_0001");
  EXPECT_EQ(schema.back()["indexName"], "i_0620");
  // Adding the table name changes nothing here, as t is the only table in the schema; neither form
  // of narrowing is capped.
  EXPECT_EQ(table, schema);
  // The same indexes without narrowing: the listing stops at exactly 500.
  EXPECT_EQ(everywhere.size(), 500u);
}

TEST_F(Catalog, FunctionsOfOneSchemaWithOverloadsAndProcedures) {
  const auto functions =
      core().ok("db_list_functions", with_server({{"schemaName", "public"}}))["functions"];
  // Each function becomes one line of text. The brackets make an empty return type visible, which
  // is what the procedure reset_things has.
  Names rows;
  for (const auto& f : functions) {
    EXPECT_FALSE(f.contains("source"));
    rows.push_back(f["functionName"].get<std::string>() + "(" + f["arguments"].get<std::string>() +
                   ") -> [" + f["returnType"].get<std::string>() + "] " +
                   f["language"].get<std::string>());
  }
  // Both overloads come first (ordered by name only, so their mutual order is the server's).
  ASSERT_EQ(rows.size(), 3u);
  // Sorts only the two overloads. The third row stays where the server put it, so the comparison
  // still proves that add comes before reset_things. The size assertion above keeps begin() + 2
  // within range.
  std::sort(rows.begin(), rows.begin() + 2);
  EXPECT_EQ(rows, (Names{"add(a integer, b integer) -> [integer] sql",
                         "add(a text, b text) -> [text] sql", "reset_things() -> [] sql"}));

  const auto app =
      core().ok("db_list_functions", with_server({{"schemaName", "app"}}))["functions"];
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0]["arguments"], "");
  EXPECT_EQ(app[0]["returnType"], "SETOF integer");

  EXPECT_EQ(core().ok("db_list_functions", with_server({{"schemaName", "nowhere"}}))["functions"],
            json::array());
  // The zero byte stays part of the name, so this does not fall back to the functions of public.
  EXPECT_EQ(core().ok("db_list_functions", with_server({{"schemaName", "public\0"s}}))["functions"],
            json::array());
}

TEST_F(Catalog, AllFunctionsLeaveOutSystemSchemas) {
  const auto absent = core().ok("db_list_functions", with_server({}));
  EXPECT_EQ(absent, core().ok("db_list_functions", with_server({{"schemaName", nullptr}})));
  // One function from app, then three from public, in schema order.
  EXPECT_EQ(names_of(absent["functions"], "schemaName"),
            (Names{"app", "public", "public", "public"}));

  // Asked for by name, pg_catalog is listed whole, past the 500 of the unnarrowed listing.
  const auto system =
      core().ok("db_list_functions", with_server({{"schemaName", "pg_catalog"}}))["functions"];
  // The expected number comes from the server itself, since it differs between PostgreSQL
  // versions. The reply is text, hence the conversion.
  const auto count = std::stoul(database().sql(
      "SELECT count(*) FROM pg_proc WHERE pronamespace = 'pg_catalog'::regnamespace").at(0));
  // Without more than 500 functions, the next check could not tell a full listing from a capped
  // one.
  ASSERT_GT(count, 500u);
  EXPECT_EQ(system.size(), count);
  for (const auto& f : system) EXPECT_EQ(f["schemaName"], "pg_catalog");
}

TEST_F(Catalog, UnknownServerIsRefusedForEveryCatalogCommand) {
  const char* commands[] = {"db_list_schemas", "db_list_tables", "db_get_table_columns",
                            "db_list_indexes", "db_list_functions"};
  // One set of arguments serves all five commands, including those that need no schema or table.
  // Both names exist in the fixture, so the unknown server is the only reason to refuse.
  const json args = {
      {"serverId", "never-connected"}, {"schemaName", "public"}, {"tableName", "items"}};
  for (const auto* command : commands) {
    EXPECT_EQ(core().rejected(command, args), "No connection found for server 'never-connected'")
        << command;
  }
}

}  // namespace
}  // namespace vantora::test
