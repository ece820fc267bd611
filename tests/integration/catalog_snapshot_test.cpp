// The completion snapshot of the whole database, and its fingerprint.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using nlohmann::ordered_json;
using Names = std::vector<std::string>;

// Each test runs against the one database that SetUpTestSuite opens, so a test that creates
// something drops it again; the exact lists and the single cache file expected below depend on
// that.
class CompletionSnapshot : public CatalogDatabase {
 protected:
  static void SetUpTestSuite() {
    // Gives the app schema a materialized view, so that the materializedView kind has a relation
    // to be checked on.
    open_fixture("CREATE MATERIALIZED VIEW app.item_counts AS SELECT pg_catalog.count(*) AS n FROM app.items;");
  }

  // Paths of the cached snapshots, in whatever order the folder yields them. A folder not yet
  // created counts as empty, because directory_iterator would throw on it.
  static std::vector<std::filesystem::path> cache_files() {
    std::vector<std::filesystem::path> files;
    const auto folder = cache_home() / "vantora" / "catalog";
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    return files;
  }

  static ordered_json snapshot() { return core().ok("db_catalog_snapshot", with_server({})); }

  // Finds a relation by exact schema and name, or gives nullptr. The pointer points into the
  // snapshot passed in, so that snapshot must outlive it; on a temporary, only the comparison with
  // nullptr is sound.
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
    // rfind with position 0 can match only at the start, so a result of 0 would mean the name
    // begins with pg_toast.
    EXPECT_NE(schema.get<std::string>().rfind("pg_toast", 0), 0u) << schema;
  }

  struct Case {
    std::string schema, name, kind;
    Names columns;
  };
  // An empty column list means the columns are not compared: those of pg_class belong to the
  // server and vary with its version.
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
    // Must stop the test here, since the lines below dereference the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["kind"], c.kind);
    if (!c.columns.empty()) {
      EXPECT_EQ(names_of((*found)["columns"], "name"), c.columns);
    }
  }

  // Dereferenced without a check because the loop above has already asserted that pairs exists.
  // Index 0 is a, part of the key, and index 2 is label, which is NOT NULL without being in the
  // key.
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
  // Schema order comes before name order: no_args belongs to app, the other three to public. The
  // overloads of add stay two separate entries.
  EXPECT_EQ(names_of(all["functions"], "functionName"), (Names{"no_args", "add", "add", "reset_things"}));
}

TEST_F(CompletionSnapshot, FingerprintChangesWithEveryChangeOfRelationsColumnsFunctionsAndTypes) {
  // Each statement works on the state left by the ones before it, so the order matters: moods has
  // to go before the type its column uses can be dropped. The last statement removes the last
  // object, which leaves the database as it was found.
  const char* changes[] = {
      "CREATE TYPE public.mood AS ENUM ('calm')",
      "CREATE TABLE public.moods (m public.mood)",
      // Only pg_type changes, yet the column's type reads differently.
      "ALTER TYPE public.mood RENAME TO feeling",
      "CREATE DOMAIN public.positive AS int CHECK (VALUE > 0)",
      "DROP TABLE public.moods",
      "DROP TYPE public.feeling",
      "DROP DOMAIN public.positive",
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
    // Moves the baseline forward, so each change is compared with the state just before it and not
    // with the first one.
    before = after["fingerprint"].get<std::string>();
  }
  EXPECT_EQ(relation(snapshot(), "public", "fresher"), nullptr);
}

TEST_F(CompletionSnapshot, IsKeptInAPrivateFileAndServedFromItWhileTheCatalogIsUnchanged) {
  const auto first = snapshot();
  const auto files = cache_files();
  // One file however often the catalog has changed: the file keeps its name when the fingerprint
  // changes, and its content is replaced.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().size(), 64u + 5u) << files[0];  // sha-256 hex + ".json"
  struct stat file_stat{}, folder_stat{};
  ASSERT_EQ(::stat(files[0].c_str(), &file_stat), 0);
  ASSERT_EQ(::stat(files[0].parent_path().c_str(), &folder_stat), 0);
  // The mask drops the file type bits that st_mode also carries. Only the owner may read or write
  // the file, and only the owner may enter the folder.
  EXPECT_EQ(file_stat.st_mode & 0777, 0600u);
  EXPECT_EQ(folder_stat.st_mode & 0777, 0700u);
  EXPECT_EQ((std::filesystem::status(cache_home() / "vantora").permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);

  // A stored snapshot of the same fingerprint is answered as it is: the server is not read.
  const auto fingerprint = first["fingerprint"].get<std::string>();
  // Carries the current fingerprint but a schema name the database does not have, so getting it
  // back proves that the answer came from the file.
  const ordered_json marked = {{"fingerprint", fingerprint}, {"schemas", {"from-the-file"}}, {"relations", ordered_json::array()}, {"functions", ordered_json::array()}};
  // The stored form is the fingerprint, a newline, then the JSON. The unnamed stream is closed at
  // the end of this statement, so the content is on disk before the next request reads it.
  std::ofstream(files[0], std::ios::trunc) << fingerprint << '\n' << marked.dump();
  EXPECT_EQ(snapshot(), marked);

  // An asker that holds the snapshot of this fingerprint gets no lists at all; one that holds an
  // older one gets the whole snapshot.
  const auto known = [](const std::string& held) {
    return core().ok("db_catalog_snapshot", with_server({{"knownFingerprint", held}}));
  };
  EXPECT_EQ(known(fingerprint), (ordered_json{{"fingerprint", fingerprint}, {"schemas", ordered_json::array()},
                                              {"relations", ordered_json::array()}, {"functions", ordered_json::array()},
                                              {"unchanged", true}}));
  // A fingerprint that does not match brings the full lists, still taken from the file because the
  // catalog itself has not changed.
  EXPECT_EQ(known("0:0"), marked);

  // Once the catalog changed, the server is read again and the file rewritten.
  database().sql("CREATE TABLE public.cached_later (x int)");
  const auto fresh = snapshot();
  EXPECT_NE(fresh["fingerprint"], fingerprint);
  EXPECT_NE(relation(fresh, "public", "cached_later"), nullptr);
  std::ifstream in(files[0]);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored, fresh["fingerprint"].get<std::string>() + "\n" + fresh.dump());
  database().sql("DROP TABLE public.cached_later");
}

TEST_F(CompletionSnapshot, WritingASnapshotRemovesTheFilesUnusedForAMonth) {
  // Makes sure the suite's own cache file exists, whichever tests ran before.
  snapshot();
  ASSERT_EQ(cache_files().size(), 1u);
  const auto own = cache_files()[0];
  const auto folder = own.parent_path();
  const auto now = std::filesystem::file_time_type::clock::now();
  // Writes a small file, then backdates it. The time has to be set last, since writing would bring
  // it back to the present.
  const auto age = [&](const std::string& name, std::chrono::hours hours) {
    std::ofstream(folder / name) << "1:2\n{}";
    std::filesystem::last_write_time(folder / name, now - hours);
  };
  // The ages lie on both sides of a month: 31 days has to go, 29 days has to stay. The text file
  // is far older and stays, so the name counts as well as the age.
  age("unused.json", std::chrono::hours(24 * 31));
  age("crashed.json.partial", std::chrono::hours(24 * 31));
  age("recent.json", std::chrono::hours(24 * 29));
  age("not-ours.txt", std::chrono::hours(24 * 400));
  // Our own file, read a moment ago from an old write, counts as used when it is read.
  std::filesystem::last_write_time(own, now - std::chrono::hours(24 * 40));
  // The catalog is unchanged, so this is answered from the file, and the read alone must renew its
  // time.
  snapshot();
  EXPECT_GT(std::filesystem::last_write_time(own), now - std::chrono::hours(1));

  // Only a write looks for unused files.
  EXPECT_TRUE(std::filesystem::exists(folder / "unused.json"));
  // A changed catalog makes the next snapshot write its file, and that write clears out the old
  // ones.
  database().sql("CREATE TABLE public.evicting (x int)");
  snapshot();
  database().sql("DROP TABLE public.evicting");
  std::vector<std::string> left;
  for (const auto& file : cache_files()) left.push_back(file.filename().string());
  std::sort(left.begin(), left.end());
  // The name of our own file is hexadecimal, so it begins with a digit or a letter up to f and
  // sorts ahead of the other two.
  EXPECT_EQ(left, (Names{own.filename().string(), "not-ours.txt", "recent.json"}));
  // The files that survived are removed by hand, because other tests expect exactly one file in
  // the folder.
  std::filesystem::remove(folder / "not-ours.txt");
  std::filesystem::remove(folder / "recent.json");
}

}  // namespace
}  // namespace vantora::test
