// Exports through db_export_rows against the real server: what the file holds (read back by
// the server's own COPY), filters whose text must stay literal, and the paths that must leave
// nothing under the chosen name: a cancel, an error in the middle of the rows, a refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "export_support.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServer = "export-server";
// Turns a hang into a failure; nothing here comes near it.
constexpr auto kHangBound = 60s;

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class ExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = new ScratchDatabase("export");
    database_->sql("CREATE TABLE words (id int PRIMARY KEY, word text)");
    database_->sql(
        "INSERT INTO words VALUES (1, 'a''b'), (2, '50%'), (3, 'x_y'), (4, 'back\\slash'), "
        "(5, '''; DROP TABLE words; --'), (6, 'plain'), (7, 'comma, \"quoted\"' || chr(10) || 'line'), "
        "(8, ''), (9, NULL), (10, '\\.')");
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    core_.connect(kServer, database_->request());
  }

  nlohmann::ordered_json export_to(const std::string& path, const std::string& format, nlohmann::json source) {
    return core_.ok("db_export_rows", export_args(kServer, new_uuid_v4(), path, format, std::move(source)));
  }

  static inline ScratchDatabase* database_ = nullptr;
  Core core_;
  ExportFolder folder_;
};

TEST_F(ExportTest, CsvReadsBackWithEveryValueNullAndEmptyTextApart) {
  const auto path = folder_.file("words.csv");
  auto reply = export_to(path, "csv", {{"table", {{"schemaName", "public"}, {"tableName", "words"}}}});
  EXPECT_EQ(reply["status"], "completed");
  EXPECT_EQ(reply["rowCount"], 10);
  EXPECT_EQ(reply["path"], path);
  const auto bytes = read_file(path);
  EXPECT_EQ(reply["byteCount"], bytes.size());
  EXPECT_EQ(bytes.substr(0, 9), "id,word\r\n");
  EXPECT_NE(bytes.find("7,\"comma, \"\"quoted\"\"\nline\"\r\n"), std::string::npos);

  database_->sql("CREATE TABLE words_csv (LIKE words)");
  EXPECT_EQ(copy_file_into("COPY words_csv FROM STDIN (FORMAT csv, HEADER)", path, database_->name()), 10);
  EXPECT_EQ(rows_differing(*database_, "words", "words_csv"), "0");
}

TEST_F(ExportTest, JsonLinesHoldOneRowObjectPerLineInColumnOrder) {
  const auto path = folder_.file("words.jsonl");
  auto reply = export_to(path, "jsonl", {{"sql", "SELECT id, word, 9007199254740993::int8 AS big FROM words"}});
  EXPECT_EQ(reply["status"], "completed");
  const auto bytes = read_file(path);
  EXPECT_NE(bytes.find("{\"id\":9,\"word\":null,\"big\":9007199254740993}\n"), std::string::npos);

  // Repeated names numbered; documents as stored, one line each.
  const auto documents = folder_.file("documents.jsonl");
  export_to(documents, "jsonl",
            {{"sql", "SELECT 1 AS x, 2 AS x, '{\"b\":1.10,\n\"a\":1,\"a\":2}'::json AS j, 'null'::jsonb AS n, NULL::jsonb AS sql_null"}});
  EXPECT_EQ(read_file(documents), "{\"x\":1,\"x (2)\":2,\"j\":{\"b\":1.10, \"a\":1,\"a\":2},\"n\":null,\"sql_null\":null}\n");

  // One line, one document: loaded as jsonb values (a quote and delimiter that never occur).
  database_->sql("CREATE TABLE words_json (doc jsonb)");
  EXPECT_EQ(copy_file_into("COPY words_json FROM STDIN (FORMAT csv, QUOTE e'\\x01', DELIMITER e'\\x02')", path,
                           database_->name()),
            10);
  database_->sql("CREATE VIEW words_from_json AS SELECT (doc->>'id')::int AS id, doc->>'word' AS word FROM words_json");
  EXPECT_EQ(rows_differing(*database_, "words", "words_from_json"), "0");
}

TEST_F(ExportTest, FilterTextStaysLiteralAndSortIsKept) {
  struct Case {
    std::string op;
    std::string value;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      {"contains", "'", {5, 1}},          {"contains", "%", {2}},  {"contains", "_", {3}},
      {"contains", "\\", {10, 4}},        {"contains", "b", {5, 4, 1}},  // "TABLE": any letter case
      {"equals", "'; DROP TABLE words; --", {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op + " " + c.value);
    const auto path = folder_.file("filtered.csv");
    nlohmann::json table = {{"schemaName", "public"},
                            {"tableName", "words"},
                            {"orderBy", "id"},
                            {"orderDir", "desc"},
                            {"filters", {{{"column", "word"}, {"op", c.op}, {"value", c.value}}}}};
    EXPECT_EQ(export_to(path, "csv", {{"table", table}})["status"], "completed");
    std::vector<int> ids;
    std::istringstream lines(read_file(path));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) ids.push_back(std::stoi(line));
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_EQ(database_->sql("SELECT count(*) FROM words")[0], "10");
}

// A table is written in the order of its pages: the sort column, then the key, else the row
// position (here rows moved by an UPDATE, so storage order is not the order they were added).
TEST_F(ExportTest, ATableIsWrittenInTheOrderOfItsPages) {
  database_->sql(
      "CREATE TABLE moved (v int, w text); INSERT INTO moved SELECT g, 'w' FROM generate_series(1, 60) g;"
      "UPDATE moved SET w = 'again' WHERE v % 3 = 0;"
      "CREATE TABLE keyed (id int PRIMARY KEY, g int); INSERT INTO keyed SELECT 61 - g, g % 2 FROM generate_series(1, 60) g;");
  const auto first_column = [this](const nlohmann::json& table) {
    const auto path = folder_.file("ordered.csv");
    EXPECT_EQ(export_to(path, "csv", {{"table", table}})["status"], "completed");
    std::vector<std::string> values;
    std::istringstream lines(read_file(path));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) values.push_back(line.substr(0, line.find(',')));
    return values;
  };
  EXPECT_EQ(first_column({{"schemaName", "public"}, {"tableName", "moved"}}),
            database_->sql("SELECT v FROM moved ORDER BY ctid"));
  EXPECT_EQ(first_column({{"schemaName", "public"}, {"tableName", "keyed"}, {"orderBy", "g"}, {"orderDir", "desc"}}),
            database_->sql("SELECT id FROM keyed ORDER BY g DESC, id DESC"));
}

TEST_F(ExportTest, CancelledExportLeavesNoFileAndNeverHeldTheServer) {
  const auto id = new_uuid_v4();
  const auto path = folder_.file("endless.csv");
  auto running = core_.start(
      "db_export_rows",
      export_args(kServer, id, path, "csv", {{"sql", "SELECT generate_series(1, 1000000000) AS g, repeat('x', 50)"}}));

  // Rows are arriving...
  const auto give_up = std::chrono::steady_clock::now() + kHangBound;
  nlohmann::ordered_json progress;
  do {
    std::this_thread::sleep_for(20ms);
    progress = core_.ok("db_export_progress", {{"exportId", id}});
  } while (progress["rowCount"] == 0 && std::chrono::steady_clock::now() < give_up);
  ASSERT_EQ(progress["running"], true);
  ASSERT_GT(progress["rowCount"].get<std::int64_t>(), 0);

  // ... while the server's own connection still answers ...
  auto other = core_.ok("db_execute_query", {{"serverId", kServer}, {"sql", "SELECT 1 AS one"}});
  EXPECT_EQ(other["status"], "completed");
  EXPECT_EQ(core_.ok("db_export_progress", {{"exportId", id}})["running"], true);

  // ... and a cancel ends it with nothing under the chosen name, nor beside it.
  EXPECT_EQ(core_.ok("db_cancel_query", {{"executionId", id}})["success"], true);
  ASSERT_EQ(running.wait_for(kHangBound), std::future_status::ready);
  auto reply = running.get();
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value["status"], "cancelled");
  EXPECT_EQ(folder_.names(), std::vector<std::string>{});
  EXPECT_EQ(core_.ok("db_export_progress", {{"exportId", id}})["running"], false);
}

TEST_F(ExportTest, ErrorAmongTheRowsFailsAndKeepsTheEarlierFile) {
  const auto path = folder_.file("report.csv");
  std::ofstream(path) << "earlier export\n";
  auto reply = export_to(path, "csv", {{"sql", "SELECT 1 / (50000 - g) FROM generate_series(1, 100000) g"}});
  EXPECT_EQ(reply["status"], "error");
  EXPECT_NE(reply["error"].get<std::string>().find("division by zero"), std::string::npos) << reply["error"];
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"report.csv"});
  EXPECT_EQ(read_file(path), "earlier export\n");
}

TEST_F(ExportTest, RefusalsAndUnwritableFoldersWriteNothing) {
  const auto path = folder_.file("x.csv");
  const nlohmann::json sql = {{"sql", "SELECT 1"}};
  struct Case {
    nlohmann::json args;
    std::string rejection;
  };
  const std::vector<Case> cases = {
      {export_args(kServer, new_uuid_v4(), path, "xlsx", sql), "Unknown export format: xlsx"},
      {export_args(kServer, "not-an-id", path, "csv", sql), "is not a lower-case UUID v4"},
      {export_args(kServer, new_uuid_v4(), path, "csv", nlohmann::json::object()), "exactly one of `sql` and `table`"},
      {export_args(kServer, new_uuid_v4(), path, "csv",
                   {{"table", {{"schemaName", "public"}, {"tableName", "words"}, {"orderBy", "id"}, {"orderDir", "sideways"}}},
                    {"sql", nullptr}}),
       "Invalid sort direction"},
      {export_args("nowhere", new_uuid_v4(), path, "csv", sql), "No connection found for server 'nowhere'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto text = core_.rejected("db_export_rows", c.args);
    EXPECT_NE(text.find(c.rejection), std::string::npos) << text;
  }
  struct Failing {
    std::string path;
    std::string error;
  };
  const std::vector<Failing> failing = {
      {"relative.csv", "must be an absolute file path"},
      {folder_.file("missing/x.csv"), "Cannot create a file in"},
      {folder_.file(""), "must be an absolute file path"},
  };
  for (const auto& f : failing) {
    SCOPED_TRACE(f.path);
    auto reply = export_to(f.path, "csv", sql);
    EXPECT_EQ(reply["status"], "error");
    EXPECT_NE(reply["error"].get<std::string>().find(f.error), std::string::npos) << reply["error"];
  }
  EXPECT_EQ(folder_.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vantora::test
