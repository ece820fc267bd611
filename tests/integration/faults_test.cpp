// The core when the server or the network fails under it: a server restarted under an open
// connection, a server stopped during a long query, a host that drops every packet, a server
// that accepts and never answers, a name server that never answers, and a link that goes dead
// under an idle connection.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "fault_support.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;

// Bounds that turn a hang into a failure; nothing here is expected to come near them.
constexpr auto kBound = 120s;

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

template <typename T>
bool settles(std::future<T>& future, std::chrono::seconds bound = kBound) {
  return future.wait_for(bound) == std::future_status::ready;
}

template <typename T>
bool still_waiting(std::future<T>& future) {
  return future.wait_for(0s) != std::future_status::ready;
}

// Polls until `done` holds; false when `bound` passed first.
template <typename Condition>
bool eventually(Condition done, std::chrono::seconds bound = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::optional<TestServerControl> server_control() { return TestServerControl::from_environment(); }

#define VANTORA_REQUIRE_SERVER_CONTROL(control)                                            \
  VANTORA_REQUIRE_TEST_SERVER();                                                          \
  const auto control = server_control();                                                  \
  if (!control) GTEST_SKIP() << "VANTORA_TEST_PG_DATA is not set: cannot stop the server"; \
  ServerRestarter restarter(*control)

TEST(ServerFaults, RestartUnderAnIdleConnectionIsHealedByTheNextCommand) {
  VANTORA_REQUIRE_SERVER_CONTROL(control);
  BridgeSession bridge;
  auto request = to_request_json(test_server_request());
  request["serverId"] = "restarted";
  const nlohmann::json server = {{"serverId", "restarted"}};

  bridge.send("connect", "db_connect", {{"request", request}});
  auto connected = bridge.reply("connect", kBound);
  ASSERT_TRUE(connected);
  ASSERT_EQ((*connected)["value"]["success"], true) << connected->dump();
  bridge.send("before", "db_list_schemas", server);
  auto before = bridge.reply("before", kBound);
  ASSERT_TRUE(before);
  ASSERT_EQ((*before)["ok"], true) << before->dump();

  control->restart();

  // The catalog command finds the session ended, opens it again with the same settings, runs.
  bridge.send("after", "db_list_schemas", server);
  auto after = bridge.reply("after", kBound);
  ASSERT_TRUE(after) << "db_list_schemas did not settle on the broken connection";
  EXPECT_EQ((*after)["ok"], true) << after->dump();

  // A user's statement after the next restart is not run on its own: it says so, and the one
  // after it runs on the healed connection.
  bridge.send("first run", "db_execute_query", {{"serverId", "restarted"}, {"sql", "SELECT 1 AS one"}});
  auto first_run = bridge.reply("first run", kBound);
  ASSERT_TRUE(first_run);
  ASSERT_EQ((*first_run)["value"]["status"], "completed") << first_run->dump();
  control->restart();
  bridge.send("lost run", "db_execute_query", {{"serverId", "restarted"}, {"sql", "SELECT 1 AS one"}});
  auto lost_run = bridge.reply("lost run", kBound);
  ASSERT_TRUE(lost_run);
  EXPECT_EQ((*lost_run)["value"]["status"], "error") << lost_run->dump();
  EXPECT_EQ((*lost_run)["value"]["errorCode"], "reconnected") << lost_run->dump();
  EXPECT_TRUE(starts_with((*lost_run)["value"].value("error", ""), "Connection re-established: the statement did not run"))
      << lost_run->dump();
  bridge.send("next run", "db_execute_query", {{"serverId", "restarted"}, {"sql", "SELECT 1 AS one"}});
  auto next_run = bridge.reply("next run", kBound);
  ASSERT_TRUE(next_run);
  EXPECT_EQ((*next_run)["value"]["status"], "completed") << next_run->dump();

  // Connecting again on purpose still works and replaces the healed connection.
  bridge.send("reconnect", "db_connect", {{"request", request}});
  auto reconnected = bridge.reply("reconnect", kBound);
  ASSERT_TRUE(reconnected);
  EXPECT_EQ((*reconnected)["value"]["success"], true) << reconnected->dump();
  bridge.send("listed", "db_list_schemas", server);
  auto listed = bridge.reply("listed", kBound);
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["ok"], true) << listed->dump();

  std::string errors;
  EXPECT_EQ(bridge.finish(kBound, &errors), 0) << errors;
  // One per ended session: the tree's at each restart, the query's at the second.
  EXPECT_EQ(lines_starting_with(errors, "Connection error: ").size(), 3u) << errors;
}

TEST(ServerFaults, StoppedServerEndsTheRunningQueryWithAnErrorAndLeavesNoExecution) {
  VANTORA_REQUIRE_SERVER_CONTROL(control);
  constexpr const char* kSleep = "SELECT pg_sleep(60) AS stopped_server_probe";
  Core core;
  core.connect("stopped", test_server_request());
  const auto execution_id = new_uuid_v4();
  auto run = core.start("db_execute_query", {{"sql", kSleep}, {"serverId", "stopped"}, {"executionId", execution_id}});
  ASSERT_TRUE(eventually([&] {
    return admin_sql(std::string("SELECT count(*)::text FROM pg_stat_activity WHERE state = 'active' AND query = '") +
                     kSleep + "'") == std::vector<std::string>{"1"};
  })) << "the query never started on the server";

  control->stop();

  ASSERT_TRUE(settles(run)) << "the query did not settle after the server stopped";
  auto reply = run.get();
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value["status"], "error") << reply.text;
  EXPECT_EQ(reply.value["errorCode"], "connection_lost") << reply.text;
  EXPECT_TRUE(starts_with(reply.value.value("error", ""), "Connection lost: ")) << reply.text;
  EXPECT_FALSE(reply.value.contains("result")) << reply.text;

  // Connecting again fails while the server is down: the command says the connection is lost.
  auto listing = core.start("db_list_schemas", {{"serverId", "stopped"}});
  ASSERT_TRUE(settles(listing)) << "a catalog command hung on the stopped server";
  auto listed = listing.get();
  EXPECT_FALSE(listed.ok) << listed.text;
  EXPECT_TRUE(starts_with(listed.error, "Connection lost: ")) << listed.error;

  // The execution is gone from the table: a cancellation no longer finds it.
  auto cancel = core.ok("db_cancel_query", {{"executionId", execution_id}});
  EXPECT_EQ(cancel["success"], false) << cancel.dump();
  EXPECT_EQ(cancel["message"], "No query with this ID running") << cancel.dump();

  // Once the server is back, the next catalog command heals the mapped connection by itself.
  control->start();
  auto healed = core.call("db_list_schemas", {{"serverId", "stopped"}});
  EXPECT_TRUE(healed.ok) << healed.error;
}

TEST(NetworkFaults, ConnectToADroppingHostHoldsNoOtherCommand) {
  VANTORA_REQUIRE_TEST_SERVER();
  std::string why;
  auto host = DroppingHost::create(&why);
  if (!host) GTEST_SKIP() << "no network namespace for a host that drops packets: " << why;

  Core core;
  core.connect("reachable", test_server_request());
  auto dropping = test_server_request();
  dropping.host = host->address();
  dropping.port = DroppingHost::kPort;
  auto dropping_json = to_request_json(dropping);
  dropping_json["serverId"] = "dropping";

  auto connecting = core.start("db_connect", {{"request", dropping_json}});
  ASSERT_TRUE(eventually([&] {
    std::string sockets;
    run_program({"ss", "-Htn", "state", "syn-sent", "dst", host->address()}, &sockets);
    return !sockets.empty();
  })) << "the connection attempt never sent its first packet";
  auto listing = core.start("db_list_schemas", {{"serverId", "reachable"}});

  // Nothing waits for the connect: not another server's commands, tests or cancellations.
  auto testing = core.start("db_test_connection", {{"request", to_request_json(test_server_request())}});
  ASSERT_TRUE(settles(testing)) << "db_test_connection waited for the connect";
  auto tested = testing.get();
  EXPECT_EQ(tested.value["success"], true) << tested.text << tested.error;
  auto cancelling = core.start("db_cancel_query", {{"executionId", new_uuid_v4()}});
  ASSERT_TRUE(settles(cancelling)) << "db_cancel_query waited for the connect";
  EXPECT_EQ(cancelling.get().value["success"], false);

  ASSERT_TRUE(settles(listing)) << "db_list_schemas waited for the connect";
  EXPECT_TRUE(listing.get().ok);
  EXPECT_TRUE(still_waiting(connecting)) << "db_connect gave up while every packet was dropped";

  // The attempt ends at its next retransmission, which the host now answers with a reset.
  ASSERT_TRUE(host->refuse());
  ASSERT_TRUE(settles(connecting)) << "db_connect never ended after the host refused";
  auto connected = connecting.get();
  ASSERT_TRUE(connected.ok) << connected.error;
  EXPECT_EQ(connected.value["success"], false) << connected.text;
  EXPECT_TRUE(starts_with(connected.value.value("error", ""), "Connection failed: ")) << connected.text;
}

TEST(NetworkFaults, AServerThatNeverAnswersFailsTheConnectAtItsDeadlineWhileTestsAnswer) {
  VANTORA_REQUIRE_TEST_SERVER();
  SilentListener silent;
  Core core;
  auto request = test_server_request();
  request.host = "127.0.0.1";
  request.port = static_cast<std::uint16_t>(silent.port());
  auto request_json = to_request_json(request);
  request_json["serverId"] = "silent";

  auto connecting = core.start("db_connect", {{"request", request_json}});
  auto testing = core.start("db_test_connection", {{"request", to_request_json(test_server_request())}});
  ASSERT_TRUE(settles(testing)) << "db_test_connection waited for the silent server";
  EXPECT_EQ(testing.get().value["success"], true);

  ASSERT_TRUE(settles(connecting)) << "db_connect to a silent server never ended";
  auto connected = connecting.get();
  ASSERT_TRUE(connected.ok) << connected.error;
  EXPECT_EQ(connected.value["success"], false) << connected.text;
  EXPECT_EQ(connected.value.value("error", ""), "Connection failed: no answer from the server within 20 seconds")
      << connected.text;
  // Nothing was mapped: the server has no connection.
  EXPECT_EQ(core.rejected("db_list_schemas", {{"serverId", "silent"}}), "No connection found for server 'silent'");
}

TEST(NetworkFaults, AHostNameTheNameServerNeverAnswersForFailsTheConnectAtItsDeadline) {
  VANTORA_REQUIRE_TEST_SERVER();
  std::string why;
  auto name_server = SilentNameServer::create(&why);
  if (!name_server) GTEST_SKIP() << why;
  BridgeSession bridge(name_server->launcher());
  auto request = test_server_request();
  request.host = "db.vantora-test.example";  // not in /etc/hosts: the look-up goes to the name server
  auto request_json = to_request_json(request);
  request_json["serverId"] = "unresolved";

  bridge.send("connect", "db_connect", {{"request", request_json}});
  bridge.send("test", "db_test_connection", {{"request", to_request_json(test_server_request())}});
  auto tested = bridge.reply("test", kBound);
  ASSERT_TRUE(tested) << "db_test_connection waited for the name server";
  EXPECT_EQ((*tested)["value"]["success"], true) << tested->dump();

  // The name server would keep the look-up waiting for minutes; the connect deadline ends it.
  auto connected = bridge.reply("connect", 60s);
  ASSERT_TRUE(connected) << "db_connect waited for the name server past its deadline";
  EXPECT_EQ((*connected)["value"]["success"], false) << connected->dump();
  EXPECT_EQ((*connected)["value"].value("error", ""),
            "Connection failed: could not translate host name \"db.vantora-test.example\" to address: no answer in time")
      << connected->dump();
}

TEST(NetworkFaults, ALinkThatGoesDeadUnderAnIdleConnectionIsFoundAndHealed) {
  VANTORA_REQUIRE_TEST_SERVER();
  Core core;
  core.connect("idle", test_server_request());
  auto port_run = core.ok("db_execute_query", {{"serverId", "idle"}, {"sql", "SELECT inet_client_port() AS port"}});
  const int client_port = rows_by_name(port_run["result"])[0]["port"].get<int>();
  ASSERT_TRUE(connection_established(client_port));

  std::string why;
  auto dropped = DroppedFlow::create(test_server_request().port, client_port, &why);
  if (!dropped) GTEST_SKIP() << "cannot drop the server's packets: " << why;

  // Keepalive probes go unanswered: the core ends the session on its own, with nothing sent.
  EXPECT_TRUE(eventually([&] { return !connection_established(client_port); }, 90s))
      << "the dead link was never noticed";
  // The next catalog command opens a new session (a new client port, not dropped) and runs.
  auto listed = core.start("db_list_schemas", {{"serverId", "idle"}});
  ASSERT_TRUE(settles(listed)) << "db_list_schemas hung after the link went dead";
  auto listing = listed.get();
  EXPECT_TRUE(listing.ok) << listing.error;
}

}  // namespace
}  // namespace vantora::test
