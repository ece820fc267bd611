// The server's activity against real contention: one session holds a row lock in an open
// transaction and two others wait on it, one behind the other. The chain comes back with the
// right root, a waiter is cancelled, the root is terminated, and a role without the right to
// signal is told so by the server.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// A session of the superuser's outside the core, driven statement by statement.
class RawSession {
 public:
  explicit RawSession(const std::string& database)
      : conn_(PQconnectdb((*test_server_conninfo() + " dbname=" + database).c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
  }
  ~RawSession() { PQfinish(conn_); }
  RawSession(const RawSession&) = delete;
  RawSession& operator=(const RawSession&) = delete;

  int pid() const { return PQbackendPID(conn_); }
  void run(const std::string& sql) {
    send(sql);
    if (!finished_ok()) throw std::runtime_error(PQerrorMessage(conn_));
  }
  void send(const std::string& sql) {
    if (!PQsendQuery(conn_, sql.c_str())) throw std::runtime_error(PQerrorMessage(conn_));
  }
  // Waits for the statement sent last; false when it failed (its text in `error`).
  bool finished_ok(std::string* error = nullptr) {
    bool ok = true;
    while (PGresult* result = PQgetResult(conn_)) {
      const auto status = PQresultStatus(result);
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ok = false;
        if (error) *error = PQresultErrorMessage(result);
      }
      PQclear(result);
    }
    return ok;
  }

 private:
  PGconn* conn_;
};

class ServerActivity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("vantora_activity");
    database_->sql("CREATE TABLE contended (id int PRIMARY KEY, v int); INSERT INTO contended VALUES (1, 0)");
    database_->sql("DROP ROLE IF EXISTS vantora_weak; CREATE ROLE vantora_weak LOGIN PASSWORD 'weak-secret'");
  }
  static void TearDownTestSuite() {
    if (database_) database_.reset();
    if (test_server_conninfo()) admin_sql("DROP ROLE IF EXISTS vantora_weak");
  }
  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    core_.connect("s", database_->request());
  }

  json activity() { return core_.ok("db_server_activity", {{"serverId", "s"}}); }
  static json session_of(const json& report, int pid) {
    for (const auto& session : report["sessions"]) {
      if (session["pid"] == pid) return session;
    }
    return json();
  }
  // Polls until `pid` waits on a lock; its entry then.
  json waiting(int pid) {
    for (int i = 0; i < 1000; ++i) {
      auto session = session_of(activity(), pid);
      if (session.value("waitEventType", "") == "Lock") return session;
      std::this_thread::sleep_for(10ms);
    }
    return json();
  }
  json signal(const std::string& server, int pid, const std::string& kind) {
    return core_.ok("db_signal_backend", {{"serverId", server}, {"pid", pid}, {"signal", kind}});
  }

  static inline std::unique_ptr<ScratchDatabase> database_;
  Core core_;
};

TEST_F(ServerActivity, TheBlockingChainComesBackAndItsSessionsCanBeSignalled) {
  RawSession root(database_->name());
  RawSession first(database_->name());
  RawSession second(database_->name());
  root.run("BEGIN; UPDATE contended SET v = 1 WHERE id = 1");
  first.send("UPDATE contended SET v = 2 WHERE id = 1");
  const auto first_waits = waiting(first.pid());
  second.send("UPDATE contended SET v = 3 WHERE id = 1");
  const auto second_waits = waiting(second.pid());

  const auto report = activity();
  EXPECT_TRUE(report["takenAt"].is_number()) << report.dump();
  const auto held = session_of(report, root.pid());
  EXPECT_EQ(held["state"], "idle in transaction") << held.dump();
  EXPECT_FALSE(held.contains("blockedBy")) << held.dump();
  EXPECT_TRUE(held["transactionStart"].is_number());
  EXPECT_EQ(first_waits["blockedBy"], json::array({root.pid()})) << first_waits.dump();
  EXPECT_EQ(first_waits["waitingFor"]["lockType"], "transactionid") << first_waits.dump();
  EXPECT_EQ(second_waits["blockedBy"], json::array({first.pid()})) << second_waits.dump();
  EXPECT_EQ(second_waits["query"], "UPDATE contended SET v = 3 WHERE id = 1");
  // The tool's own sessions are left out unless asked for.
  for (const auto& session : report["sessions"]) EXPECT_FALSE(session.value("own", false)) << session.dump();
  const auto with_own = core_.ok("db_server_activity", {{"serverId", "s"}, {"includeOwn", true}});
  EXPECT_GT(with_own["sessions"].size(), report["sessions"].size());

  // Cancelling the last waiter ends its statement; terminating the root lets the first through.
  EXPECT_EQ(signal("s", second.pid(), "cancel")["success"], true);
  std::string cancelled;
  EXPECT_FALSE(second.finished_ok(&cancelled));
  EXPECT_NE(cancelled.find("canceling statement due to user request"), std::string::npos) << cancelled;
  EXPECT_EQ(signal("s", root.pid(), "terminate")["success"], true);
  EXPECT_TRUE(first.finished_ok());
  EXPECT_EQ(database_->sql("SELECT v FROM contended WHERE id = 1")[0], "2");

  const auto gone = signal("s", root.pid(), "terminate");
  EXPECT_EQ(gone["success"], false);
  EXPECT_EQ(gone["error"], "No server process with pid " + std::to_string(root.pid()));
}

TEST_F(ServerActivity, ARoleWithoutTheRightToSignalGetsTheServersRefusal) {
  RawSession other(database_->name());
  auto weak = database_->request();
  weak.username = "vantora_weak";
  weak.password = "weak-secret";
  core_.connect("weak", weak);
  for (const char* kind : {"cancel", "terminate"}) {
    const auto refused = signal("weak", other.pid(), kind);
    EXPECT_EQ(refused["success"], false) << kind;
    EXPECT_NE(refused.value("error", "").find("must be a superuser"), std::string::npos) << refused.dump();
  }
  EXPECT_EQ(core_.rejected("db_signal_backend", {{"serverId", "s"}, {"pid", 1}, {"signal", "kill"}}),
            "Unknown signal \"kill\": expected \"cancel\" or \"terminate\"");
}

TEST_F(ServerActivity, SettingsAndSpaceAreReported) {
  const auto settings = core_.ok("db_server_settings", {{"serverId", "s"}})["settings"];
  bool found = false;
  for (const auto& setting : settings) {
    if (setting["name"] == "max_connections") found = setting.contains("source") && setting.contains("setting");
  }
  EXPECT_TRUE(found) << settings.dump().substr(0, 500);
  const auto space = core_.ok("db_space_usage", {{"serverId", "s"}});
  bool listed = false;
  for (const auto& table : space["tables"]) listed = listed || table["name"] == "contended";
  EXPECT_TRUE(listed) << space.dump().substr(0, 500);
  EXPECT_TRUE(space["databases"].is_array());
  EXPECT_TRUE(space["indexes"].is_array());
}

// The reports' JSON is built by the server's statements: the driver checks each reply against
// the contract (every member named, every required one written), here with a session waiting
// for a lock, so that the nested lock request is written too.
TEST_F(ServerActivity, TheReportsHoldTheMembersTheContractNames) {
  RawSession root(database_->name());
  RawSession waiter(database_->name());
  root.run("BEGIN; UPDATE contended SET v = 1 WHERE id = 1");
  waiter.send("UPDATE contended SET v = 2 WHERE id = 1");
  ASSERT_TRUE(waiting(waiter.pid()).contains("waitingFor"));

  const auto report = core_.ok("db_server_activity", {{"serverId", "s"}, {"includeOwn", true}});
  bool waiting_written = false;
  for (const auto& session : report["sessions"]) waiting_written = waiting_written || session.contains("waitingFor");
  EXPECT_TRUE(waiting_written) << report.dump().substr(0, 500);
  core_.ok("db_server_settings", {{"serverId", "s"}});
  core_.ok("db_space_usage", {{"serverId", "s"}});

  root.run("ROLLBACK");
  EXPECT_TRUE(waiter.finished_ok());
}

}  // namespace
}  // namespace vantora::test
