// A thousand calls in flight at once through vantora-bridge, a quarter of them cancellations of
// running pg_sleep queries: every call settles with what its command promises, no lock stays
// held, and the process ends up with the file descriptors it started with.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "fault_support.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 300s;
constexpr int kSleeps = 250;

enum class Kind { Sleep, Cancel, Schemas, Tables, Select, TestConnection, CancelUnknown, Unknown, BadArgs };

struct Call {
  std::string id;
  std::string command;
  nlohmann::json args;
  Kind kind;
};

// Checks a reply against what its command promises; an empty text means it holds.
std::string judge(const Call& call, nlohmann::json reply) {
  const bool ok = reply["ok"] == true;
  auto& value = reply["value"];
  switch (call.kind) {
    case Kind::Sleep:
      return ok && value["status"] == "cancelled" && value["error"] == "Query cancelled by user" ? "" : "not cancelled";
    case Kind::Cancel: return ok && value["success"].is_boolean() ? "" : "cancellation did not answer";
    case Kind::Schemas:
    case Kind::Tables: return ok && value.is_object() ? "" : "catalog call rejected";
    case Kind::Select: return ok && value["status"] == "completed" ? "" : "SELECT 1 did not complete";
    case Kind::TestConnection: return ok && value["success"].is_boolean() ? "" : "connection test did not answer";
    case Kind::CancelUnknown: return ok && value["success"] == false ? "" : "unknown execution cancelled";
    case Kind::Unknown: return !ok && reply["error"] == nlohmann::json{{"code", "not_found"}, {"message", "Command db_nothing not found"}}
                                   ? ""
                                   : "unknown command answered";
    case Kind::BadArgs: return !ok && reply["error"]["code"] == "invalid_args" ? "" : "bad args taken";
  }
  return "unjudged";
}

// The calls of the storm: the sleeps interleaved with other work, then one cancellation per sleep.
std::vector<Call> storm(const nlohmann::json& server, std::vector<std::string>& execution_ids) {
  std::vector<Call> calls;
  auto add = [&calls](Kind kind, std::string command, nlohmann::json args) {
    calls.push_back({"call-" + std::to_string(calls.size()), std::move(command), std::move(args), kind});
  };
  for (int i = 0; i < kSleeps; ++i) {
    execution_ids.push_back(new_uuid_v4());
    auto args = server;
    args["sql"] = "SELECT pg_sleep(60)";
    args["executionId"] = execution_ids.back();
    add(Kind::Sleep, "db_execute_query", args);
  }
  auto with = [&server](nlohmann::json extra) {
    extra.update(server);
    return extra;
  };
  auto test_request = to_request_json(test_server_request());
  for (int i = 0; i < 100; ++i) {
    add(Kind::Schemas, "db_list_schemas", server);
    add(Kind::Tables, "db_list_tables", with({{"schemaName", "public"}}));
    add(Kind::Select, "db_execute_query", with({{"sql", "SELECT 1"}, {"limit", 1000}}));
    add(Kind::CancelUnknown, "db_cancel_query", {{"executionId", new_uuid_v4()}});
  }
  for (int i = 0; i < 40; ++i) add(Kind::Unknown, "db_nothing", server);
  for (int i = 0; i < 40; ++i) add(Kind::BadArgs, "db_list_tables", with({{"schemaName", i}}));
  // Few enough trial connections to stay under the server's connection limit.
  for (int i = 0; i < 20; ++i) add(Kind::TestConnection, "db_test_connection", {{"request", test_request}});
  std::shuffle(calls.begin(), calls.end(), std::mt19937(20261216));
  for (int i = 0; i < kSleeps; ++i) add(Kind::Cancel, "db_cancel_query", {{"executionId", execution_ids[i]}});
  return calls;
}

// Cancels the query sent as `query_call`, again and again until it has answered; true when it
// answered "cancelled".
bool cancel_until_answered(BridgeSession& bridge, const std::string& query_call, const std::string& execution_id) {
  for (int attempt = 0; attempt < 120; ++attempt) {
    const auto id = query_call + "-cancel-" + std::to_string(attempt);
    bridge.send(id, "db_cancel_query", {{"executionId", execution_id}});
    if (!bridge.reply(id, 30s)) return false;
    if (auto answered = bridge.reply(query_call, 1s)) return (*answered)["value"]["status"] == "cancelled";
  }
  return false;
}

TEST(BridgeLoad, ThousandCallsWithCancellationsAllSettleAndLeaveNothingBehind) {
  VANTORA_REQUIRE_TEST_SERVER();
  BridgeSession bridge;
  auto request = to_request_json(test_server_request());
  request["serverId"] = "storm";
  const nlohmann::json server = {{"serverId", "storm"}};

  // Warm-up: everything the process creates once (pools, the connection, a cancel request).
  bridge.send("connect", "db_connect", {{"request", request}});
  auto connected = bridge.reply("connect", kBound);
  ASSERT_TRUE(connected);
  ASSERT_EQ((*connected)["value"]["success"], true) << connected->dump();
  const auto warm_id = new_uuid_v4();
  bridge.send("warm-sleep", "db_execute_query", {{"sql", "SELECT pg_sleep(60)"}, {"serverId", "storm"}, {"executionId", warm_id}});
  ASSERT_TRUE(cancel_until_answered(bridge, "warm-sleep", warm_id));
  bridge.send("warm-test", "db_test_connection", {{"request", request}});
  ASSERT_TRUE(bridge.reply("warm-test", kBound));
  const std::size_t descriptors_before = bridge.open_descriptors();

  std::vector<std::string> execution_ids;
  const auto calls = storm(server, execution_ids);
  ASSERT_EQ(calls.size(), 1000u);
  for (const auto& call : calls) bridge.send(call.id, call.command, call.args);

  // A cancellation that overtook its query's registration finds nothing; it is sent again
  // until the query has answered.
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  std::vector<int> retries(kSleeps, 0);
  // sleep_ids[i] is the call that runs execution_ids[i] (the calls were shuffled).
  std::vector<std::string> sleep_ids(kSleeps), all_ids;
  for (const auto& call : calls) {
    all_ids.push_back(call.id);
    if (call.kind != Kind::Sleep) continue;
    const auto at = std::find(execution_ids.begin(), execution_ids.end(),
                              call.args.at("executionId").get<std::string>());
    sleep_ids[static_cast<std::size_t>(at - execution_ids.begin())] = call.id;
  }
  for (;;) {
    if (bridge.await_all(sleep_ids, 1s).empty()) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pg_sleep queries still running";
    for (int i = 0; i < kSleeps; ++i) {
      const auto& cancel_id = calls[calls.size() - kSleeps + static_cast<std::size_t>(i)].id;
      const auto last = retries[i] == 0 ? cancel_id : cancel_id + "-retry-" + std::to_string(retries[i]);
      auto answered = bridge.reply(last, 0s);
      if (!answered || (*answered)["value"]["success"] == true || bridge.reply(sleep_ids[i], 0s)) continue;
      ++retries[i];
      bridge.send(cancel_id + "-retry-" + std::to_string(retries[i]), "db_cancel_query", {{"executionId", execution_ids[i]}});
      all_ids.push_back(cancel_id + "-retry-" + std::to_string(retries[i]));
    }
  }

  const auto missing = bridge.await_all(all_ids, kBound);
  ASSERT_TRUE(missing.empty()) << missing.size() << " calls never settled, e.g. " << missing.front();
  for (const auto& call : calls) {
    const auto reply = bridge.reply(call.id, 0s);
    const auto verdict = judge(call, *reply);
    EXPECT_EQ(verdict, "") << call.command << " " << call.args.dump() << " -> " << reply->dump();
  }

  // No lock left held: the next catalog call is answered.
  bridge.send("final", "db_list_schemas", server);
  auto final_reply = bridge.reply("final", 30s);
  ASSERT_TRUE(final_reply) << "db_list_schemas waits for a lock nobody releases";
  EXPECT_EQ((*final_reply)["ok"], true) << final_reply->dump();

  // The starting count may still include a socket of the warm-up that closes a moment later
  // (a cancel request, the trial connection); a leak shows as more descriptors, not fewer.
  std::size_t descriptors_after = bridge.open_descriptors();
  for (auto until = std::chrono::steady_clock::now() + 30s;
       descriptors_after > descriptors_before && std::chrono::steady_clock::now() < until;
       descriptors_after = bridge.open_descriptors()) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_LE(descriptors_after, descriptors_before);

  std::string errors;
  EXPECT_EQ(bridge.finish(kBound, &errors), 0) << errors;
}

}  // namespace
}  // namespace vantora::test
