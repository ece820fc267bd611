// A connected server is its whole cluster: its databases are listed (those the user cannot
// connect to marked with the reason), each opens on demand with the server's own settings and
// password and its own sessions and catalog, and releasing one closes every session of it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

class ServerCluster : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    role_ = "vantora_cluster_" + new_uuid_v4().substr(0, 8);
    admin_sql("CREATE ROLE " + role_ + " LOGIN PASSWORD 'cluster pass'");
    home_ = std::make_unique<ScratchDatabase>("vantora_cluster_home");
    other_ = std::make_unique<ScratchDatabase>("vantora_cluster_other");
    closed_ = std::make_unique<ScratchDatabase>("vantora_cluster_closed");
    admin_sql("REVOKE CONNECT ON DATABASE \"" + closed_->name() + "\" FROM PUBLIC");
    // The same table name in two databases, with different columns and rows.
    home_->sql("CREATE TABLE twin (home_id int PRIMARY KEY); INSERT INTO twin VALUES (1);"
               "GRANT ALL ON twin TO " + role_);
    other_->sql("CREATE TABLE twin (other_id int PRIMARY KEY, note text); INSERT INTO twin VALUES (7, 'other');"
                "CREATE TABLE only_here (id int); GRANT ALL ON twin, only_here TO " + role_);
  }
  static void TearDownTestSuite() {
    home_.reset();
    other_.reset();
    closed_.reset();
    if (!role_.empty()) admin_sql("DROP ROLE IF EXISTS " + role_);
  }
  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    auto request = home_->request();
    request.username = role_;
    request.password = "cluster pass";
    core_.connect("s", request);
  }
  void TearDown() override {
    if (test_server_conninfo()) core_.call("db_disconnect", {{"serverId", "s"}});
  }

  // The role's sessions on `database` as the server counts them.
  static std::string sessions_on(const std::string& database) {
    return admin_sql("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role_ + "' AND datname = '" +
                     database + "'")[0];
  }
  // Polls until the role has `expected` sessions on `database`; false when it never does.
  static bool eventually_sessions(const std::string& database, const std::string& expected) {
    for (int i = 0; i < 2000; ++i) {
      if (sessions_on(database) == expected) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  json in(const std::string& database, json args) {
    args["serverId"] = "s";
    args["database"] = database;
    return args;
  }

  static inline std::string role_;
  static inline std::unique_ptr<ScratchDatabase> home_, other_, closed_;
  Core core_;
};

json find_database(const nlohmann::ordered_json& list, const std::string& name) {
  for (const auto& database : list["databases"]) {
    if (database["name"] == name) return json::parse(database.dump());
  }
  return nullptr;
}

TEST_F(ServerCluster, ListsTheDatabasesAndMarksThoseTheUserCannotConnectTo) {
  const auto list = core_.ok("db_list_databases", {{"serverId", "s"}});
  const auto home = find_database(list, home_->name());
  const auto other = find_database(list, other_->name());
  const auto closed = find_database(list, closed_->name());
  ASSERT_FALSE(home.is_null());
  ASSERT_FALSE(other.is_null());
  ASSERT_FALSE(closed.is_null());
  EXPECT_EQ(home["isDefault"], true);
  EXPECT_EQ(other["isDefault"], false);
  for (const auto& reachable : {home, other}) {
    EXPECT_EQ(reachable["canConnect"], true);
    EXPECT_FALSE(reachable.contains("reason"));
    EXPECT_GT(reachable["sizeBytes"].get<std::int64_t>(), 0);
    EXPECT_EQ(reachable["encoding"], "UTF8");
  }
  EXPECT_EQ(closed["canConnect"], false);
  EXPECT_NE(closed["reason"].get<std::string>().find("CONNECT"), std::string::npos);
  EXPECT_TRUE(closed["sizeBytes"].is_null());  // never asked: the server would refuse it
  EXPECT_TRUE(find_database(list, "template1").is_null());

  // Templates only when asked; template0 takes no connections at all.
  const auto with_templates = core_.ok("db_list_databases", {{"serverId", "s"}, {"includeTemplates", true}});
  const auto template0 = find_database(with_templates, "template0");
  ASSERT_FALSE(template0.is_null());
  EXPECT_EQ(template0["isTemplate"], true);
  EXPECT_EQ(template0["reason"], "the database does not allow connections");
}

TEST_F(ServerCluster, EachDatabaseOpensOnDemandWithItsOwnSessionsAndCatalog) {
  EXPECT_EQ(sessions_on(other_->name()), "0");  // nothing opened before its first use

  const auto tables = core_.ok("db_list_tables", in(other_->name(), {{"schemaName", "public"}}));
  ASSERT_EQ(tables["tables"].size(), 2u);
  EXPECT_NE(sessions_on(other_->name()), "0");

  // The same table name, two tables: each database's own columns and rows.
  const json columns_args = {{"schemaName", "public"}, {"tableName", "twin"}};
  const auto home_columns = core_.ok("db_get_table_columns", {{"serverId", "s"}, {"schemaName", "public"},
                                                              {"tableName", "twin"}});
  const auto other_columns = core_.ok("db_get_table_columns", in(other_->name(), columns_args));
  EXPECT_EQ(home_columns["columns"][0]["name"], "home_id");
  EXPECT_EQ(other_columns["columns"][0]["name"], "other_id");
  const json page = {{"schemaName", "public"}, {"tableName", "twin"}, {"limit", 10}, {"offset", 0}};
  const auto other_rows = rows_by_name(core_.ok("db_get_table_data", in(other_->name(), {{"request", page}})));
  ASSERT_EQ(other_rows.size(), 1u);
  EXPECT_EQ(other_rows[0]["note"], "other");

  // A tab runs in the database it names, as the server's user.
  const auto ran = core_.ok("db_execute_query",
                            in(other_->name(), {{"sessionId", "tab"}, {"sql", "SELECT current_database(), current_user"}}));
  const auto row = rows_by_name(ran["result"])[0];
  EXPECT_EQ(row["current_database"], other_->name());
  EXPECT_EQ(row["current_user"], role_);
  const auto home_ran = core_.ok("db_execute_query", {{"serverId", "s"}, {"sessionId", "tab"},
                                                      {"sql", "SELECT current_database()"}});
  EXPECT_EQ(rows_by_name(home_ran["result"])[0]["current_database"], home_->name());
}

TEST_F(ServerCluster, ADatabaseThatRefusesTheConnectionRejectsWithTheServersReasonAndTheRestGoesOn) {
  const auto refused = core_.rejected("db_list_schemas", in(closed_->name(), json::object()));
  EXPECT_NE(refused.find("permission denied"), std::string::npos) << refused;
  EXPECT_EQ(sessions_on(closed_->name()), "0");
  // Asked again, it is refused again (nothing half-open was kept); the others still answer.
  EXPECT_NE(core_.rejected("db_list_schemas", in(closed_->name(), json::object())).find("permission denied"),
            std::string::npos);
  core_.ok("db_list_schemas", in(other_->name(), json::object()));
  core_.ok("db_list_schemas", {{"serverId", "s"}});
}

TEST_F(ServerCluster, ReleasingADatabaseClosesEverySessionOfItAndRollsItsTabsBack) {
  const json page = {{"schemaName", "public"}, {"tableName", "twin"}, {"limit", 10}, {"offset", 0}};
  core_.ok("db_get_table_data", in(other_->name(), {{"request", page}}));
  core_.ok("db_execute_query",
           in(other_->name(), {{"sessionId", "tab"}, {"sql", "BEGIN; INSERT INTO twin VALUES (8, 'uncommitted')"}}));
  EXPECT_EQ(sessions_on(other_->name()), "3");  // metadata, one page, the tab
  const auto home_sessions = sessions_on(home_->name());

  EXPECT_EQ(core_.ok("db_release_database", in(other_->name(), json::object()))["released"], true);
  EXPECT_TRUE(eventually_sessions(other_->name(), "0"));
  EXPECT_EQ(other_->sql("SELECT count(*) FROM twin")[0], "1");  // the tab's insert was rolled back
  EXPECT_EQ(sessions_on(home_->name()), home_sessions);          // the default database stays open
  EXPECT_EQ(core_.ok("db_release_database", in(other_->name(), json::object()))["released"], false);
  // The default database is never released.
  EXPECT_EQ(core_.ok("db_release_database", in(home_->name(), json::object()))["released"], false);
  // A closed tab of a released database opens nothing.
  EXPECT_EQ(core_.ok("db_close_session", in(other_->name(), {{"sessionId", "tab"}}))["closed"], false);
  EXPECT_EQ(sessions_on(other_->name()), "0");

  // Used again, it opens again; disconnecting closes every database's sessions.
  core_.ok("db_list_schemas", in(other_->name(), json::object()));
  EXPECT_EQ(sessions_on(other_->name()), "1");
  core_.ok("db_disconnect", {{"serverId", "s"}});
  EXPECT_TRUE(eventually_sessions(other_->name(), "0"));
  EXPECT_TRUE(eventually_sessions(home_->name(), "0"));
}

TEST_F(ServerCluster, TheTabSessionLimitHoldsForTheServerAcrossItsDatabases) {
  auto run = [&](const std::string& database, int tab) {
    return core_.call("db_execute_query", in(database, {{"sessionId", "t" + std::to_string(tab)}, {"sql", "SELECT 1"}}));
  };
  for (int tab = 0; tab < 16; ++tab) ASSERT_TRUE(run(tab % 2 ? other_->name() : home_->name(), tab).ok);
  const auto refused = run(other_->name(), 16);
  ASSERT_TRUE(refused.ok);  // the run's own failure, in its record
  EXPECT_NE(refused.value.value("error", "").find("16 query tabs"), std::string::npos) << refused.text;
  core_.ok("db_close_session", in(home_->name(), {{"sessionId", "t0"}}));
  EXPECT_EQ(run(other_->name(), 16).value.value("status", ""), "completed");
}

TEST_F(ServerCluster, TheActivityViewKnowsTheToolsOwnSessionsInEveryDatabase) {
  core_.ok("db_list_schemas", in(other_->name(), json::object()));
  const auto activity = core_.ok("db_server_activity", {{"serverId", "s"}, {"includeOwn", true}});
  int own_in_other = 0;
  for (const auto& session : activity["sessions"]) {
    if (session.value("database", "") == other_->name() && session.value("own", false)) ++own_in_other;
  }
  EXPECT_EQ(own_in_other, 1);
}

}  // namespace
}  // namespace vantora::test
