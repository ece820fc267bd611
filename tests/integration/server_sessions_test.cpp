// Servers and sessions kept apart: a connect, a page or a query of one server never waits for
// another; within a server the tree, the table pages and every query tab have sessions of their
// own; a tab's transaction is its own and ends rolled back when the tab closes.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "fault_support.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

constexpr auto kBound = 120s;

template <typename T>
bool settles(std::future<T>& future) {
  return future.wait_for(kBound) == std::future_status::ready;
}

template <typename T>
bool still_waiting(std::future<T>& future) {
  return future.wait_for(0s) != std::future_status::ready;
}

// Polls `sql` (as the superuser) until its first value is `expected`; false when it never is.
bool eventually_reads(const std::string& sql, const std::string& expected, const std::string& database) {
  for (int i = 0; i < 2000; ++i) {
    if (admin_sql(sql, database)[0] == expected) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A session of the superuser's that holds ACCESS EXCLUSIVE on a table until it goes.
class TableLock {
 public:
  TableLock(const std::string& database, const std::string& table)
      : conn_(PQconnectdb((*test_server_conninfo() + " dbname=" + database).c_str())) {
    PGresult* locked = PQexec(conn_, ("BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE").c_str());
    const bool ok = PQresultStatus(locked) == PGRES_COMMAND_OK;
    PQclear(locked);
    if (!ok) throw std::runtime_error(PQerrorMessage(conn_));
  }
  ~TableLock() { PQfinish(conn_); }
  int pid() const { return PQbackendPID(conn_); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  PGconn* conn_;
};

class ServerSessions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("vantora_sessions");
    database_->sql("CREATE TABLE locked (id int PRIMARY KEY, b text);"
                   "INSERT INTO locked SELECT g, 'row-' || g FROM generate_series(1, 50) g;"
                   "CREATE TABLE items (id int PRIMARY KEY)");
  }
  static void TearDownTestSuite() { database_.reset(); }
  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    database_->sql("TRUNCATE items");
    core_.connect("a", database_->request());
    core_.connect("b", database_->request());
  }

  json run_in(const std::string& server, const std::string& tab, const std::string& sql) {
    return core_.ok("db_execute_query", {{"serverId", server}, {"sessionId", tab}, {"sql", sql}});
  }
  json page_request(const std::string& table) {
    return {{"schemaName", "public"}, {"tableName", table}, {"limit", 10}, {"offset", 0}};
  }
  std::string admin(const std::string& sql) { return database_->sql(sql)[0]; }

  static inline std::unique_ptr<ScratchDatabase> database_;
  Core core_;
};

TEST_F(ServerSessions, AServerStillConnectingHoldsNoOtherServer) {
  SilentListener silent;
  auto request = test_server_request();
  request.host = "127.0.0.1";
  request.port = static_cast<std::uint16_t>(silent.port());
  auto request_json = to_request_json(request);
  request_json["serverId"] = "silent";
  auto connecting = core_.start("db_connect", {{"request", request_json}});

  auto schemas = core_.call("db_list_schemas", {{"serverId", "a"}});
  auto query = core_.call("db_execute_query", {{"serverId", "b"}, {"sql", "SELECT 1 AS one"}});
  EXPECT_TRUE(still_waiting(connecting)) << "the silent server answered";
  EXPECT_TRUE(schemas.ok) << schemas.error;
  EXPECT_EQ(query.value["status"], "completed") << query.text;

  ASSERT_TRUE(settles(connecting));
  EXPECT_EQ(connecting.get().value["success"], false);
}

TEST_F(ServerSessions, APageWaitingOnALockHoldsNeitherTheTreeNorOtherPagesAndIsCancelled) {
  std::optional<TableLock> lock;
  lock.emplace(database_->name(), "locked");
  const auto page_id = new_uuid_v4();
  auto page = core_.start("db_get_table_data",
                          {{"serverId", "a"}, {"request", page_request("locked")}, {"executionId", page_id}});
  const std::string waiting =
      "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()";
  ASSERT_TRUE(eventually_reads(waiting, "1", database_->name())) << "the page never waited on the lock";

  // The page says who holds it up.
  const auto wait = core_.ok("db_lock_wait", {{"executionId", page_id}});
  EXPECT_EQ(wait["waiting"], true) << wait.dump();
  EXPECT_EQ(wait["blockingPid"], lock->pid()) << wait.dump();
  EXPECT_EQ(wait["blockingQuery"], "BEGIN; LOCK TABLE locked IN ACCESS EXCLUSIVE MODE") << wait.dump();

  auto schemas = core_.call("db_list_schemas", {{"serverId", "a"}});
  auto other_page = core_.call("db_get_table_data", {{"serverId", "a"}, {"request", page_request("items")}});
  auto query = core_.call("db_execute_query", {{"serverId", "b"}, {"sql", "SELECT 1 AS one"}});
  EXPECT_TRUE(still_waiting(page)) << "the lock was not held";
  EXPECT_TRUE(schemas.ok) << schemas.error;
  EXPECT_TRUE(other_page.ok) << other_page.error;
  EXPECT_EQ(query.value["status"], "completed") << query.text;

  // Cancelled while the lock is still held: the server stops waiting for it.
  EXPECT_EQ(core_.ok("db_cancel_query", {{"executionId", page_id}})["success"], true);
  ASSERT_TRUE(settles(page));
  auto cancelled = page.get();
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.error, "Query cancelled");
  EXPECT_TRUE(eventually_reads(waiting, "0", database_->name())) << "the server still runs the cancelled page";
  EXPECT_EQ(core_.ok("db_lock_wait", {{"executionId", page_id}})["waiting"], false);  // no longer running

  lock.reset();
  auto after = core_.call("db_get_table_data", {{"serverId", "a"}, {"request", page_request("locked")}});
  ASSERT_TRUE(after.ok) << after.error;
  EXPECT_EQ(after.value["rows"].size(), 10u);
}

TEST_F(ServerSessions, EachQueryTabHasItsOwnSessionAndTransaction) {
  EXPECT_EQ(run_in("a", "tab-1", "BEGIN")["transactionStatus"], "inTransaction");
  EXPECT_EQ(run_in("a", "tab-1", "INSERT INTO items VALUES (1)")["transactionStatus"], "inTransaction");

  // Another tab does not see the uncommitted row, and its run leaves tab 1's transaction open.
  auto other = run_in("a", "tab-2", "SELECT count(*) AS n FROM items");
  EXPECT_EQ(rows_by_name(other["result"])[0]["n"], 0) << other.dump();
  EXPECT_EQ(other["transactionStatus"], "idle");
  auto own = run_in("a", "tab-1", "SELECT count(*) AS n FROM items");
  EXPECT_EQ(rows_by_name(own["result"])[0]["n"], 1) << own.dump();

  // A failed statement leaves the block failed until it is rolled back.
  run_in("a", "tab-3", "BEGIN");
  EXPECT_EQ(run_in("a", "tab-3", "SELECT 1/0")["transactionStatus"], "failed");

  const auto status = [&](const std::string& tab) {
    return core_.ok("db_session_status", {{"serverId", "a"}, {"sessionId", tab}})["transactionStatus"];
  };
  EXPECT_EQ(status("tab-1"), "inTransaction");
  EXPECT_EQ(status("tab-2"), "idle");
  EXPECT_EQ(status("tab-3"), "failed");
  EXPECT_EQ(status("never-ran"), "none");
}

TEST_F(ServerSessions, ClosingATabOrTheServerRollsItsTransactionBack) {
  run_in("a", "tab-1", "BEGIN");
  run_in("a", "tab-1", "INSERT INTO items VALUES (1)");
  auto closed = core_.ok("db_close_session", {{"serverId", "a"}, {"sessionId", "tab-1"}});
  EXPECT_EQ(closed["closed"], true);
  EXPECT_EQ(closed["rolledBack"], true);
  EXPECT_EQ(admin("SELECT count(*) FROM items"), "0");
  // Closed once: nothing is left to close, and the tab can run again on a new session.
  auto again = core_.ok("db_close_session", {{"serverId", "a"}, {"sessionId", "tab-1"}});
  EXPECT_EQ(again["closed"], false);
  EXPECT_EQ(run_in("a", "tab-1", "SELECT 1 AS one")["transactionStatus"], "idle");

  run_in("b", "tab-2", "BEGIN");
  run_in("b", "tab-2", "INSERT INTO items VALUES (2)");
  core_.ok("db_disconnect", {{"serverId", "b"}});
  EXPECT_TRUE(eventually_reads("SELECT count(*) FROM pg_stat_activity WHERE state = 'idle in transaction' "
                               "AND datname = current_database()",
                               "0", database_->name()));
  EXPECT_EQ(admin("SELECT count(*) FROM items"), "0");
}

// Few rows the planner expects to be costly to count (every page read costs 1000 here): the
// page gives the estimate and counts only when asked.
TEST(PageCounts, AnExactCountRunsByItselfOnlyWhenThePlannerExpectsItToBeCheap) {
  VANTORA_REQUIRE_TEST_SERVER();
  ScratchDatabase database("vantora_counts");
  database.sql("CREATE TABLE costly (id int PRIMARY KEY, b text);"
               "INSERT INTO costly SELECT g, 'row-' || g FROM generate_series(1, 20000) g; ANALYZE costly;"
               "CREATE TABLE cheap (id int PRIMARY KEY); INSERT INTO cheap VALUES (1), (2), (3); ANALYZE cheap");
  database.sql("ALTER DATABASE " + database.name() + " SET seq_page_cost = 1000");
  Core core;
  core.connect("s", database.request());
  const auto page = [&](const std::string& table, bool exact) {
    json request = {{"schemaName", "public"}, {"tableName", table}, {"limit", 5}, {"offset", 0},
                    {"filters", json::array({{{"column", "b"}, {"op", "contains"}, {"value", "row-1"}}})}};
    if (table == "cheap") request.erase("filters");
    if (exact) request["exactCount"] = true;
    return core.ok("db_get_table_data", {{"serverId", "s"}, {"request", request}});
  };
  const auto estimated = page("costly", false);
  EXPECT_EQ(estimated["countIsEstimate"], true) << estimated.dump();
  const auto counted = page("costly", true);
  EXPECT_FALSE(counted.value("countIsEstimate", false)) << counted.dump();
  EXPECT_EQ(counted["totalCount"], 11111);  // row-1, row-10.., row-100.., row-1000.., row-10000..20000
  const auto small = page("cheap", false);
  EXPECT_FALSE(small.value("countIsEstimate", false)) << small.dump();
  EXPECT_EQ(small["totalCount"], 3);
}

}  // namespace
}  // namespace vantora::test
