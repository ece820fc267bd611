// Results larger than the page against the real server: the run answers with its first rows and
// a handle, the rest streams into a spill file of the cache folder; windows at the start, middle
// and end read back exactly; a cancel stops the stream and leaves the session usable; closing
// (or a new run in the tab) frees the file; every result set of a script is spilled.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kRows = 300'000;

// Every g-th row carries a json value whose server text holds a line break.
const std::string kBigSelect =
    "SELECT g, 'row ' || g AS label, CASE WHEN g % 1000 = 0 THEN E'{\"a\":\\n' || g || '}' END::json AS doc "
    "FROM generate_series(1, " + std::to_string(kRows) + ") g";

std::size_t files_in(const fs::path& folder) {
  std::error_code error;
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder, error)) ++count;
  return count;
}

class ResultStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    cache_ = fs::temp_directory_path() / ("vantora-streams-" + new_uuid_v4());
    fs::create_directories(cache_);
    ::setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    folder_ = cache_ / "vantora" / "results";
    database_ = std::make_unique<ScratchDatabase>("vantora_streams");
    core_ = std::make_unique<Core>();
    core_->connect("s", database_->request());
  }
  static void TearDownTestSuite() {
    core_.reset();
    database_.reset();
    ::unsetenv("XDG_CACHE_HOME");
    std::error_code ignored;
    fs::remove_all(cache_, ignored);
  }
  void SetUp() override { VANTORA_REQUIRE_TEST_SERVER(); }

  static nlohmann::ordered_json run(const std::string& sql, const std::string& tab, std::int64_t limit = 1000,
                                    const std::string& execution_id = new_uuid_v4()) {
    return core_->ok("db_execute_query", {{"serverId", "s"}, {"sessionId", tab}, {"sql", sql}, {"limit", limit},
                                          {"executionId", execution_id}, {"stream", true}});
  }
  // Polls the stream's status until it has ended (the test's own time-out ends a hang).
  static nlohmann::ordered_json ended(const std::string& handle) {
    for (;;) {
      auto status = core_->ok("db_result_status", {{"handle", handle}});
      if (status["complete"] == true) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static nlohmann::ordered_json window(const std::string& handle, std::int64_t offset, std::int64_t count) {
    return core_->ok("db_result_rows", {{"handle", handle}, {"offset", offset}, {"count", count}});
  }

  static inline fs::path cache_;
  static inline fs::path folder_;
  static inline std::unique_ptr<ScratchDatabase> database_;
  static inline std::unique_ptr<Core> core_;
};

TEST_F(ResultStreams, ARunPastThePageAnswersWithItsFirstRowsAndStreamsTheRest) {
  const auto reply = run(kBigSelect, "big");
  ASSERT_EQ(reply["status"], "completed") << reply.dump().substr(0, 500);
  const auto& result = reply["result"];
  ASSERT_TRUE(result.contains("stream")) << reply.dump().substr(0, 500);
  EXPECT_EQ(result["rows"].size(), 1000u);
  EXPECT_EQ(result["rows"][999][0], 1000);
  EXPECT_TRUE(result["hasMore"]);
  const std::string handle = result["stream"]["handle"];

  const auto status = ended(handle);
  EXPECT_EQ(status["status"], "completed") << status.dump();
  EXPECT_EQ(status["rowsReceived"], kRows);
  EXPECT_EQ(status["commandTag"], "SELECT " + std::to_string(kRows));
  EXPECT_EQ(status["columns"][2]["dataType"], "json");
  EXPECT_EQ(status["transactionStatus"], "idle");

  // Windows at the start, across a checkpoint in the middle, and past the end read back exactly.
  struct Case {
    std::int64_t offset, count, expected_count;
  };
  for (const auto& [offset, count, expected_count] :
       {Case{0, 300, 300}, Case{149'990, 500, 500}, Case{kRows - 10, 200, 10}, Case{kRows + 5, 10, 0}}) {
    const auto rows = window(handle, offset, count);
    ASSERT_EQ(rows["rows"].size(), static_cast<std::size_t>(expected_count)) << offset;
    EXPECT_EQ(rows["complete"], true);
    for (std::size_t index = 0; index < rows["rows"].size(); ++index) {
      const auto g = offset + static_cast<std::int64_t>(index) + 1;
      const auto& row = rows["rows"][index];
      ASSERT_EQ(row[0], g) << offset;
      ASSERT_EQ(row[1], "row " + std::to_string(g));
      if (g % 1000 == 0) {
        ASSERT_EQ(row[2], "{\"a\":\n" + std::to_string(g) + "}");
      } else {
        ASSERT_TRUE(row[2].is_null());
      }
    }
  }
  EXPECT_TRUE(core_->ok("db_result_close", {{"handle", handle}})["closed"]);
}

TEST_F(ResultStreams, CancelStopsTheStreamAndTheSessionGoesOn) {
  const auto execution_id = new_uuid_v4();
  const auto reply = run("SELECT generate_series(1, 200000000) AS g, repeat('x', 50)", "cancel", 100, execution_id);
  ASSERT_TRUE(reply["result"].contains("stream")) << reply.dump().substr(0, 500);
  const std::string handle = reply["result"]["stream"]["handle"];
  EXPECT_EQ(reply["transactionStatus"], "active");
  EXPECT_TRUE(core_->ok("db_cancel_query", {{"executionId", execution_id}})["success"]);
  const auto status = ended(handle);
  EXPECT_EQ(status["status"], "cancelled");
  EXPECT_LT(status["rowsReceived"].get<std::int64_t>(), 200'000'000);
  // The rows received before the cancel stay readable.
  EXPECT_EQ(window(handle, 0, 1)["rows"][0][0], 1);
  const auto after = run("SELECT 7", "cancel");
  EXPECT_EQ(after["status"], "completed");
  EXPECT_EQ(after["result"]["rows"].dump(), "[[7]]");
  EXPECT_EQ(after["transactionStatus"], "idle");
}

TEST_F(ResultStreams, ClosingANewRunOrTheTabFreesTheFile) {
  ASSERT_EQ(files_in(folder_), 0u);
  const auto first = run("SELECT g FROM generate_series(1, 5000) g", "close", 10);
  const std::string handle = first["result"]["stream"]["handle"];
  ended(handle);
  ASSERT_EQ(files_in(folder_), 1u);
  // Owner-only, in a folder of the core's own.
  EXPECT_EQ(fs::status(*fs::directory_iterator(folder_)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(core_->ok("db_result_close", {{"handle", handle}})["closed"]);
  EXPECT_EQ(files_in(folder_), 0u);
  EXPECT_EQ(core_->rejected("db_result_rows", {{"handle", handle}, {"offset", 0}, {"count", 1}}),
            "No result with this handle is open");
  EXPECT_FALSE(core_->ok("db_result_close", {{"handle", handle}})["closed"]);

  // A new run in the tab closes the stream of the last one, even while it still streams.
  const auto streaming = run("SELECT generate_series(1, 200000000) AS g", "close", 10);
  const std::string old_handle = streaming["result"]["stream"]["handle"];
  const auto small = run("SELECT 1", "close");
  EXPECT_FALSE(small["result"].contains("stream"));
  EXPECT_EQ(core_->rejected("db_result_status", {{"handle", old_handle}}), "No result with this handle is open");
  EXPECT_EQ(files_in(folder_), 0u);  // a result that fits the page keeps no file

  // Closing the tab's session closes its streams.
  const auto last = run("SELECT g FROM generate_series(1, 5000) g", "close", 10);
  ended(last["result"]["stream"]["handle"]);
  core_->ok("db_close_session", {{"serverId", "s"}, {"sessionId", "close"}});
  EXPECT_EQ(files_in(folder_), 0u);
}

TEST_F(ResultStreams, EveryResultSetOfAScriptIsSpilledAndTheLastStreams) {
  const auto reply = run(
      "SELECT g FROM generate_series(1, 5000) g;\n"
      "SELECT 3;\n"
      "SELECT 'x' || g FROM generate_series(1, 3000) g",
      "script", 100);
  ASSERT_EQ(reply["status"], "completed") << reply.dump().substr(0, 500);
  const auto& statements = reply["statements"];
  ASSERT_EQ(statements.size(), 3u);
  const auto& first = statements[0]["result"];
  EXPECT_EQ(first["stream"]["complete"], true);
  EXPECT_EQ(first["stream"]["rowsReceived"], 5000);
  EXPECT_FALSE(statements[1]["result"].contains("stream"));
  EXPECT_EQ(window(first["stream"]["handle"], 4999, 5)["rows"].dump(), "[[5000]]");
  const std::string last = reply["result"]["stream"]["handle"];
  EXPECT_EQ(ended(last)["rowsReceived"], 3000);
  EXPECT_EQ(window(last, 2999, 1)["rows"].dump(), R"([["x3000"]])");
}

TEST_F(ResultStreams, FilesOfEndedProcessesAreRemovedAtStart) {
  fs::create_directories(folder_);
  const auto stale = folder_ / ("999999999-" + new_uuid_v4() + ".rows");  // above any pid_max
  const auto live = folder_ / (std::to_string(::getpid()) + "-" + new_uuid_v4() + ".rows");
  const auto other = folder_ / "notes.txt";
  for (const auto& path : {stale, live, other}) std::ofstream(path) << "x";
  { Core restarted; }
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  for (const auto& path : {live, other}) fs::remove(path);
}

}  // namespace
}  // namespace vantora::test
