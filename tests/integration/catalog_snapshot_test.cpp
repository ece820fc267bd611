// The completion snapshot of the whole database, and its fingerprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using nlohmann::ordered_json;
using Names = std::vector<std::string>;

class CompletionSnapshot : public CatalogDatabase {
 protected:
  static void SetUpTestSuite() {
    open_fixture("CREATE MATERIALIZED VIEW app.item_counts AS SELECT pg_catalog.count(*) AS n FROM app.items;");
  }

  static ordered_json snapshot() { return core().ok("db_catalog_snapshot", with_server({})); }

  static const ordered_json* relation(const ordered_json& snapshot, const std::string& schema,
                                      const std::string& name) {
    for (const auto& r : snapshot["relations"]) {
      if (r["schemaName"] == schema && r["name"] == name) return &r;
    }
    return nullptr;
  }
};

TEST_F(CompletionSnapshot, ListsEveryReadableRelationWithItsColumnsInOrder) {
  const auto all = snapshot();
  for (const char* schema : {"app", "public", "pg_catalog", "information_schema"}) {
    EXPECT_NE(std::find(all["schemas"].begin(), all["schemas"].end(), schema), all["schemas"].end()) << schema;
  }
  for (const auto& schema : all["schemas"]) {
    EXPECT_NE(schema.get<std::string>().rfind("pg_toast", 0), 0u) << schema;
  }

  struct Case {
    std::string schema, name, kind;
    Names columns;
  };
  const Case cases[] = {
      {"app", "items", "table", {"id", "name"}},
      {"app", "item_names", "view", {"id", "name"}},
      {"app", "item_counts", "materializedView", {"n"}},
      {"app", "events", "partitionedTable", {"at", "v"}},
      {"public", "pairs", "table", {"a", "b", "label"}},
      {"public", "dropped", "table", {"a", "c"}},  // a dropped column is gone
      {"public", "we\"ird", "table", {"id", "col\"umn"}},
      {"pg_catalog", "pg_class", "table", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema + "." + c.name);
    const auto* found = relation(all, c.schema, c.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["kind"], c.kind);
    if (!c.columns.empty()) {
      EXPECT_EQ(names_of((*found)["columns"], "name"), c.columns);
    }
  }

  const auto& pairs = (*relation(all, "public", "pairs"))["columns"];
  EXPECT_EQ(pairs[0]["isPrimaryKey"], true);
  EXPECT_EQ(pairs[2]["isPrimaryKey"], false);
  EXPECT_EQ(pairs[2]["dataType"], "character varying(20)");
  EXPECT_EQ(pairs[2]["isNullable"], false);
  EXPECT_EQ(pairs[0]["isNullable"], false);
  EXPECT_EQ((*relation(all, "public", "dropped"))["columns"][0]["isNullable"], true);

  // No index, sequence or toast table; no function of the system schemas.
  EXPECT_EQ(relation(all, "public", "people_pkey"), nullptr);
  for (const auto& fn : all["functions"]) {
    EXPECT_NE(fn["schemaName"], "pg_catalog");
    EXPECT_NE(fn["schemaName"], "information_schema");
  }
  EXPECT_EQ(names_of(all["functions"], "functionName"), (Names{"no_args", "add", "add", "reset_things"}));
}

TEST_F(CompletionSnapshot, FingerprintChangesWithEveryChangeOfRelationsColumnsAndFunctions) {
  const char* changes[] = {
      "CREATE TABLE public.fresh (x int)",
      "ALTER TABLE public.fresh ADD COLUMN y text",
      "ALTER TABLE public.fresh RENAME COLUMN y TO z",
      "ALTER TABLE public.fresh DROP COLUMN z",
      "ALTER TABLE public.fresh RENAME TO fresher",
      "CREATE FUNCTION public.one() RETURNS int LANGUAGE sql AS 'SELECT 1'",
      "DROP FUNCTION public.one()",
      "DROP TABLE public.fresher",
  };
  auto before = snapshot()["fingerprint"].get<std::string>();
  EXPECT_EQ(snapshot()["fingerprint"], before) << "unchanged catalog, same fingerprint";
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    database().sql(change);
    const auto after = snapshot();
    EXPECT_NE(after["fingerprint"], before);
    before = after["fingerprint"].get<std::string>();
  }
  EXPECT_EQ(relation(snapshot(), "public", "fresher"), nullptr);
}

}  // namespace
}  // namespace vantora::test
