// Results larger than the page against the real server: the run answers with its first rows and
// a handle, the rest streams into a spill file of the cache folder; windows at the start, middle
// and end read back exactly; a cancel stops the stream and leaves the session usable; closing
// (or a new run in the tab) frees the file; every result set of a script is spilled; an export
// of a streamed result writes from its file the same bytes as an export run directly, waiting
// for a stream that still runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "export_support.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Turns a hang into a failure; nothing here comes near it.
constexpr auto kHangBound = 60s;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

namespace vantora::test {
namespace {

// Values whose export has rules of its own: NULL and empty text apart, texts a spreadsheet would
// run, numbers that look like them, quotes and line breaks, a json document printed over two
// lines, float NaN (null in the page's JSON), a repeated column name, and one value past the
// page's cut (whole in the file, cut in the grid's window).
const std::string kTrickySelect =
    "SELECT g, 'v' || g AS a, g * 2 AS a, CASE WHEN g % 3 = 0 THEN NULL ELSE '' END AS blank, "
    "'=1+' || g AS formula, '-' || g AS negative, 'x,\"y\"' || E'\\r\\n' || g AS quoted, "
    "('{\"k\":' || E'\\n' || g || '}')::json AS doc, 'NaN'::float8 AS nan, (g / 7.0)::numeric(12, 4) AS ratio, "
    "g % 2 = 0 AS even, '\\x00ff'::bytea AS bytes, "
    "CASE WHEN g = 3 THEN repeat('z', 5 * 1024 * 1024) END AS big "
    "FROM generate_series(1, 3000) g";

TEST_F(ResultStreams, AnExportOfTheSpillFileEqualsTheExportRunDirectly) {
  const auto reply = run(kTrickySelect, "export", 10);
  ASSERT_TRUE(reply["result"].contains("stream")) << reply.dump().substr(0, 500);
  const std::string handle = reply["result"]["stream"]["handle"];
  ASSERT_EQ(ended(handle)["status"], "completed");
  // The grid's window cuts the long value and says so.
  const auto third = window(handle, 2, 1);
  ASSERT_EQ(third["truncatedValues"].size(), 1u) << third.dump().substr(0, 300);
  EXPECT_EQ(third["truncatedValues"][0]["column"], "big");

  ExportFolder folder;
  for (const std::string format : {"csv", "jsonl"}) {
    const auto direct_path = folder.file("direct." + format);
    const auto spilled_path = folder.file("spilled." + format);
    const auto direct =
        core_->ok("db_export_rows", export_args("s", new_uuid_v4(), direct_path, format, {{"sql", kTrickySelect}}));
    const auto spilled = core_->ok(
        "db_export_rows", export_args("s", new_uuid_v4(), spilled_path, format, {{"result", {{"handle", handle}}}}));
    ASSERT_EQ(direct["status"], "completed") << direct.dump();
    ASSERT_EQ(spilled["status"], "completed") << spilled.dump();
    EXPECT_EQ(spilled["rowCount"], 3000);
    EXPECT_EQ(spilled["byteCount"], direct["byteCount"]);
    const auto expected = file_text(direct_path);
    ASSERT_GT(expected.size(), std::size_t{5} << 20) << format;  // the long value is whole
    EXPECT_TRUE(file_text(spilled_path) == expected) << format;
  }
  // Another server's handle, or one that is closed, exports nothing.
  core_->ok("db_result_close", {{"handle", handle}});
  EXPECT_EQ(core_->rejected("db_export_rows", export_args("s", new_uuid_v4(), folder.file("gone.csv"), "csv",
                                                          {{"result", {{"handle", handle}}}})),
            "No result with this handle is open");
  EXPECT_EQ(core_->rejected("db_export_rows", export_args("s", new_uuid_v4(), folder.file("both.csv"), "csv",
                                                          {{"sql", "SELECT 1"}, {"result", {{"handle", handle}}}})),
            "command db_export_rows needs exactly one of `sql`, `table` and `result`");
}

TEST_F(ResultStreams, AnExportOfAStreamThatStillRunsWaitsForEveryRow) {
  // The last row waits for a lock another tab holds, so the stream runs until the test lets go.
  ASSERT_EQ(run("SELECT pg_advisory_lock(4242)", "holder")["status"], "completed");
  const auto reply = run(
      "SELECT g, CASE WHEN g = 200000 THEN nullif(pg_advisory_lock_shared(4242)::text, '') END AS waited "
      "FROM generate_series(1, 200000) g",
      "waiting", 100);
  ASSERT_TRUE(reply["result"].contains("stream")) << reply.dump().substr(0, 500);
  const std::string handle = reply["result"]["stream"]["handle"];
  ASSERT_EQ(reply["result"]["stream"]["complete"], false);

  ExportFolder folder;
  const auto id = new_uuid_v4();
  const auto path = folder.file("growing.csv");
  auto exporting = core_->start("db_export_rows", export_args("s", id, path, "csv", {{"result", {{"handle", handle}}}}));
  // The export is under way while the stream still runs...
  const auto give_up = std::chrono::steady_clock::now() + kHangBound;
  nlohmann::ordered_json progress;
  do {
    std::this_thread::sleep_for(20ms);
    progress = core_->ok("db_export_progress", {{"exportId", id}});
  } while (progress["rowCount"] == 0 && std::chrono::steady_clock::now() < give_up);
  ASSERT_GT(progress["rowCount"].get<std::int64_t>(), 0);
  EXPECT_EQ(core_->ok("db_result_status", {{"handle", handle}})["complete"], false);

  // ... and ends with the stream, every row in the file.
  ASSERT_EQ(run("SELECT pg_advisory_unlock(4242)", "holder")["status"], "completed");
  ASSERT_EQ(exporting.wait_for(kHangBound), std::future_status::ready);
  const auto done = exporting.get();
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(done.value["status"], "completed") << done.value.dump();
  EXPECT_EQ(done.value["rowCount"], 200000);
  const auto text = file_text(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200001);
  EXPECT_NE(text.find("\r\n199999,\r\n200000,\r\n"), std::string::npos);
}

TEST_F(ResultStreams, AnExportOfAStreamThatIsCancelledLeavesNoFile) {
  const auto execution_id = new_uuid_v4();
  const auto reply = run("SELECT generate_series(1, 200000000) AS g", "stopped", 100, execution_id);
  ASSERT_TRUE(reply["result"].contains("stream")) << reply.dump().substr(0, 500);
  const std::string handle = reply["result"]["stream"]["handle"];
  ExportFolder folder;
  auto exporting = core_->start("db_export_rows", export_args("s", new_uuid_v4(), folder.file("part.csv"), "csv",
                                                              {{"result", {{"handle", handle}}}}));
  EXPECT_TRUE(core_->ok("db_cancel_query", {{"executionId", execution_id}})["success"]);
  ASSERT_EQ(exporting.wait_for(kHangBound), std::future_status::ready);
  const auto done = exporting.get();
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(done.value["status"], "error");
  EXPECT_NE(done.value["error"].get<std::string>().find("before all of its rows arrived"), std::string::npos);
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantora::test
