// The connection commands against the real server: credentials that need escaping, the
// failures that resolve instead of rejecting, closing, and a session the server ends.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>

#include "connection/connection_manager.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;

// Searching from position 0 backwards leaves the front as the only place for a match.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The scratch database is shared by the suite, while each test gets a new Core and so starts with
// no mapped servers. Session counts are taken on the shared database, so a session that one test
// leaves open would disturb the counts of another.
class ConnectionCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test_server_conninfo()) database_ = std::make_unique<ScratchDatabase>("vantora_connection");
  }
  static void TearDownTestSuite() { database_.reset(); }
  void SetUp() override { VANTORA_REQUIRE_TEST_SERVER(); }

  // Sessions that the core holds open on the scratch database.
  static int sessions() {
    // The counting session excludes itself by its own pid, in case it runs on the same database.
    return std::stoi(admin_sql("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + database_->name() +
                               "' AND pid <> pg_backend_pid()")[0]);
  }
  // Closing is asynchronous on the server side: wait (bounded) for the count to settle.
  static int sessions_when_settled(int expected) {
    // Waits at most 200 times 25 ms, about 5 s plus the queries. The count is then read again and
    // returned as it is, so a timeout shows the real number in the failed assertion.
    for (int i = 0; i < 200 && sessions() != expected; ++i) std::this_thread::sleep_for(25ms);
    return sessions();
  }
  static nlohmann::json request(const ConnectRequest& r) { return to_request_json(r); }

  static inline std::unique_ptr<ScratchDatabase> database_;
  Core core_;
};

TEST_F(ConnectionCommands, APasswordWithABlankAQuoteAndABackslashReachesTheServerUnchanged) {
  const std::string role = "vantora user " + new_uuid_v4().substr(0, 8);
  const std::string password = "p a's\\s \"x";
  admin_sql("CREATE ROLE \"" + role + "\" LOGIN PASSWORD 'p a''s\\s \"x'");
  auto r = database_->request();
  r.username = role;
  r.password = password;

  auto tested = core_.ok("db_test_connection", {{"request", request(r)}});
  EXPECT_EQ(tested["success"], true) << tested.dump();

  core_.connect("weird", r);
  auto who = core_.ok("db_execute_query", {{"serverId", "weird"}, {"sql", "SELECT current_user::text AS u"}});
  EXPECT_EQ(rows_by_name(who["result"]).dump(), nlohmann::json::array({{{"u", role}}}).dump());
  core_.ok("db_disconnect", {{"serverId", "weird"}});
  admin_sql("DROP ROLE \"" + role + "\"");
}

TEST_F(ConnectionCommands, FailedAttemptsResolveWithTheClientsText) {
  auto base = database_->request();
  const struct {
    const char* label;
    ConnectRequest request;
    const char* mentions;  // part of libpq's or the server's own text
  } cases[] = {
      {"wrong password", [&] { auto r = base; r.password = "wrong"; return r; }(), "password authentication failed"},
      {"refused port", [&] { auto r = base; r.port = 1; return r; }(), "refused"},
      {"unknown database", [&] { auto r = base; r.database = "vantora_missing"; return r; }(),
       "database \"vantora_missing\" does not exist"},
      {"a database name is never read as settings", [&] { auto r = base; r.database = "dbname=postgres port=1"; return r; }(),
       "database \"dbname=postgres port=1\" does not exist"},
      {"unknown host", [&] { auto r = base; r.host = "nohost.invalid"; return r; }(), "nohost.invalid"},
  };
  for (const auto& c : cases) {
    auto tested = core_.ok("db_test_connection", {{"request", request(c.request)}});
    EXPECT_EQ(tested["success"], false) << c.label;
    EXPECT_TRUE(tested["latencyMs"].is_number_unsigned()) << c.label;
    const std::string error = tested.value("error", "");
    EXPECT_TRUE(starts_with(error, "Connection failed: ")) << c.label << ": " << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.label << ": " << error;

    auto json = request(c.request);
    json["serverId"] = "failing";
    auto connected = core_.ok("db_connect", {{"request", json}});
    EXPECT_EQ(connected.dump(), nlohmann::ordered_json({{"success", false},
                                                        {"serverVersion", ""},
                                                        {"error", error},
                                                        {"errorCode", "connection_failed"}})
                                    .dump())
        << c.label;
  }
  // Nothing was mapped.
  const auto unmapped = core_.call("db_list_schemas", {{"serverId", "failing"}});
  EXPECT_EQ(unmapped.code, "not_connected");
  EXPECT_EQ(unmapped.error, "No connection found for server 'failing'");
}

// A NUL would end each setting where libpq and the resolver read it: the prefix names the real
// server, role and database, so nothing must connect. The commands refuse the argument; the
// connection layer refuses such a request from wherever it comes.
TEST_F(ConnectionCommands, SettingsWithANulByteAreRefusedInsteadOfReachingThePrefix) {
  const auto base = database_->request();
  const std::string nul(1, '\0');
  const struct {
    const char* member;
    const char* setting;
    ConnectRequest request;
  } cases[] = {
      {"host", "host", [&] { auto r = base; r.host += nul + ".evil.example"; return r; }()},
      {"username", "user name", [&] { auto r = base; r.username += nul + "junk"; return r; }()},
      {"password", "password", [&] { auto r = base; r.password += nul + "junk"; return r; }()},
      {"database", "database name", [&] { auto r = base; r.database += nul + "junk"; return r; }()},
  };
  asio::thread_pool pool(2);
  ConnectionManager manager(pool.get_executor());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    const std::string refusal = std::string("field `") + c.member + "`: holds a NUL byte, which no connection setting can carry";
    EXPECT_NE(core_.rejected("db_test_connection", {{"request", request(c.request)}}).find(refusal), std::string::npos);
    auto json = request(c.request);
    json["serverId"] = "nul";
    EXPECT_NE(core_.rejected("db_connect", {{"request", json}}).find(refusal), std::string::npos);

    // The refusal's text is taken on the pool: an exception handed across the future would be
    // freed by the pool's thread while read here.
    auto refused = [&manager, request = c.request]() -> asio::awaitable<std::string> {
      try {
        co_await manager.connect(request);
      } catch (const ConnectionError& error) {
        co_return error.text();
      }
      co_return std::string("connected");
    };
    EXPECT_EQ(asio::co_spawn(pool, refused(), asio::use_future).get(),
              std::string("Connection failed: the ") + c.setting + " holds a NUL byte, which no connection setting can carry");
  }
  EXPECT_EQ(sessions_when_settled(0), 0);
}

// Many connection tests at once take their turns: a role that may hold only a few sessions
// still passes every one of them (without the turns they would all connect at once), and the
// other commands go on meanwhile.
TEST_F(ConnectionCommands, ManyConnectionTestsAtOnceTakeTurnsAndAllSucceed) {
  const std::string role = "vantora_limited_" + new_uuid_v4().substr(0, 8);
  // Room for the tests' own places and for sessions that are closing but not yet gone.
  admin_sql("CREATE ROLE " + role + " LOGIN PASSWORD 'limited' CONNECTION LIMIT 12");
  auto r = database_->request();
  r.username = role;
  r.password = "limited";
  core_.connect("busy", database_->request());

  std::vector<std::future<Reply>> tests;
  for (int i = 0; i < 120; ++i) tests.push_back(core_.start("db_test_connection", {{"request", request(r)}}));
  auto other = core_.ok("db_execute_query", {{"serverId", "busy"}, {"sql", "SELECT 1 AS one"}});
  EXPECT_EQ(other["status"], "completed");
  int failed = 0;
  for (auto& test : tests) {
    auto reply = test.get();
    ASSERT_TRUE(reply.ok) << reply.error;
    if (reply.value["success"] != true) {
      if (++failed == 1) ADD_FAILURE() << reply.value.dump();
    }
  }
  EXPECT_EQ(failed, 0);
  core_.ok("db_disconnect", {{"serverId", "busy"}});
  admin_sql("DROP ROLE " + role);
}

TEST_F(ConnectionCommands, ATestLeavesNothingOpenAndAConnectWithoutServerIdOpensNothing) {
  auto tested = core_.ok("db_test_connection", {{"request", request(database_->request())}});
  EXPECT_EQ(tested["success"], true);
  EXPECT_FALSE(tested.contains("error"));
  // The server may need a moment to end the session after the client has closed it, hence the
  // waiting form.
  EXPECT_EQ(sessions_when_settled(0), 0);

  EXPECT_EQ(core_.rejected("db_connect", {{"request", request(database_->request())}}),
            "server_id is required for connection");
  // Counted at once, without waiting: a wait could hide a session that was opened and then closed
  // again. Unlike a failed attempt, a request without serverId is rejected.
  EXPECT_EQ(sessions(), 0);
}

TEST_F(ConnectionCommands, ASuccessfulConnectReportsTheVersionAndNoError) {
  auto json = request(database_->request());
  json["serverId"] = "versioned";
  auto connected = core_.ok("db_connect", {{"request", json}});
  EXPECT_EQ(connected["success"], true);
  EXPECT_TRUE(starts_with(connected["serverVersion"], "PostgreSQL "));
  EXPECT_FALSE(connected.contains("error"));
  core_.ok("db_disconnect", {{"serverId", "versioned"}});
}

TEST_F(ConnectionCommands, DisconnectTwiceAndASupersededConnectionIsClosed) {
  core_.connect("twice", database_->request());
  core_.connect("twice", database_->request());
  EXPECT_EQ(sessions_when_settled(1), 1);  // the first one was closed when it was replaced

  EXPECT_EQ(core_.ok("db_disconnect", {{"serverId", "twice"}})["success"], true);
  EXPECT_EQ(core_.ok("db_disconnect", {{"serverId", "twice"}})["success"], false);
  EXPECT_EQ(core_.ok("db_disconnect", {{"serverId", "never-connected"}})["success"], false);
  EXPECT_EQ(sessions_when_settled(0), 0);
}

TEST_F(ConnectionCommands, ASessionTheServerEndsIsReportedOnceAndOpenedAgainUnderTheSameMapping) {
  core_.connect("doomed", database_->request());
  auto pid = core_.ok("db_execute_query", {{"serverId", "doomed"}, {"sql", "SELECT pg_backend_pid()::int4 AS p"}});
  const auto backend = rows_by_name(pid["result"])[0]["p"].get<int>();

  ::testing::internal::CaptureStderr();
  admin_sql("SELECT pg_terminate_backend(" + std::to_string(backend) + ")");
  const std::string gone = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(backend);
  for (int i = 0; i < 200 && admin_sql(gone)[0] != "0"; ++i) std::this_thread::sleep_for(25ms);
  // The user's statement is not run on the new session; the next one and the catalog are.
  auto after = core_.ok("db_execute_query", {{"serverId", "doomed"}, {"sql", "SELECT 1"}});
  auto next = core_.ok("db_execute_query", {{"serverId", "doomed"}, {"sql", "SELECT 1"}});
  const auto catalog = core_.call("db_list_schemas", {{"serverId", "doomed"}});
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(after["status"], "error");
  EXPECT_EQ(after.value("error", ""),
            "Connection re-established: the statement did not run, because the earlier connection was lost "
            "(db error: FATAL: terminating connection due to administrator command)")
      << after.dump();
  EXPECT_EQ(next["status"], "completed") << next.dump();
  EXPECT_TRUE(catalog.ok) << catalog.error;
  std::size_t lines = 0;
  for (std::size_t at = errors.find("Connection error: "); at != std::string::npos;
       at = errors.find("Connection error: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << errors;
  EXPECT_TRUE(starts_with(errors, "Connection error: ")) << errors;
  // Still mapped: only db_disconnect removes it.
  EXPECT_EQ(core_.ok("db_disconnect", {{"serverId", "doomed"}})["success"], true);
}

}  // namespace
}  // namespace vantora::test
