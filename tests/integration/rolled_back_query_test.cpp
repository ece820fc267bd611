// db_execute_query with rollBack: the statement's changes are undone on the same connection,
// whether it completes, fails or is cancelled, and a transaction the session already had
// stays open with its own changes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;

// ANALYZE really executes the statement, which is why its changes need undoing. FORMAT JSON
// returns the plan as a single JSON value, and the trailing space lets a test append its statement
// directly.
const char* const kExplainAnalyze = "EXPLAIN (ANALYZE, BUFFERS, TIMING, VERBOSE, COSTS, SETTINGS, FORMAT JSON) ";

class RolledBackQuery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("vantora_rollback");
    database_->sql("CREATE TABLE t (id int PRIMARY KEY, x int); CREATE SEQUENCE s;"
                   "CREATE FUNCTION del_t(keep int) RETURNS bigint LANGUAGE sql AS "
                   "$$ WITH gone AS (DELETE FROM t WHERE id <> keep RETURNING 1) SELECT count(*) FROM gone $$;");
  }
  static void TearDownTestSuite() { database_.reset(); }
  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    database_->sql("TRUNCATE t; INSERT INTO t VALUES (1, 10), (2, 20);");
    core_.connect("a", database_->request());
  }

  nlohmann::ordered_json run(const std::string& sql, bool roll_back) {
    return core_.ok("db_execute_query", {{"serverId", "a"}, {"sql", sql}, {"rollBack", roll_back}});
  }
  // The table as another session sees it.
  static std::vector<std::string> committed_x() { return database_->sql("SELECT x FROM t ORDER BY id"); }

  static inline std::unique_ptr<ScratchDatabase> database_;
  Core core_;
};

// The page sends every Explain Analyze with rollBack, whatever the statement's first word.
TEST_F(RolledBackQuery, AnExplainAnalyzedChangeLeavesTheTableUnchanged) {
  const struct {
    const char* statement;
    const char* top_node;
  } cases[] = {
      {"UPDATE t SET x = x + 1", "ModifyTable"},
      {"SELECT del_t(1)", "Result"},  // a SELECT whose function deletes
      {"WITH gone AS (DELETE FROM t RETURNING id) SELECT count(*) FROM gone", "Aggregate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const auto response = run(std::string(kExplainAnalyze) + c.statement, true);
    ASSERT_EQ(response["status"], "completed") << response.dump();
    const auto plan = nlohmann::json::parse(response["result"]["rows"][0][0].get<std::string>());
    EXPECT_EQ(plan[0]["Plan"]["Node Type"], c.top_node);
    EXPECT_GT(plan[0]["Plan"]["Actual Loops"].get<int>(), 0);  // it really ran
    EXPECT_EQ(committed_x(), (std::vector<std::string>{"10", "20"}));
  }
  // The session is not left inside a transaction: a plain run commits.
  EXPECT_EQ(run("UPDATE t SET x = 0 WHERE id = 1", false)["status"], "completed");
  EXPECT_EQ(committed_x(), (std::vector<std::string>{"0", "20"}));
}

TEST_F(RolledBackQuery, TheSessionsOpenTransactionKeepsItsOwnChanges) {
  ASSERT_EQ(run("BEGIN", false)["status"], "completed");
  ASSERT_EQ(run("UPDATE t SET x = 11 WHERE id = 1", false)["status"], "completed");
  EXPECT_EQ(run("DELETE FROM t", true)["status"], "completed");
  // Inside the session's transaction: its own update is there, the delete is not.
  const auto rows = rows_by_name(run("SELECT x FROM t ORDER BY id", false)["result"]);
  EXPECT_EQ(rows.dump(), R"([{"x":11},{"x":20}])");
  ASSERT_EQ(run("COMMIT", false)["status"], "completed");
  EXPECT_EQ(committed_x(), (std::vector<std::string>{"11", "20"}));
}

// The division by zero aborts the open transaction, and PostgreSQL then refuses everything until
// that transaction is ended. The rolled-back run must pass this refusal on, and the session's
// owner ends the transaction with ROLLBACK.
TEST_F(RolledBackQuery, AFailedSessionTransactionIsReportedAndLeftToTheUser) {
  ASSERT_EQ(run("BEGIN", false)["status"], "completed");
  ASSERT_EQ(run("SELECT 1 / 0", false)["status"], "error");
  const auto response = run("DELETE FROM t", true);
  EXPECT_EQ(response["status"], "error");
  EXPECT_NE(response["error"].get<std::string>().find("current transaction is aborted"), std::string::npos) << response.dump();
  EXPECT_EQ(run("ROLLBACK", false)["status"], "completed");
  EXPECT_EQ(committed_x(), (std::vector<std::string>{"10", "20"}));
}

TEST_F(RolledBackQuery, AFailedStatementIsRolledBackAndReported) {
  const auto response = run("UPDATE t SET x = x / 0", true);
  EXPECT_EQ(response["status"], "error");
  EXPECT_EQ(response["error"].get<std::string>().rfind("Query failed: ", 0), 0u) << response.dump();
  // This update commits only if the failed run left no transaction behind: an aborted one would
  // refuse it, and an open one would hide the new value from committed_x().
  EXPECT_EQ(run("UPDATE t SET x = 1 WHERE id = 2", false)["status"], "completed");
  EXPECT_EQ(committed_x(), (std::vector<std::string>{"10", "1"}));
}

TEST_F(RolledBackQuery, WhatARollbackDoesNotUndoStaysDone) {
  run("SELECT nextval('s')", true);
  EXPECT_EQ(database_->sql("SELECT last_value FROM s"), (std::vector<std::string>{"1"}));
}

// The order matters: the statement must be seen running before it is cancelled, and the answer
// must be collected before the server is probed again.
TEST_F(RolledBackQuery, ACancelledExplainAnalyzeStopsOnTheServer) {
  const auto id = new_uuid_v4();
  const std::string sql = std::string(kExplainAnalyze) + "SELECT pg_sleep(10)";
  auto pending = core_.start("db_execute_query", {{"serverId", "a"}, {"sql", sql}, {"executionId", id}, {"rollBack", true}});
  // LIKE 'EXPLAIN%' keeps the probe from counting itself, since its own text contains pg_sleep but
  // begins with SELECT.
  const std::string probe = "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE 'EXPLAIN%pg_sleep%'";
  // Sleeps for up to 1000 times 5 ms, or 5 seconds, which leaves time to cancel within the 10
  // seconds of pg_sleep.
  for (int i = 0; i < 1000 && database_->sql(probe)[0] == "0"; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(core_.ok("db_cancel_query", {{"executionId", id}})["success"], true);
  EXPECT_EQ(pending.get().value["status"], "cancelled");
  // The rollback ran after the server gave the statement up, before the answer.
  EXPECT_EQ(database_->sql(probe)[0], "0");
  // The same session must accept and commit a plain update after the cancellation, so x = 2
  // becomes visible outside it.
  EXPECT_EQ(run("UPDATE t SET x = 2 WHERE id = 2", false)["status"], "completed");
  EXPECT_EQ(committed_x(), (std::vector<std::string>{"10", "2"}));
}

// Statements that would end, prepare or release the run's bracket (or the session's own
// transaction around it), sent with rollBack inside the session's open transaction and outside
// one: refused before anything is sent, and the session's transaction stands as it was, its
// pending insert neither committed nor lost.
TEST_F(RolledBackQuery, StatementsThatWouldEndTheBracketAreRefusedAndTheTransactionStands) {
  const char* statements[] = {
      "COMMIT", "END", "ROLLBACK", "ABORT", "PREPARE TRANSACTION 'left_behind'", "COMMIT PREPARED 'x'",
      "ROLLBACK PREPARED 'x'", "RELEASE SAVEPOINT vantora_rolled_back", "RELEASE vantora_rolled_back",
      "ROLLBACK TO SAVEPOINT vantora_rolled_back", "SAVEPOINT mine", "BEGIN", "START TRANSACTION",
      "/* a comment */ commit", "SELECT 1; COMMIT", "INSERT INTO t VALUES (9, 90); COMMIT",
  };
  const auto pending_x = [this] { return rows_by_name(run("SELECT x FROM t ORDER BY id", false)["result"]).dump(); };
  for (const bool in_transaction : {true, false}) {
    for (const char* statement : statements) {
      SCOPED_TRACE(std::string(statement) + (in_transaction ? " in the session's transaction" : " outside one"));
      if (in_transaction) {
        ASSERT_EQ(run("BEGIN", false)["status"], "completed");
        ASSERT_EQ(run("INSERT INTO t VALUES (3, 30)", false)["status"], "completed");
      }
      const auto refused = run(statement, true);
      EXPECT_EQ(refused["status"], "error");
      EXPECT_NE(refused["error"].get<std::string>().find("rolled-back run"), std::string::npos) << refused.dump();
      EXPECT_EQ(refused["transactionStatus"], in_transaction ? "inTransaction" : "idle") << refused.dump();
      EXPECT_EQ(database_->sql("SELECT count(*) FROM pg_prepared_xacts")[0], "0");
      EXPECT_EQ(committed_x(), (std::vector<std::string>{"10", "20"}));
      if (in_transaction) {
        EXPECT_EQ(pending_x(), R"([{"x":10},{"x":20},{"x":30}])");
        ASSERT_EQ(run("ROLLBACK", false)["status"], "completed");
      }
    }
  }
  // Where the transaction is committed at last, the pending insert is in it, once.
  ASSERT_EQ(run("BEGIN", false)["status"], "completed");
  ASSERT_EQ(run("INSERT INTO t VALUES (3, 30)", false)["status"], "completed");
  EXPECT_EQ(run("COMMIT", true)["status"], "error");
  EXPECT_EQ(run("COMMIT", false)["status"], "completed");
  EXPECT_EQ(committed_x(), (std::vector<std::string>{"10", "20", "30"}));
}

// A statement that fails inside the run's savepoint is undone with it: the session's
// transaction is not left failed, and its own changes commit.
TEST_F(RolledBackQuery, AFailedStatementInsideTheSessionsTransactionLeavesItUsable) {
  ASSERT_EQ(run("BEGIN", false)["status"], "completed");
  ASSERT_EQ(run("INSERT INTO t VALUES (3, 30)", false)["status"], "completed");
  const char* failing[] = {"UPDATE t SET x = x / 0", "SELECT no_such_column FROM t", "INSERT INTO t VALUES (1, 1)"};
  for (const char* statement : failing) {
    const auto response = run(statement, true);
    EXPECT_EQ(response["status"], "error") << statement;
    EXPECT_EQ(response["transactionStatus"], "inTransaction") << statement << ": " << response.dump();
  }
  EXPECT_EQ(run("EXPLAIN ANALYZE DELETE FROM t", true)["status"], "completed");
  EXPECT_EQ(run("COMMIT", false)["status"], "completed");
  EXPECT_EQ(committed_x(), (std::vector<std::string>{"10", "20", "30"}));
}

// A string is refused even if it reads like a yes, whereas an explicit null is accepted and the
// statement runs.
TEST_F(RolledBackQuery, RollBackMustBeABoolean) {
  const auto error = core_.rejected("db_execute_query", {{"serverId", "a"}, {"sql", "SELECT 1"}, {"rollBack", "yes"}});
  EXPECT_EQ(error.rfind("invalid args `rollBack` for command `db_execute_query`: ", 0), 0u) << error;
  EXPECT_EQ(core_.ok("db_execute_query", {{"serverId", "a"}, {"sql", "SELECT 1 AS one"}, {"rollBack", nullptr}})["status"],
            "completed");
}

}  // namespace
}  // namespace vantora::test
