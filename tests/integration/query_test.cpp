// db_execute_query against the real server: row limits, statement outcomes and their texts,
// the conversion of every type group, and the caller's execution id.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "connection/builtin_types.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;

// One scratch database and one core, connected as "q", serve the whole suite, so changes a test
// makes to `three` are seen by the tests after it. ValuesConvertByTypeGroup needs the row with id
// 1 to stay, and the sum in StatementsWithoutRowsCompleteEmpty needs `v` untouched by other tests.
class QueryExecution : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning here does not skip the tests, it only leaves both pointers null. SetUp therefore
    // has to stop each test before its body dereferences `core_`.
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("vantora_query");
    // The extension types, the enum and the domain get their oids when they are created, so a
    // fixed table cannot know them. `v` starts at 0 in each row because a later test sums it.
    database_->sql(
        "CREATE EXTENSION citext; CREATE EXTENSION ltree;"
        "CREATE TYPE mood AS ENUM ('ok', 'sad'); CREATE DOMAIN posint AS int4 CHECK (VALUE > 0);"
        "CREATE TABLE three (id int PRIMARY KEY, v int); INSERT INTO three VALUES (1, 0), (2, 0), (3, 0), (4, 0);");
    core_ = std::make_unique<Core>();
    core_->connect("q", database_->request());
  }
  static void TearDownTestSuite() {
    // The core goes before the database it is connected to: PostgreSQL refuses a plain DROP
    // DATABASE while sessions are open on it.
    core_.reset();
    database_.reset();
  }
  void SetUp() override { VANTORA_REQUIRE_TEST_SERVER(); }

  // Without `limit` the argument is left out altogether, so the command's own default applies. The
  // call goes through `ok`, so even a failing statement must come back as a successful reply, with
  // its failure in `status`.
  static nlohmann::ordered_json run(const std::string& sql, std::optional<std::int64_t> limit = std::nullopt) {
    nlohmann::json args = {{"serverId", "q"}, {"sql", sql}};
    if (limit) args["limit"] = *limit;
    return core_->ok("db_execute_query", args);
  }

  static inline std::unique_ptr<ScratchDatabase> database_;
  static inline std::unique_ptr<Core> core_;
};

TEST_F(QueryExecution, TheLimitBoundsRowsButNotTheCount) {
  // In each case `has_more` equals 1500 > limit, taken as signed numbers: true for 1499, 0, -1 and
  // the default of 1000, false for 1500. A limit of -1 keeps all 1500 rows and still expects true.
  const struct {
    std::optional<std::int64_t> limit;
    std::size_t rows;
    bool has_more;
  } cases[] = {
      {std::nullopt, 1000, true}, {1500, 1500, false}, {1499, 1499, true}, {0, 0, true}, {-1, 1500, true},
  };
  for (const auto& c : cases) {
    const auto response = run("SELECT generate_series(1, 1500) AS n", c.limit);
    const auto label = c.limit ? std::to_string(*c.limit) : std::string("default");
    ASSERT_EQ(response["status"], "completed") << label;
    const auto& result = response["result"];
    EXPECT_EQ(result["rows"].size(), c.rows) << label;
    EXPECT_EQ(result["totalRowCount"], 1500) << label;
    EXPECT_EQ(result["hasMore"], c.has_more) << label;
    EXPECT_EQ(result["columns"].dump(), R"([{"name":"n","dataType":"int4","isNullable":true}])") << label;
    // With a limit of 0 there is no row to index, and `c.rows - 1` would wrap around. Otherwise
    // the series starts at 1, so the last row's value equals the number of rows kept, which shows
    // that the limit keeps the first rows.
    if (c.rows > 0) {
      EXPECT_EQ(result["rows"][0][0], 1) << label;
      EXPECT_EQ(result["rows"][c.rows - 1][0], c.rows) << label;
    }
  }
}

TEST_F(QueryExecution, StatementsWithoutRowsCompleteEmpty) {
  for (const char* sql : {"SELECT 1 WHERE false", "UPDATE three SET v = v + 1 WHERE id <= 3", "", "-- only a comment",
                          "COPY (SELECT generate_series(1, 100000)) TO STDOUT"}) {
    const auto response = run(sql);
    EXPECT_EQ(response["status"], "completed") << sql;
    // Comparing the dumps fixes the order of the members as well as their values. The 100000 lines
    // of the COPY count neither as rows nor in `totalRowCount`.
    EXPECT_EQ(response["result"].dump(),
              nlohmann::ordered_json({{"executionId", response["executionId"]},
                                      {"columns", nlohmann::json::array()},
                                      {"rows", nlohmann::json::array()},
                                      {"totalRowCount", 0},
                                      {"hasMore", false}})
                  .dump())
        << sql;
    EXPECT_FALSE(response.contains("rowsAffected")) << sql;
    EXPECT_FALSE(response.contains("error")) << sql;
  }
  // Ids 1 to 3 go from 0 to 1 and id 4 stays at 0, giving 3; an UPDATE run twice would give 6.
  EXPECT_EQ(database_->sql("SELECT sum(v) FROM three")[0], "3");  // the UPDATE did change three rows
}

TEST_F(QueryExecution, FailuresAnswerWithTheServersText) {
  const struct {
    const char* sql;
    const char* error;
  } cases[] = {
      {"SELEC 1", "Query failed: db error: ERROR: syntax error at or near \"SELEC\""},
      {"SELECT $1", "Query failed: db error: ERROR: bind message supplies 0 parameters, but prepared statement \"\" requires 1"},
      {"SELECT * FROM missing", "Query failed: db error: ERROR: relation \"missing\" does not exist"},
      {"DO $$ BEGIN RAISE EXCEPTION 'boom' USING DETAIL = 'the detail', HINT = 'the hint'; END $$",
       "Query failed: db error: ERROR: boom\nDETAIL: the detail\nHINT: the hint"},
      {"SELECT 1 / 0 FROM generate_series(1, 5)", "Query failed: db error: ERROR: division by zero"},
      {"COPY three FROM STDIN",
       "Query failed: db error: ERROR: COPY from stdin failed: COPY from the client is not supported"},
  };
  // The COPY case comes last, so the SELECT after the loop follows it directly. A session left
  // waiting for copy data could not answer that SELECT.
  for (const auto& c : cases) {
    const auto response = run(c.sql);
    EXPECT_EQ(response["status"], "error") << c.sql;
    EXPECT_EQ(response.value("error", ""), c.error) << c.sql;
    EXPECT_FALSE(response.contains("result")) << c.sql;
    EXPECT_TRUE(response["executionTimeMs"].is_number_unsigned()) << c.sql;
  }
  // The connection is still usable afterwards.
  EXPECT_EQ(run("SELECT 1 AS one")["result"]["rows"].dump(), "[[1]]");
}

// int4, int8, float8 and bool become JSON values of their own kind, while int2, float4, numeric,
// dates and arrays stay the server's text: 1::int4 gives 1 but 1::int2 gives "1". Non-finite
// floats become null, since JSON has no such numbers. A json value keeps its key order and
// duplicates because it travels as a string. Rows are arrays, so two columns named x both survive.
// A domain reports its base type, hence 5::posint is the number 5 under int4.
TEST_F(QueryExecution, ValuesConvertByTypeGroup) {
  const struct {
    const char* sql;
    const char* rows;
    const char* types;  // dataType of the columns, in order
  } cases[] = {
      {"SELECT 1::int4 AS a, 2::int8 AS b, 1.5::float8 AS c, true AS d, 'x'::text AS e",
       R"([[1,2,1.5,true,"x"]])", "int4 int8 float8 bool text"},
      {"SELECT 1::int2 AS a, 1.5::float4 AS b, 1.5::numeric AS c, '2024-02-29'::date AS d, '{1,2}'::int4[] AS e",
       R"([["1","1.5","1.5","2024-02-29","{1,2}"]])", "int2 float4 numeric date _int4"},
      {"SELECT 'NaN'::float8 AS f, '-Infinity'::float8 AS g, 'Infinity'::float8 AS h", "[[null,null,null]]",
       "float8 float8 float8"},
      {R"(SELECT '{"k": [1, 2]}'::jsonb AS j, '{"z":1,"a":2,"a":3}'::json AS k)",
       R"([["{\"k\": [1, 2]}","{\"z\":1,\"a\":2,\"a\":3}"]])", "jsonb json"},
      {"SELECT NULL::text AS t, NULL::int8 AS n", "[[null,null]]", "text int8"},
      {"SELECT 'a'::char(3) AS c, 'nm'::name AS n, 'v'::varchar(5) AS v, 'lit' AS u", R"([["a  ","nm","v","lit"]])",
       "bpchar name varchar text"},
      {"SELECT 9223372036854775807::int8 AS m, (-2147483648)::int4 AS i", "[[9223372036854775807,-2147483648]]",
       "int8 int4"},
      {"SELECT 1 AS z, 2 AS a", "[[1,2]]", "int4 int4"},
      {"SELECT 1 AS x, 2 AS x", "[[1,2]]", "int4 int4"},
      {"SELECT 'Ab'::citext AS c, 'a.b'::ltree AS l, '*.b'::lquery AS q, 'a & b'::ltxtquery AS t",
       R"([["Ab","a.b","*.b","a & b"]])", "citext ltree lquery ltxtquery"},
      {"SELECT 'ok'::mood AS m, 5::posint AS p", R"([["ok",5]])", "mood int4"},
      {"SELECT id FROM three WHERE id = 1", "[[1]]", "int4"},
  };
  for (const auto& c : cases) {
    const auto response = run(c.sql);
    ASSERT_EQ(response["status"], "completed") << c.sql << ": " << response.dump();
    EXPECT_EQ(response["result"]["rows"].dump(), c.rows) << c.sql;
    std::string types;
    for (const auto& column : response["result"]["columns"]) {
      types += (types.empty() ? "" : " ") + column["dataType"].get<std::string>();
      EXPECT_EQ(column["isNullable"], true) << c.sql;  // even a primary key
    }
    EXPECT_EQ(types, c.types) << c.sql;
  }
}

// The catalog's rows come back once each and in oid order, so the vectors match only if the
// built-in table is itself ascending by oid and free of duplicates. An oid the server lacks
// shortens the catalog's list and fails too.
TEST_F(QueryExecution, TheBuiltinTypeTableMatchesTheCatalog) {
  std::string list;
  for (const auto& type : builtin_types()) list += (list.empty() ? "" : ",") + std::to_string(type.oid);
  const auto catalog = admin_sql("SELECT oid::text || ' ' || typname FROM pg_type WHERE oid IN (" + list + ") ORDER BY oid");
  std::vector<std::string> ours;
  for (const auto& type : builtin_types()) ours.push_back(std::to_string(type.oid) + " " + type.name);
  EXPECT_EQ(catalog, ours);
}

TEST_F(QueryExecution, ACallersExecutionIdIsUsedOrRefused) {
  const auto id = new_uuid_v4();
  auto response = core_->ok("db_execute_query", {{"serverId", "q"}, {"sql", "SELECT 1"}, {"executionId", id}});
  EXPECT_EQ(response["executionId"], id);
  EXPECT_EQ(response["result"]["executionId"], id);

  // The second id is well formed except for its capitals, and is refused like the others.
  // Cancelling with such an id is no rejected command, just a `success` of false.
  for (const char* bad : {"not-a-uuid", "0A14DDEF-79EE-4B59-9489-C5085CB5F49F", ""}) {
    const auto error =
        core_->rejected("db_execute_query", {{"serverId", "q"}, {"sql", "SELECT 1"}, {"executionId", bad}});
    EXPECT_EQ(error.rfind("invalid args `executionId` for command `db_execute_query`: ", 0), 0u) << error;
    EXPECT_EQ(core_->ok("db_cancel_query", {{"executionId", bad}})["success"], false) << bad;
  }

  // The same id while the first run is still registered.
  const auto busy = new_uuid_v4();
  auto first = core_->start("db_execute_query", {{"serverId", "q"}, {"sql", "SELECT pg_sleep(1.5)"}, {"executionId", busy}});
  // Registration precedes the statement: once the server runs it, the id is taken.
  const std::string running =
      "SELECT count(*) FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(1.5)' AND state = 'active'";
  // Waits at most 400 times 5 ms, about 2 s plus the time of the queries. The poll does not count
  // itself, because its own text differs from the statement it looks for. The sleep of 1.5 s must
  // outlast the poll and the second call, or the id would be free again.
  for (int i = 0; i < 400 && admin_sql(running)[0] == "0"; ++i) std::this_thread::sleep_for(5ms);
  const auto second =
      core_->rejected("db_execute_query", {{"serverId", "q"}, {"sql", "SELECT 2"}, {"executionId", busy}});
  EXPECT_EQ(second, "Execution " + busy + " is already running");
  // The refused second call must leave the first run undisturbed.
  EXPECT_EQ(first.get().value["status"], "completed");
}

TEST_F(QueryExecution, ArgumentsAreCheckedBeforeAnyDatabaseWork) {
  EXPECT_EQ(core_->rejected("db_execute_query", {{"serverId", "nope"}, {"sql", "SELECT 1"}}),
            "No connection found for server 'nope'");
  // A fractional limit is refused rather than rounded. Only the start of the message is compared,
  // so the detail after the colon may change.
  const auto fractional = core_->rejected("db_execute_query", {{"serverId", "q"}, {"sql", "SELECT 1"}, {"limit", 10.5}});
  EXPECT_EQ(fractional.rfind("invalid args `limit` for command `db_execute_query`: ", 0), 0u) << fractional;
}

}  // namespace
}  // namespace vantora::test
