// A result of 300,000 rows of about 330 bytes (some 100 MB as row arrays) streams past the page
// into its spill file while the process's peak resident memory grows by less than 48 MiB; its
// last window reads back. Runs as its own process: the peak is the whole process's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../integration/test_support.h"
#include "process_memory.h"
#include "runtime/uuid.h"

namespace vantora::test {
namespace {

constexpr std::int64_t kRows = 300'000;
constexpr std::int64_t kMemoryBoundKiB = 48 * 1024;

TEST(ResultStreamMemory, ThreeHundredThousandWideRowsStreamInBoundedMemory) {
  VANTORA_REQUIRE_TEST_SERVER();
  const auto cache = std::filesystem::temp_directory_path() / ("vantora-stream-memory-" + new_uuid_v4());
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  ScratchDatabase database("stream_memory");
  Core core;
  core.connect("m", database.request());

  reset_peak();
  const std::int64_t before = status_kib("VmRSS");
  const auto reply = core.ok(
      "db_execute_query",
      {{"serverId", "m"}, {"sessionId", "t"}, {"limit", 1000}, {"stream", true},
       {"sql", "SELECT g, md5(g::text) AS a, md5((g + 1)::text) AS b, repeat('y', 200) AS pad, g * 1.5 AS half "
               "FROM generate_series(1, " + std::to_string(kRows) + ") g"}});
  ASSERT_TRUE(reply["result"].contains("stream")) << reply.dump().substr(0, 300);
  const std::string handle = reply["result"]["stream"]["handle"];
  nlohmann::ordered_json status;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = core.ok("db_result_status", {{"handle", handle}});
  } while (status["complete"] != true);
  const std::int64_t growth = status_kib("VmHWM") - before;

  EXPECT_EQ(status["status"], "completed");
  EXPECT_EQ(status["rowsReceived"], kRows);
  EXPECT_LT(growth, kMemoryBoundKiB) << "peak grew by " << growth << " KiB";
  const auto last = core.ok("db_result_rows", {{"handle", handle}, {"offset", kRows - 1}, {"count", 1}});
  EXPECT_EQ(last["rows"][0][0], kRows);
  EXPECT_EQ(last["rows"][0][3], std::string(200, 'y'));
  core.ok("db_result_close", {{"handle", handle}});
  std::filesystem::remove_all(cache);
}

}  // namespace
}  // namespace vantora::test
