// Five hundred mixed calls in flight at once through vantora-bridge: queries, cancellations of
// some of them, catalog calls and connection attempts to a host that does not exist. Every
// call settles exactly once with what its command promises, and the tool exits cleanly.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

// A kind stands for an expected answer, not a command: Cancel and CancelUnknown send the same
// command but are judged differently.
enum class Kind { Sleep, Select, Cancel, CancelUnknown, Schemas, BadConnect, BadTest };

struct Call {
  Kind kind;
  nlohmann::json line;
};

// Returns an empty text when the reply holds, else a short label. Each case tests `ok` first, so a
// rejected call is not judged by indexing a null value, which would throw.
std::string problem(Kind kind, const nlohmann::json& reply) {
  const bool ok = reply.value("ok", false);
  const nlohmann::json value = reply.contains("value") ? reply["value"] : nlohmann::json();
  auto starts = [](const nlohmann::json& text, const char* prefix) {
    return text.is_string() && text.get<std::string>().rfind(prefix, 0) == 0;
  };
  switch (kind) {
    case Kind::Sleep:
      // Both endings pass, because a cancellation races with a sleep of only 50 ms.
      return ok && (value["status"] == "completed" || value["status"] == "cancelled") ? "" : "sleep";
    case Kind::Select:
      // The query yields 50 rows but is sent with a limit of 10, so the total must count the whole
      // series, not the rows kept.
      return ok && value["status"] == "completed" && value["result"]["totalRowCount"] == 50 ? "" : "select";
    // Either boolean passes: the target may have finished, or been cancelled already.
    case Kind::Cancel: return ok && value["success"].is_boolean() ? "" : "cancel";
    case Kind::CancelUnknown: return ok && value["success"] == false ? "" : "cancel of an unknown id";
    case Kind::Schemas: return ok && value["schemas"].is_array() ? "" : "schemas";
    case Kind::BadConnect:
    // A failed connection is still a resolved call: `ok` is true and the failure sits in `value`.
    case Kind::BadTest: return ok && value["success"] == false && starts(value["error"], "Connection failed: ") ? "" : "bad host";
  }
  return "unknown kind";
}

TEST(BridgeStress, FiveHundredMixedCallsAllSettle) {
  VANTORA_REQUIRE_TEST_SERVER();
  // Declared before the bridge, so it is destroyed after the bridge that connects to it.
  ScratchDatabase database("vantora_stress");
  BridgeProcess bridge;

  auto good = to_request_json(database.request());
  good["serverId"] = "s";
  bridge.send({{"id", "connect"}, {"cmd", "db_connect"}, {"args", {{"request", good}}}});
  auto connected = bridge.next_reply();
  // The sleeps, selects and schema calls name server "s", so its connection must stand before the
  // batch is sent.
  ASSERT_TRUE(connected && (*connected)["ok"] == true && (*connected)["value"]["success"] == true)
      << (connected ? connected->dump() : "no reply");

  auto bad = to_request_json(database.request());
  // The top-level domain .invalid is reserved and never resolves.
  bad["host"] = "nohost.invalid";
  std::map<std::string, Kind> sent;
  std::vector<nlohmann::json> lines;
  std::vector<std::string> sleepers;
  for (int i = 0; i < 500; ++i) {
    const std::string id = "call-" + std::to_string(i);
    nlohmann::json args;
    Kind kind;
    // Every ten calls hold two sleeps, two cancellations, two selects, one unknown cancellation,
    // two schema calls and one bad host.
    switch (i % 10) {
      case 0:
      case 1: {
        kind = Kind::Sleep;
        sleepers.push_back(new_uuid_v4());
        args = {{"serverId", "s"}, {"sql", "SELECT pg_sleep(0.05)"}, {"executionId", sleepers.back()}};
        break;
      }
      case 2:
      case 3:
        kind = Kind::Cancel;
        // The sleeps of i = 0 and 1 come first, so there is an id to pick. At i = 22 there are
        // six, and 22 % 6 = 4 picks the sleep of i = 20; i = 2 and i = 12 both pick index 0, so
        // one query may be cancelled twice.
        args = {{"executionId", sleepers.empty() ? new_uuid_v4() : sleepers[static_cast<std::size_t>(i) % sleepers.size()]}};
        break;
      case 4:
      case 5:
        kind = Kind::Select;
        args = {{"serverId", "s"}, {"sql", "SELECT g, g::text AS t FROM generate_series(1, 50) AS g"}, {"limit", 10}};
        break;
      case 6: kind = Kind::CancelUnknown; args = {{"executionId", new_uuid_v4()}}; break;
      case 7:
      case 8: kind = Kind::Schemas; args = {{"serverId", "s"}}; break;
      default: {
        // i = 9 and 29 connect, i = 19 and 39 only test, which makes 25 of each.
        kind = i % 20 == 9 ? Kind::BadConnect : Kind::BadTest;
        auto request = bad;
        request["serverId"] = "bad-" + std::to_string(i);
        args = {{"request", request}};
        break;
      }
    }
    static const std::map<Kind, const char*> commands = {
        {Kind::Sleep, "db_execute_query"}, {Kind::Select, "db_execute_query"}, {Kind::Cancel, "db_cancel_query"},
        {Kind::CancelUnknown, "db_cancel_query"}, {Kind::Schemas, "db_list_schemas"},
        {Kind::BadConnect, "db_connect"}, {Kind::BadTest, "db_test_connection"}};
    sent[id] = kind;
    lines.push_back({{"id", id}, {"cmd", commands.at(kind)}, {"args", args}});
  }
  // Written from another thread while replies are read, so neither pipe can fill up and stall.
  std::thread writer([&] {
    for (const auto& line : lines) bridge.send(line);
    // Closing the input tells the bridge that no more calls follow; the read loop below runs until
    // the replies end.
    bridge.close_input();
  });

  std::map<std::string, int> settled;
  std::vector<std::string> problems;
  while (auto reply = bridge.next_reply()) {
    // A reply without a text id is keyed by its whole dump, so it surfaces as unexpected.
    const std::string id = (*reply)["id"].is_string() ? (*reply)["id"].get<std::string>() : reply->dump();
    ++settled[id];
    // find() rather than [], which would add unknown ids to `sent` and upset the size comparison
    // below.
    auto kind = sent.find(id);
    if (kind == sent.end()) problems.push_back("unexpected reply " + reply->dump());
    else if (auto text = problem(kind->second, *reply); !text.empty()) problems.push_back(text + ": " + reply->dump());
  }
  // The thread uses `lines` and `bridge` by reference, so it must end before they do.
  writer.join();
  std::string errors;
  EXPECT_EQ(bridge.wait(&errors), 0) << errors;

  // The sizes reveal calls that never settled, the counts those that settled twice. The "connect"
  // reply was read earlier and is in neither map.
  EXPECT_EQ(settled.size(), sent.size());
  for (const auto& [id, count] : settled) EXPECT_EQ(count, 1) << id;
  // The streamed text is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
}

}  // namespace
}  // namespace vantora::test
