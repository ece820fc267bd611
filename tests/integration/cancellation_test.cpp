// Cancelling runs: a running statement, one still waiting for its session, a COPY in
// either direction, a statement still being sent, unknown ids, and which commands wait behind
// a long statement and which do not.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "fault_support.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Turns a hang into a failure; nothing here comes near it.
constexpr auto kHangBound = 60s;

// Stops a server process until the object goes (SIGSTOP, then SIGCONT on every path).
class StoppedProcess {
 public:
  explicit StoppedProcess(pid_t pid) : pid_(pid) { stopped_ = ::kill(pid_, SIGSTOP) == 0; }
  ~StoppedProcess() { resume(); }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;
  bool stopped() const { return stopped_; }
  void resume() {
    if (stopped_) ::kill(pid_, SIGCONT);
    stopped_ = false;
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

class Cancellation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("vantora_cancel");
    database_->sql("CREATE TABLE counter (n int); INSERT INTO counter VALUES (0);"
                   "CREATE VIEW slow_rows AS SELECT 1 AS one FROM pg_sleep(10);");
  }
  static void TearDownTestSuite() { database_.reset(); }
  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    core_.connect("a", database_->request());
    database_->sql("UPDATE counter SET n = 0");
  }

  std::future<Reply> start_query(const std::string& sql, const std::string& execution_id, const char* server = "a") {
    return core_.start("db_execute_query", {{"serverId", server}, {"sql", sql}, {"executionId", execution_id}});
  }
  nlohmann::ordered_json cancel(const std::string& execution_id) {
    return core_.ok("db_cancel_query", {{"executionId", execution_id}});
  }
  int counter() {
    auto response = core_.ok("db_execute_query", {{"serverId", "a"}, {"sql", "SELECT n FROM counter"}});
    return rows_by_name(response["result"])[0]["n"].get<int>();
  }
  // Waits (bounded) until the server runs `sql`.
  static void wait_until_running(const std::string& sql) {
    const std::string probe = "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query = '" + sql + "'";
    for (int i = 0; i < 1000 && admin_sql(probe)[0] == "0"; ++i) std::this_thread::sleep_for(5ms);
  }

  static inline std::unique_ptr<ScratchDatabase> database_;
  Core core_;
};

TEST_F(Cancellation, ARunningStatementIsCancelledAndTheConnectionIsFreeAgain) {
  const auto id = new_uuid_v4();
  auto run = start_query("SELECT pg_sleep(10)", id);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(cancel(id).dump(), R"({"success":true,"message":"Query cancelled"})");
  const auto response = run.get().value;
  EXPECT_EQ(response["executionId"], id);
  EXPECT_EQ(response["status"], "cancelled");
  EXPECT_EQ(response["error"], "Query cancelled by user");
  EXPECT_FALSE(response.contains("result"));
  // Measured from the start of the run to the cancellation, not to the end of the sleep (the
  // run starts a little after this test's own clock: no tight lower bound).
  EXPECT_GE(response["executionTimeMs"].get<std::uint64_t>(), 500u);
  EXPECT_LT(response["executionTimeMs"].get<std::uint64_t>(), 9000u);
  // The id is gone once answered.
  EXPECT_EQ(cancel(id).dump(), R"({"success":false,"message":"No query with this ID running"})");
  EXPECT_EQ(rows_by_name(core_.ok("db_execute_query", {{"serverId", "a"}, {"sql", "SELECT 2 AS two"}})["result"]).dump(),
            R"([{"two":2}])");
}

TEST_F(Cancellation, AnExactCountIsCancelledByItsExecutionId) {
  const auto id = new_uuid_v4();
  const nlohmann::json request = {{"schemaName", "public"}, {"tableName", "slow_rows"}};
  auto count = core_.start("db_count_table_rows", {{"serverId", "a"}, {"request", request}, {"executionId", id}});
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(cancel(id)["success"], true);
  ASSERT_EQ(count.wait_for(kHangBound), std::future_status::ready);
  const auto response = count.get().value;
  EXPECT_EQ(response["executionId"], id);
  EXPECT_EQ(response["status"], "cancelled");
  EXPECT_FALSE(response.contains("count"));
  EXPECT_EQ(counter(), 0);  // the connection answers again
}

TEST_F(Cancellation, ACancelledUpdateDoesNotCommit) {
  // Without a cancel request to the server the UPDATE would finish its sleep and commit before
  // the next statement on the same connection could read the counter.
  const auto id = new_uuid_v4();
  const std::string update = "UPDATE counter SET n = n + 1 FROM (SELECT pg_sleep(5)) AS s";
  auto run = start_query(update, id);
  wait_until_running(update);
  EXPECT_EQ(cancel(id)["success"], true);
  EXPECT_EQ(run.get().value["status"], "cancelled");
  EXPECT_EQ(counter(), 0);
}

TEST_F(Cancellation, ARunCancelledWhileWaitingForItsSessionIsNeverSent) {
  const auto sleeper = new_uuid_v4();
  const auto queued = new_uuid_v4();
  auto first = start_query("SELECT pg_sleep(10)", sleeper);
  wait_until_running("SELECT pg_sleep(10)");
  auto second = start_query("UPDATE counter SET n = 100", queued);
  // Both run on the one unnamed session. The queued run is registered before it waits for that
  // session, so it can be cancelled there.
  auto cancelled_queued = nlohmann::ordered_json::object();
  for (int i = 0; i < 1000 && cancelled_queued.value("success", false) == false; ++i) {
    cancelled_queued = cancel(queued);
    if (cancelled_queued.value("success", false) == false) std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(cancelled_queued["success"], true);
  // Cancelled, it still waits for the session the sleeper holds.
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(cancel(sleeper)["success"], true);
  const auto first_reply = first.get();
  const auto second_reply = second.get();
  EXPECT_EQ(first_reply.value["status"], "cancelled");
  EXPECT_EQ(second_reply.value["status"], "cancelled");
  EXPECT_EQ(counter(), 0);
}

TEST_F(Cancellation, ACancelledCopyLeavesTheServerUsable) {
  struct Case {
    const char* name;
    std::string sql;
    bool cancel;            // cancelled while it runs, or left to end on its own
    const char* status;     // the run's answer
  };
  const Case cases[] = {
      {"COPY TO STDOUT, cancelled mid-stream",
       "COPY (SELECT g, pg_sleep(0.001) FROM generate_series(1, 100000) g) TO STDOUT", true, "cancelled"},
      {"COPY TO STDOUT to its end", "COPY (SELECT g FROM generate_series(1, 5000) g) TO STDOUT", false, "completed"},
      {"COPY FROM STDIN, refused by the core", "COPY counter FROM STDIN", false, "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = new_uuid_v4();
    auto run = start_query(c.sql, id);
    if (c.cancel) {
      wait_until_running(c.sql);
      std::this_thread::sleep_for(1500ms);
      EXPECT_EQ(cancel(id)["success"], true);
    }
    ASSERT_EQ(run.wait_for(kHangBound), std::future_status::ready) << "the COPY never settled";
    EXPECT_EQ(run.get().value["status"], c.status);
    // The same server answers its next catalog command and runs the next statement.
    auto schemas = core_.start("db_list_schemas", {{"serverId", "a"}});
    ASSERT_EQ(schemas.wait_for(kHangBound), std::future_status::ready) << "db_list_schemas hung after the COPY";
    EXPECT_TRUE(schemas.get().ok);
    EXPECT_EQ(counter(), 0);
  }
}

TEST_F(Cancellation, SqlWithANullByteIsRefusedAndNothingRuns) {
  // Cut at the zero byte, this would be "DELETE FROM counter": every row gone.
  const auto response =
      core_.ok("db_execute_query", {{"serverId", "a"}, {"sql", "DELETE FROM counter\0 WHERE n = 42"s}});
  EXPECT_EQ(response["status"], "error");
  EXPECT_EQ(response["error"], "Query failed: SQL text contains a null byte");
  EXPECT_EQ(database_->sql("SELECT count(*) FROM counter"), std::vector<std::string>{"1"});
}

TEST_F(Cancellation, AStatementCancelledWhileBeingSentNeverRunsAndTheServerStaysUsable) {
  const auto session = core_.ok("db_execute_query", {{"serverId", "a"},
                                                     {"sql", "SELECT pg_backend_pid() AS pid, inet_client_port() AS port"}});
  const auto row = rows_by_name(session["result"])[0];
  const int client_port = row["port"].get<int>();
  StoppedProcess server(row["pid"].get<pid_t>());
  ASSERT_TRUE(server.stopped());
  // Far more than the socket buffers hold while the server reads nothing.
  const std::string update = "UPDATE counter SET n = 7 WHERE length('" + std::string(24u << 20, 'x') + "') > 0";
  const auto id = new_uuid_v4();
  auto run = start_query(update, id);
  // Cancelled once the statement is stuck half-sent.
  bool stuck = false;
  for (int i = 0; i < 1200 && !stuck; ++i) {
    stuck = unsent_bytes(client_port) > 0 && run.wait_for(0s) == std::future_status::timeout;
    if (!stuck) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(stuck) << "the statement never filled the socket";
  EXPECT_EQ(cancel(id)["success"], true);
  ASSERT_EQ(run.wait_for(kHangBound), std::future_status::ready) << "the run waited for the send to finish";
  EXPECT_EQ(run.get().value["status"], "cancelled");
  server.resume();

  auto schemas = core_.start("db_list_schemas", {{"serverId", "a"}});
  ASSERT_EQ(schemas.wait_for(kHangBound), std::future_status::ready) << "db_list_schemas hung after the cancel";
  const auto listed = schemas.get();
  EXPECT_TRUE(listed.ok) << listed.error;
  // The run's session was closed under the half-sent statement: its next run says so, and runs
  // nothing; the one after runs on a new session.
  const auto next = core_.ok("db_execute_query", {{"serverId", "a"}, {"sql", "SELECT 1"}});
  EXPECT_TRUE(next.value("error", "").starts_with("Connection re-established: ")) << next.dump();
  EXPECT_EQ(counter(), 0);  // the half-sent UPDATE never ran
}

TEST_F(Cancellation, UnknownIdsAnswerThatNothingRuns) {
  const auto finished = core_.ok("db_execute_query", {{"serverId", "a"}, {"sql", "SELECT 1"}})["executionId"];
  for (const std::string& id : {new_uuid_v4(), std::string("anything"), std::string(""), finished.get<std::string>()}) {
    EXPECT_EQ(cancel(id).dump(), R"({"success":false,"message":"No query with this ID running"})") << id;
  }
}

TEST_F(Cancellation, ALongStatementHoldsNoOtherServerNorCancelsOrTests) {
  core_.connect("b", database_->request());
  const auto id = new_uuid_v4();
  auto query = start_query("SELECT pg_sleep(10)", id);
  wait_until_running("SELECT pg_sleep(10)");

  const auto schemas = core_.call("db_list_schemas", {{"serverId", "b"}});
  const auto tested = core_.call("db_test_connection", {{"request", to_request_json(database_->request())}});
  EXPECT_EQ(tested.value["success"], true);
  EXPECT_TRUE(schemas.ok) << schemas.error;
  EXPECT_EQ(query.wait_for(0s), std::future_status::timeout);  // still running
  const auto cancelled = core_.call("db_cancel_query", {{"executionId", id}});
  const auto query_reply = query.get();

  EXPECT_EQ(query_reply.value["status"], "cancelled");
  EXPECT_LT(schemas.settled, query_reply.settled);
  EXPECT_LT(cancelled.settled, query_reply.settled);
  core_.ok("db_disconnect", {{"serverId", "b"}});
}

}  // namespace
}  // namespace vantora::test
