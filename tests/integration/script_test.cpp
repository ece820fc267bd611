// Texts of several statements against the real server: every statement's outcome in order, the
// first failure with its place in the text, each statement ending on its own (seen from
// another session), a transaction the text opens left open, notices with their statement, and
// the splitter's table of cases run for real.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace vantora::test {
namespace {

class Scripts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("vantora_script");
    core_ = std::make_unique<Core>();
    core_->connect("s", database_->request());
  }
  static void TearDownTestSuite() {
    core_.reset();
    database_.reset();
  }
  void SetUp() override { VANTORA_REQUIRE_TEST_SERVER(); }

  static nlohmann::ordered_json run(const std::string& sql, const std::string& tab = "tab-1") {
    return core_->ok("db_execute_query", {{"serverId", "s"}, {"sessionId", tab}, {"sql", sql}});
  }
  static std::vector<std::string> tags(const nlohmann::ordered_json& response) {
    std::vector<std::string> found;
    for (const auto& statement : response["statements"]) found.push_back(statement.value("commandTag", "-"));
    return found;
  }

  static inline std::unique_ptr<ScratchDatabase> database_;
  static inline std::unique_ptr<Core> core_;
};

TEST_F(Scripts, FiveStatementsGiveFiveOutcomesInOrder) {
  const std::string sql =
      "CREATE TABLE five (id int PRIMARY KEY, name text);\n"
      "INSERT INTO five VALUES (1, 'a'), (2, 'b') RETURNING id;\n"
      "SELECT name FROM five ORDER BY id;\n"
      "SELECT count(*) AS n, max(id) AS top FROM five;\n"
      "UPDATE five SET name = 'c' WHERE id = 2";
  const auto response = run(sql);
  ASSERT_EQ(response["status"], "completed") << response.dump();
  EXPECT_EQ(tags(response), (std::vector<std::string>{"CREATE TABLE", "INSERT 0 2", "SELECT 2", "SELECT 1", "UPDATE 1"}));
  const auto& s = response["statements"];
  std::vector<std::string> kinds;
  for (const auto& statement : s) kinds.push_back(statement["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"command", "rows", "rows", "rows", "command"}));
  // Each result set keeps its own columns and rows.
  EXPECT_EQ(s[1]["result"]["rows"].dump(), "[[1],[2]]");
  EXPECT_EQ(s[2]["result"]["columns"][0]["name"], "name");
  EXPECT_EQ(s[2]["result"]["rows"].dump(), R"([["a"],["b"]])");
  EXPECT_EQ(s[3]["result"]["columns"].size(), 2u);
  EXPECT_EQ(s[3]["result"]["rows"].dump(), "[[2,2]]");
  EXPECT_EQ(s[4]["rowsAffected"], 1);
  EXPECT_FALSE(s[4].contains("result"));
  // The last statement's rows are the reply's own result (none here: an UPDATE), as for one statement.
  EXPECT_EQ(response["result"]["rows"].dump(), "[]");
  // Offsets point at each statement in the text.
  for (const auto& statement : s) {
    const auto text = sql.substr(statement["offset"].get<std::size_t>(), statement["length"].get<std::size_t>());
    EXPECT_EQ(text.substr(0, 6), statement["commandTag"].get<std::string>().substr(0, 6));
  }
  EXPECT_FALSE(response.contains("failedStatement"));
  EXPECT_EQ(response["transactionStatus"], "idle");
}

TEST_F(Scripts, TheFirstFailureStopsTheTextAndKeepsWhatRanBefore) {
  // "é" is two bytes: positions count characters, as the server and the page do.
  const std::string sql =
      "CREATE TABLE kept (v text);\n"
      "INSERT INTO kept VALUES ('é');\n"
      "SELECT v FROM kept WHERE nosuch = 1;\n"
      "INSERT INTO kept VALUES ('never')";
  const auto response = run(sql);
  ASSERT_EQ(response["status"], "error");
  EXPECT_EQ(response["failedStatement"], 2);
  EXPECT_EQ(response["error"], "Query failed: db error: ERROR: column \"nosuch\" does not exist");
  const auto& statements = response["statements"];
  ASSERT_EQ(statements.size(), 3u);  // the fourth never ran
  const auto& failed = statements[2];
  EXPECT_EQ(failed["status"], "error");
  const std::u32string before = U"CREATE TABLE kept (v text);\nINSERT INTO kept VALUES ('é');\n";
  EXPECT_EQ(failed["offset"], before.size());
  EXPECT_EQ(failed["errorFields"]["sqlState"], "42703");
  // The server points at "nosuch": its place in the whole text, counted from 1.
  EXPECT_EQ(failed["errorFields"]["position"], before.size() + std::u32string(U"SELECT v FROM kept WHERE ").size() + 1);
  EXPECT_FALSE(response.contains("result"));
  // The first two were committed, each on its own: another session sees them.
  EXPECT_EQ(database_->sql("SELECT string_agg(v, ',') FROM kept")[0], "é");
  EXPECT_EQ(response["transactionStatus"], "idle");
}

TEST_F(Scripts, ATransactionTheTextOpensStaysOpen) {
  const auto response = run("BEGIN; CREATE TABLE pending (i int); INSERT INTO pending VALUES (1)", "tab-tx");
  ASSERT_EQ(response["status"], "completed");
  EXPECT_EQ(tags(response), (std::vector<std::string>{"BEGIN", "CREATE TABLE", "INSERT 0 1"}));
  EXPECT_EQ(response["transactionStatus"], "inTransaction");
  EXPECT_EQ(database_->sql("SELECT count(*) FROM pg_class WHERE relname = 'pending'")[0], "0");
  // The tab's next run continues the same transaction; its COMMIT makes the work visible.
  const auto commit = run("INSERT INTO pending VALUES (2); COMMIT", "tab-tx");
  EXPECT_EQ(commit["transactionStatus"], "idle");
  EXPECT_EQ(database_->sql("SELECT count(*) FROM pending")[0], "2");
}

TEST_F(Scripts, TheSessionsStringSettingIsFollowedStatementByStatement) {
  // After the SET, a backslash escapes the quote: the semicolon after it is inside the string.
  const auto response = run("SET standard_conforming_strings = off; SELECT 'a\\';b' AS v; RESET standard_conforming_strings",
                            "tab-strings");
  ASSERT_EQ(response["status"], "completed") << response.dump();
  ASSERT_EQ(response["statements"].size(), 3u);
  EXPECT_EQ(response["statements"][1]["result"]["rows"].dump(), R"([["a';b"]])");
}

TEST_F(Scripts, NoticesComeWithTheStatementThatRaisedThem) {
  const auto response = run(
      "SELECT 1;\n"
      "DO $$ BEGIN RAISE NOTICE 'first %', 1; RAISE WARNING 'careful' USING HINT = 'look'; END $$;\n"
      "DROP TABLE IF EXISTS not_there");
  ASSERT_EQ(response["status"], "completed");
  const auto& s = response["statements"];
  EXPECT_EQ(s[0]["notices"].size(), 0u);
  EXPECT_EQ(s[1]["notices"].dump(),
            R"([{"severity":"NOTICE","message":"first 1"},{"severity":"WARNING","message":"careful","hint":"look"}])");
  ASSERT_EQ(s[2]["notices"].size(), 1u);
  EXPECT_EQ(s[2]["notices"][0]["message"], "table \"not_there\" does not exist, skipping");
}

TEST_F(Scripts, OneStatementAnswersAsBefore) {
  const auto response = run("  SELECT 42 AS answer;  ");
  ASSERT_EQ(response["status"], "completed");
  EXPECT_EQ(response["result"]["rows"].dump(), "[[42]]");
  ASSERT_EQ(response["statements"].size(), 1u);
  const auto& only = response["statements"][0];
  EXPECT_EQ(only["offset"], 2);
  EXPECT_EQ(only["length"], 19);
  EXPECT_FALSE(only.contains("result"));  // it travels once, as the reply's result
  const auto failed = run("SELECT 1 +");
  EXPECT_EQ(failed["failedStatement"], 0);
  EXPECT_EQ(failed["statements"][0]["errorFields"]["position"], 11);
}

TEST_F(Scripts, ACancelledStatementEndsTheText) {
  const std::string id = "5b0e8d8c-2a7f-4c1e-9f44-0d9a3c1b2e77";
  auto running = core_->start("db_execute_query", {{"serverId", "s"},
                                                   {"sessionId", "tab-cancel"},
                                                   {"executionId", id},
                                                   {"sql", "SELECT 1; SELECT pg_sleep(30); SELECT 3"}});
  // The cancel may come before the run is registered: retried until it is found.
  for (;;) {
    auto cancel = core_->ok("db_cancel_query", {{"executionId", id}});
    if (cancel["success"] == true) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto response = running.get().value;
  EXPECT_EQ(response["status"], "cancelled");
  ASSERT_GE(response["statements"].size(), 1u);
  EXPECT_LE(response["statements"].size(), 2u);  // the third never ran
  EXPECT_FALSE(response.contains("failedStatement"));
}

// The splitter's cases, run for real: the server agrees that each piece is one statement
// (a piece the splitter cut wrongly would fail or be refused as several commands).
TEST_F(Scripts, TheSplittersCasesRunStatementByStatement) {
  std::ifstream file(std::string(VANTORA_TEST_DATA_DIR) + "/statement_split_cases.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto cases = nlohmann::json::parse(text.str()).at("cases");
  int checked = 0;
  for (const auto& c : cases) {
    if (!c.value("runnable", false)) continue;
    const auto response = run(c.at("text").get<std::string>(), "tab-cases");
    EXPECT_EQ(response["status"], "completed") << c.at("name") << response.dump();
    EXPECT_EQ(response["statements"].size(), c.at("statements").size()) << c.at("name");
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

}  // namespace
}  // namespace vantora::test
