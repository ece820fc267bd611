// The core when the server or the network fails under it: a server restarted under an open
// connection, a server stopped during a long query, and a host that drops every packet.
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

TEST(ServerFaults, RestartUnderAnOpenConnectionBreaksItOnceAndConnectingAgainWorks) {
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

  bridge.send("after", "db_list_schemas", server);
  auto after = bridge.reply("after", kBound);
  ASSERT_TRUE(after) << "db_list_schemas did not settle on the broken connection";
  EXPECT_EQ((*after)["ok"], false) << after->dump();
  EXPECT_TRUE(starts_with((*after)["error"].get<std::string>(), "Query failed: ")) << after->dump();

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
  EXPECT_EQ(lines_starting_with(errors, "Connection error: ").size(), 1u) << errors;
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
  EXPECT_TRUE(starts_with(reply.value.value("error", ""), "Query failed: ")) << reply.text;
  EXPECT_FALSE(reply.value.contains("result")) << reply.text;

  auto listing = core.start("db_list_schemas", {{"serverId", "stopped"}});
  ASSERT_TRUE(settles(listing)) << "a catalog command hung on the stopped server";
  auto listed = listing.get();
  EXPECT_FALSE(listed.ok) << listed.text;
  EXPECT_TRUE(starts_with(listed.error, "Query failed: ")) << listed.error;

  // The execution is gone from the table: a cancellation no longer finds it.
  auto cancel = core.ok("db_cancel_query", {{"executionId", execution_id}});
  EXPECT_EQ(cancel["success"], false) << cancel.dump();
  EXPECT_EQ(cancel["message"], "No query with this ID running") << cancel.dump();

  control->start();
  core.connect("stopped", test_server_request());
  EXPECT_TRUE(core.call("db_list_schemas", {{"serverId", "stopped"}}).ok);
}

TEST(NetworkFaults, ConnectToADroppingHostHoldsTheDatabaseCommandsButNotTestsOrCancellations) {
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

  // Neither takes the lock that the waiting connect holds.
  auto testing = core.start("db_test_connection", {{"request", to_request_json(test_server_request())}});
  ASSERT_TRUE(settles(testing)) << "db_test_connection waited for the connect";
  auto tested = testing.get();
  EXPECT_EQ(tested.value["success"], true) << tested.text << tested.error;
  auto cancelling = core.start("db_cancel_query", {{"executionId", new_uuid_v4()}});
  ASSERT_TRUE(settles(cancelling)) << "db_cancel_query waited for the connect";
  EXPECT_EQ(cancelling.get().value["success"], false);

  EXPECT_TRUE(still_waiting(connecting)) << "db_connect gave up while every packet was dropped";
  EXPECT_TRUE(still_waiting(listing)) << "db_list_schemas ran while db_connect held the lock";

  // The attempt ends at its next retransmission, which the host now answers with a reset.
  ASSERT_TRUE(host->refuse());
  ASSERT_TRUE(settles(connecting)) << "db_connect never ended after the host refused";
  auto connected = connecting.get();
  ASSERT_TRUE(connected.ok) << connected.error;
  EXPECT_EQ(connected.value["success"], false) << connected.text;
  EXPECT_TRUE(starts_with(connected.value.value("error", ""), "Connection failed: ")) << connected.text;
  ASSERT_TRUE(settles(listing));
  EXPECT_TRUE(listing.get().ok);
}

}  // namespace
}  // namespace vantora::test
