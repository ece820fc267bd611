/*
 * Checks the database figures and the role list that the Core reports against what PostgreSQL says
 * when asked directly. The suite opens the catalog fixture and creates a few roles with known
 * attributes and memberships. Each test then sends a command through the shared Core and compares
 * the reply with fixed expectations or with a query on a separate connection. The roles must be
 * dropped before the fixture closes, because their names are built from its database name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// Roles are server-wide: their names carry the fixture database's name, and they are dropped
// with the suite.
class Stats : public CatalogDatabase {
 protected:
  static void SetUpTestSuite() {
    open_fixture();
    if (!test_server_conninfo()) return;
    const auto& db = database().name();
    // Each role isolates one thing: loner can log in, group_b can create databases, and joiner can
    // create roles and belongs to both groups. The GRANT comes last because it needs all three
    // roles it names.
    admin_sql("CREATE ROLE \"" + db + "_loner\" LOGIN; CREATE ROLE \"" + db +
              "_group_a\"; CREATE ROLE \"" + db + "_group_b\" CREATEDB; CREATE ROLE \"" + db +
              "_joiner\" CREATEROLE; GRANT \"" + db + "_group_a\", \"" + db + "_group_b\" TO \"" +
              db + "_joiner\"");
  }
  static void TearDownTestSuite() {
    if (test_server_conninfo()) {
      const auto& db = database().name();
      admin_sql("DROP ROLE \"" + db + "_joiner\", \"" + db + "_loner\", \"" + db +
                "_group_a\", \"" + db + "_group_b\"");
    }
    // This runs after the DROP ROLE, which still needs the database name. Dropping a role also
    // removes its memberships, so no REVOKE is needed.
    CatalogDatabase::TearDownTestSuite();
  }
};

TEST_F(Stats, FiguresOfTheConnectedDatabase) {
  const auto stats = core().ok("db_get_stats", with_server({}))["stats"];
  EXPECT_EQ(stats["databaseName"], database().name());
  EXPECT_GT(stats["sizeBytes"].get<std::int64_t>(), 0);
  // pg_tables lists the partitioned table too (the schema listing counts ordinary tables only).
  EXPECT_EQ(stats["tableCount"], 8);
  // The expected count is read from the server, so it includes the indexes that back primary keys
  // and follows changes to the fixture.
  const auto indexes = database().sql(
      "SELECT count(*) FROM pg_indexes WHERE schemaname NOT IN ('pg_catalog', "
      "'information_schema')");
  EXPECT_EQ(stats["indexCount"], std::stoll(indexes.at(0)));
  EXPECT_GE(stats["activeConnections"].get<std::int64_t>(), 1);  // the core's own session
  EXPECT_EQ(stats["maxConnections"], std::stoll(admin_sql("SHOW max_connections").at(0)));
  EXPECT_EQ(stats["postgresVersion"], admin_sql("SELECT version()").at(0));
}

TEST_F(Stats, RolesWithTheirMemberships) {
  const auto users = core().ok("db_list_users", with_server({}))["users"];
  const auto names = names_of(users, "name");
  const auto& db = database().name();
  // A missing role is recorded as a failure and returned as null, so the loop can skip it and
  // still check the others. names and users run in parallel, so a position in one is valid in the
  // other.
  auto find = [&](const std::string& name) {
    auto at = std::find(names.begin(), names.end(), name);
    EXPECT_NE(at, names.end()) << name;
    return at == names.end() ? json{} : json(users[static_cast<std::size_t>(at - names.begin())]);
  };

  struct Case {
    std::string name;
    bool superuser, login, create_db, create_role;
    Names member_of;
  };
  // The expected memberships are written in alphabetical order because the reported ones are
  // sorted before comparing. pg_monitor is a role PostgreSQL predefines, with memberships this
  // suite did not grant.
  const Case cases[] = {
      {db + "_loner", false, true, false, false, {}},
      {db + "_group_b", false, false, true, false, {}},
      {db + "_joiner", false, false, false, true, {db + "_group_a", db + "_group_b"}},
      {"pg_monitor",
       false,
       false,
       false,
       false,
       {"pg_read_all_settings", "pg_read_all_stats", "pg_stat_scan_tables"}},
  };
  for (const auto& c : cases) {
    const auto user = find(c.name);
    if (user.is_null()) continue;
    EXPECT_EQ(user["isSuperuser"], c.superuser) << c.name;
    EXPECT_EQ(user["canLogin"], c.login) << c.name;
    EXPECT_EQ(user["canCreateDb"], c.create_db) << c.name;
    EXPECT_EQ(user["canCreateRole"], c.create_role) << c.name;
    auto member_of = user["memberOf"].get<Names>();  // aggregation order is the server's
    std::sort(member_of.begin(), member_of.end());
    EXPECT_EQ(member_of, c.member_of) << c.name;
  }
  // The connected superuser is listed as such.
  EXPECT_EQ(find(database().request().username)["isSuperuser"], true);
}

// Both commands must refuse an unknown server id with the same text.
TEST_F(Stats, UnknownServerIsRefused) {
  for (const auto* command : {"db_get_stats", "db_list_users"}) {
    EXPECT_EQ(core().rejected(command, {{"serverId", "gone"}}),
              "No connection found for server 'gone'")
        << command;
  }
}

}  // namespace
}  // namespace vantora::test
