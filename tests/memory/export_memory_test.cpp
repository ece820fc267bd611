// A million-row export to CSV and to JSON lines, in this process: the file reads back with the
// same rows (the server's own COPY loads it), and the process's peak resident memory grows by
// less than 64 MiB while the export runs, whatever the result's size.
// Runs as its own process: the peak is the whole process's, and other tests would move it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../integration/export_support.h"
#include "process_memory.h"
#include "runtime/uuid.h"

namespace vantora::test {
namespace {

constexpr const char* kServer = "memory-server";
constexpr std::int64_t kRows = 1'000'000;
constexpr std::int64_t kMemoryBoundKiB = 64 * 1024;

class ExportMemoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = new ScratchDatabase("export_memory");
    database_->sql(
        "CREATE TABLE million AS SELECT g::int8 AS id, "
        "'row ' || g || CASE WHEN g % 7 = 0 THEN ', \"quoted\"' || chr(10) || 'line' ELSE '' END AS label, "
        "(g * 1.25)::numeric AS amount, g % 2 = 0 AS flag, "
        "CASE WHEN g % 5 = 0 THEN NULL WHEN g % 5 = 1 THEN '' ELSE md5(g::text) END AS note, "
        "pg_catalog.jsonb_build_object('n', g, 'big', 9007199254740993 + g) AS doc "
        "FROM generate_series(1, " + std::to_string(kRows) + ") g");
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    core_.connect(kServer, database_->request());
  }

  // Exports the table; returns the growth of the peak resident size in KiB.
  std::int64_t export_growth_kib(const std::string& path, const std::string& format) {
    const nlohmann::json source = {{"table", {{"schemaName", "public"}, {"tableName", "million"}}}};
    const auto args = export_args(kServer, new_uuid_v4(), path, format, source);
    reset_peak();
    const std::int64_t before = status_kib("VmRSS");
    auto reply = core_.ok("db_export_rows", args);
    const std::int64_t peak = status_kib("VmHWM");
    EXPECT_EQ(reply["status"], "completed") << reply.dump();
    EXPECT_EQ(reply["rowCount"], kRows);
    return peak - before;
  }

  static inline ScratchDatabase* database_ = nullptr;
  Core core_;
  ExportFolder folder_;
};

TEST_F(ExportMemoryTest, MillionRowsToCsvReadBackInBoundedMemory) {
  const auto path = folder_.file("million.csv");
  const auto growth = export_growth_kib(path, "csv");
  EXPECT_LT(growth, kMemoryBoundKiB) << "peak grew by " << growth << " KiB";
  database_->sql("CREATE TABLE million_csv (LIKE million)");
  EXPECT_EQ(copy_file_into("COPY million_csv FROM STDIN (FORMAT csv, HEADER)", path, database_->name()), kRows);
  EXPECT_EQ(rows_differing(*database_, "million", "million_csv"), "0");
}

TEST_F(ExportMemoryTest, MillionRowsToJsonLinesReadBackInBoundedMemory) {
  const auto path = folder_.file("million.jsonl");
  const auto growth = export_growth_kib(path, "jsonl");
  EXPECT_LT(growth, kMemoryBoundKiB) << "peak grew by " << growth << " KiB";
  database_->sql("CREATE TABLE million_json (doc jsonb)");
  EXPECT_EQ(copy_file_into("COPY million_json FROM STDIN (FORMAT csv, QUOTE e'\\x01', DELIMITER e'\\x02')", path,
                           database_->name()),
            kRows);
  database_->sql(
      "CREATE VIEW million_from_json AS "
      "SELECT r.* FROM million_json, pg_catalog.jsonb_populate_record(NULL::million, doc) r");
  EXPECT_EQ(rows_differing(*database_, "million", "million_from_json"), "0");
}

}  // namespace
}  // namespace vantora::test
