// Values as the server stores them, through the core: every type outside the six JSON groups
// arrives as the text the server prints (compared with a plain libpq text read, which is what
// psql shows), catalog tables keep their NULL counts, a SQL_ASCII database can be read, and
// the reply budget cuts values and rows without losing the reply (values only when asked to).
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace vantora::test {
namespace {

using ordered_json = nlohmann::ordered_json;

// Checks how the core turns server values into reply JSON, mostly against a second read of the
// same expression made outside the core. The tests of the Values suite share one scratch database
// and one connection, "v": run() sends SQL through db_execute_query, and value_of() narrows that
// to a single cell. Because the session is shared, a SET made in one test would reach the tests
// after it unless it is reset. The SQL_ASCII test stands apart, with its own database and core.
class Values : public ::testing::Test {
 protected:
  // Without a server this only returns and leaves both pointers null; SetUp() then skips each test
  // before its body can use them.
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("vantora_values");
    database_->sql(
        "CREATE TYPE mood AS ENUM ('ok', 'sad'); CREATE TYPE pair AS (a int, b text);"
        "CREATE DOMAIN amount AS numeric(12, 2);"
        // A role setting that would print doubles short: the session must not inherit it.
        "ALTER DATABASE " + database_->name() + " SET extra_float_digits = 0;");
    core_ = std::make_unique<Core>();
    // Connects after the ALTER DATABASE above, because a database's settings apply only to
    // sessions started later.
    core_->connect("v", database_->request());
  }
  static void TearDownTestSuite() {
    // The core goes first, while the database it is connected to still exists.
    core_.reset();
    database_.reset();
  }
  void SetUp() override { VANTORA_REQUIRE_TEST_SERVER(); }

  // A status other than "completed" is recorded as a failure, but the response is still returned
  // and the calling test goes on. Without a limit the argument is left out altogether, not sent as
  // null.
  static ordered_json run(const std::string& sql, std::optional<std::int64_t> limit = std::nullopt) {
    nlohmann::json args = {{"serverId", "v"}, {"sql", sql}};
    if (limit) args["limit"] = *limit;
    auto response = core_->ok("db_execute_query", args);
    EXPECT_EQ(response["status"], "completed") << sql << ": " << response.dump();
    return response;
  }
  // The alias v is what the lookup relies on: "1::int2" is sent as SELECT 1::int2 AS v, the row
  // becomes {"v":"1"} and the result is the string "1".
  static ordered_json value_of(const std::string& expression) {
    return rows_by_name(run("SELECT " + expression + " AS v")["result"])[0]["v"];
  }

  static inline std::unique_ptr<ScratchDatabase> database_;
  static inline std::unique_ptr<Core> core_;
};

TEST_F(Values, EveryOtherTypeIsTheTextTheServerPrints) {
  const char* expressions[] = {
      "1::int2",
      "1.5::float4",
      "1234567890123456789012345678901234567890.0123456789::numeric",
      "12.34::money",
      "'2024-02-29'::date",
      "'23:59:59.123456'::time",
      "'10:00+05:30'::timetz",
      "'2024-02-29 10:00:00.5'::timestamp",
      "'2024-02-29 10:00:00+00'::timestamptz",
      "'1 year 2 mons 3 days 04:05:06.7'::interval",
      "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid",
      "'\\x00ff61'::bytea",
      "'10.0.0.1'::inet",
      "'10.0.0.0/8'::cidr",
      "'08:00:2b:01:02:03'::macaddr",
      "B'1011'::bit(4)",
      "'<a>x &amp; y</a>'::xml",
      "ARRAY[1, 2]::int4[]",
      "ARRAY['a', NULL, 'b c']::text[]",
      "'[1,5)'::int4range",
      "ROW(1, 'x y')::pair",
      "'ok'::mood",
      "12.5::amount",
      "(pg_catalog.makeaclitem(current_user::regrole, current_user::regrole, 'SELECT', true))",
      "'(1,2)'::point",
      "'a & b'::tsquery",
  };
  // The settings go only in front of the reference read; the caller must first put the core's
  // session in the same state with run(). A failed ASSERT_TRUE leaves just this lambda, so the
  // rest of the test, including the RESETs, still runs.
  const auto compare = [&expressions](const std::string& settings) {
    for (const char* expression : expressions) {
      const auto printed = database_->sql(settings + "SELECT " + expression);
      const auto value = value_of(expression);
      // Checked before get<std::string>(), which would throw on a JSON number or null.
      ASSERT_TRUE(value.is_string()) << expression << ": " << value.dump();
      EXPECT_EQ(value.get<std::string>(), printed.at(0)) << expression << " under " << settings;
    }
  };
  compare("");
  // The session's own settings decide the text, as in psql.
  const std::string new_york = "SET TimeZone = 'America/New_York'; SET DateStyle = 'SQL, DMY'; ";
  // Sent as calls of their own, so the settings must outlive the call for the value_of() reads
  // that follow to see them.
  run("SET TimeZone = 'America/New_York'");
  run("SET DateStyle = 'SQL, DMY'");
  compare(new_york);
  // A fixed expectation, since two reads that both ignored the settings would still agree: 10:00
  // UTC is 05:00 in New York in February, and DMY puts the day first.
  EXPECT_EQ(value_of("'2024-02-29 10:00:00+00'::timestamptz"), "29/02/2024 05:00:00 EST");
  // Puts the shared session back for the tests that follow.
  run("RESET TimeZone");
  run("RESET DateStyle");
}

TEST_F(Values, TheFiveGroupsKeepTheirJsonFormsAndOnlyNullIsNull) {
  // 9007199254740993 is 2^53 + 1, which a double would round to ...992. With extra_float_digits at
  // 0 the sum would print as 0.3. NaN has no JSON number and comes as null, while the empty text
  // stays "". char(3) keeps its padding, and jsonb arrives as a string with its keys in the
  // server's order.
  const auto rows = rows_by_name(run(
      "SELECT 1::int4 AS a, 9007199254740993::int8 AS b, (0.1::float8 + 0.2::float8) AS c, true AS d, "
      "'x'::text AS e, '{\"k\": [1, 2], \"a\": 1}'::jsonb AS f, 'NaN'::float8 AS g, 'a'::char(3) AS h, "
      "NULL::date AS i, NULL::int8 AS j, ''::text AS k, 2::float8 AS l")["result"]);
  // Doubles print with every digit they need, whatever the database's extra_float_digits.
  EXPECT_EQ(rows.dump(),
            R"([{"a":1,"b":9007199254740993,"c":0.30000000000000004,"d":true,"e":"x","f":"{\"a\": 1, \"k\": [1, 2]}",)"
            R"("g":null,"h":"a  ","i":null,"j":null,"k":"","l":2.0}])");
}

// A JSON document arrives as the server printed it: its digits, member order, repeated keys and
// depth; JSON null apart from SQL NULL.
TEST_F(Values, JsonDocumentsArriveExactlyAsStored) {
  // 3,000 nested arrays. The document travels as a JSON string, so its depth adds nothing to the
  // nesting of the reply.
  const std::string deep = std::string(3000, '[') + std::string(3000, ']');
  const struct {
    std::string expression;
    ordered_json value;
  } cases[] = {
      {R"('{"b":1.10,"a":1,"a":2}'::json)", R"({"b":1.10,"a":1,"a":2})"},
      {"'1.00000000000000000001'::jsonb", "1.00000000000000000001"},
      {R"('{"n": 123456789012345678901234.5, "m": 9007199254740993}'::jsonb)",
       R"({"m": 9007199254740993, "n": 123456789012345678901234.5})"},
      {"'null'::jsonb", "null"},
      {"NULL::jsonb", nullptr},
      {"'" + deep + "'::jsonb", deep},
  };
  // The expected strings are compared as strings, not parsed: JSON null must arrive as the text
  // "null", and only the nullptr case expects a real null.
  for (const auto& c : cases) EXPECT_EQ(value_of(c.expression), c.value) << c.expression;
}

TEST_F(Values, ColumnsOfTheSameNameEachKeepTheirValue) {
  // Read as raw arrays, because an object keyed by column name could hold only one x.
  const auto result = run("SELECT 1 AS x, 2 AS x, 'a' AS y")["result"];
  EXPECT_EQ(result["columns"].size(), 3u);
  EXPECT_EQ(result["rows"].dump(), R"([[1,2,"a"]])");
}

TEST_F(Values, TheBudgetCutsAValueAndStopsRowsButTheReplyArrives) {
  auto huge = run("SELECT repeat('x', 6000000) AS big, 7 AS n")["result"];
  // 6,000,000 characters are cut to 4 MiB, that is 4,194,304; the small value beside it is
  // untouched.
  EXPECT_EQ(rows_by_name(huge)[0]["big"].get<std::string>().size(), std::size_t{4} << 20);
  EXPECT_EQ(rows_by_name(huge)[0]["n"], 7);
  EXPECT_EQ(huge["truncatedValues"].dump(), R"([{"row":0,"column":"big","index":0}])");
  EXPECT_FALSE(huge.contains("rowsTruncatedAt"));

  const auto reply = core_->call("db_execute_query", {{"serverId", "v"},
                                                      {"sql", "SELECT n, repeat('y', 1000000) AS s FROM generate_series(1, 100) n"}});
  ASSERT_TRUE(reply.ok);
  EXPECT_LT(reply.text.size(), std::size_t{33} << 20);
  const auto& many = reply.value["result"];
  const auto kept = many["rowsTruncatedAt"].get<std::int64_t>();
  // The rows hold about 1,000,000 bytes each, so a reply under 33 MiB (34,603,008 bytes) has room
  // for 34 at most, out of 100.
  EXPECT_GT(kept, 20);
  EXPECT_LT(kept, 40);
  EXPECT_EQ(static_cast<std::int64_t>(many["rows"].size()), kept);
  // n counts from 1, so the last kept row carrying n == kept shows that the rows are an unbroken
  // run from the start.
  EXPECT_EQ(rows_by_name(many)[kept - 1]["n"], kept);
  EXPECT_EQ(many["totalRowCount"], 100);
  EXPECT_EQ(many["hasMore"], true);
  // Each value is below the 4 MiB cut, so only the number of rows is reduced.
  EXPECT_FALSE(many.contains("truncatedValues"));
}

TEST_F(Values, WholeValuesArriveUncutWhileTheRowsFitTheBudget) {
  // A json document of about 6 MB, as large as the plan of an Append over 6,000 partitions.
  const char* const document = "SELECT json_agg(repeat('x', 1000)) AS doc FROM generate_series(1, 6000)";
  for (const bool roll_back : {false, true}) {
    const auto response = core_->ok(
        "db_execute_query", {{"serverId", "v"}, {"sql", document}, {"wholeValues", true}, {"rollBack", roll_back}});
    ASSERT_EQ(response["status"], "completed") << "rollBack " << roll_back;
    const auto& result = response["result"];
    // The document is 6,024,000 bytes, over the 4 MiB cut. Parsing it proves it whole, as a cut
    // array would make parse() throw.
    EXPECT_EQ(nlohmann::json::parse(result["rows"][0][0].get<std::string>()).size(), 6000u) << "rollBack " << roll_back;
    EXPECT_FALSE(result.contains("truncatedValues"));
  }
  // Past the rows' budget the row is left out and the reply still arrives.
  const auto beyond = core_->ok("db_execute_query", {{"serverId", "v"},
                                                     {"sql", "SELECT repeat('x', 40 << 20) AS big"},
                                                     {"wholeValues", true}})["result"];
  // The field gives the number of rows kept, so 0 together with hasMore tells this reply from an
  // empty result.
  EXPECT_EQ(beyond["rowsTruncatedAt"], 0);
  EXPECT_TRUE(beyond["rows"].empty());
  EXPECT_EQ(beyond["hasMore"], true);
}

TEST_F(Values, CatalogPagesKeepTheServersNullCount) {
  for (const char* table : {"pg_class", "pg_type"}) {
    const auto page = core_->ok("db_get_table_data",
                                {{"serverId", "v"},
                                 {"request", {{"schemaName", "pg_catalog"}, {"tableName", table}, {"limit", 100000}, {"offset", 0}}}});
    // to_jsonb() makes each row an object with JSON null for SQL NULL, and jsonb_each() yields one
    // entry per column, so this counts the NULL cells of the whole table.
    const auto server_nulls = database_->sql(std::string("SELECT count(*) FROM pg_catalog.") + table +
                                             " t, jsonb_each(to_jsonb(t)) e WHERE e.value = 'null'::jsonb");
    std::int64_t nulls = 0, cells = 0;
    for (const auto& row : page["rows"]) {
      for (const auto& value : row) {
        ++cells;
        if (value.is_null()) ++nulls;
      }
    }
    EXPECT_EQ(std::to_string(nulls), server_nulls.at(0)) << table;
    EXPECT_EQ(cells, static_cast<std::int64_t>(page["rows"].size() * page["columns"].size())) << table;
    // The NULL counts compare only if the page holds the whole table, so the limit of 100000 must
    // exceed its row count.
    EXPECT_EQ(page["rows"].size(), page["totalCount"].get<std::size_t>()) << table;
    EXPECT_FALSE(page.contains("rowsTruncatedAt")) << table;
  }
}

TEST(SqlAscii, ADatabaseOfLatin1BytesCanBeBrowsed) {
  VANTORA_REQUIRE_TEST_SERVER();
  const std::string name = "vantora_sql_ascii";
  // The name is fixed, so a run that stopped early, as at the ASSERT below, may have left the
  // database behind.
  admin_sql("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  // template0 is needed because PostgreSQL refuses to copy another template under a different
  // encoding. CREATE DATABASE cannot run inside a transaction block, hence a call of its own.
  admin_sql("CREATE DATABASE " + name + " ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
  // With this client encoding the server stores the bytes unconverted. \xe9 and \xe8 are Latin-1
  // letters and not valid UTF-8 here, while \xc3\xbc is valid.
  admin_sql("SET client_encoding = 'SQL_ASCII'; CREATE TABLE \"caf\xe9\" (v text);"
            "INSERT INTO \"caf\xe9\" VALUES ('cr\xe8me'), ('\xc3\xbc ok');",
            name);
  {
    // The inner scope ends the core before the database is dropped.
    Core core;
    core.connect("a", test_server_request(name));
    const std::string replaced = "caf\xef\xbf\xbd";
    const auto tables = core.ok("db_list_tables", {{"serverId", "a"}, {"schemaName", "public"}});
    ASSERT_EQ(tables["tables"].size(), 1u) << tables.dump();
    EXPECT_EQ(tables["tables"][0]["tableName"], replaced);

    // The pattern finds the table by its ASCII start, since the listed name with U+FFFD no longer
    // equals the stored one.
    const auto rows = core.ok("db_execute_query",
                              {{"serverId", "a"}, {"sql", "SELECT relname AS v FROM pg_class WHERE relname LIKE 'caf%'"}});
    EXPECT_EQ(rows_by_name(rows["result"]).dump(), "[{\"v\":\"" + replaced + "\"}]");
    // The stored bytes of valid UTF-8 come through as they are; the Latin-1 ones as U+FFFD.
    const auto cells = core.ok("db_execute_query", {{"serverId", "a"},
                                                    {"sql", "DO $$ DECLARE t text; BEGIN SELECT relname INTO t FROM pg_class "
                                                            "WHERE relname LIKE 'caf%'; EXECUTE format('CREATE VIEW shown AS "
                                                            "SELECT v FROM %I', t); END $$"}});
    EXPECT_EQ(cells["status"], "completed");
    // The DO block took the stored name on the server and quoted it with %I, so the table can be
    // read through a view with an ASCII name.
    const auto shown = core.ok("db_execute_query", {{"serverId", "a"}, {"sql", "SELECT v FROM shown ORDER BY v"}});
    // Under the C collation rows sort by byte, so c (0x63) comes before 0xc3.
    EXPECT_EQ(rows_by_name(shown["result"]).dump(), "[{\"v\":\"cr\xef\xbf\xbdme\"},{\"v\":\"\xc3\xbc ok\"}]");
    // Error texts are valid UTF-8 too.
    const auto failed = core.ok("db_execute_query", {{"serverId", "a"},
                                                     {"sql", "DO $$ BEGIN RAISE EXCEPTION '%', (SELECT relname FROM pg_class "
                                                             "WHERE relname LIKE 'caf%'); END $$"}});
    // A failing statement still resolves the call, which is why ok() is used and the text is read
    // from "error".
    EXPECT_EQ(failed["error"], "Query failed: db error: ERROR: " + replaced);
  }
  admin_sql("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

}  // namespace
}  // namespace vantora::test
