/*
 * Runs the page and row-update commands through the core against a real PostgreSQL database and
 * checks the exact replies, error texts and stored rows. Paging tests build a request with
 * page_request, send it through PageReader and turn the array rows into objects before looking at
 * ids. Update tests also send the values the row held beforehand, then read the table directly to
 * see what was really written. The last suite feeds hostile text into one request position at a
 * time and compares a snapshot of the schema after each step. Update tests leave some rows
 * changed, so their cases depend on which ids the others use.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using namespace std::string_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using Names = std::vector<std::string>;

// The limit counts bytes although the text says characters: 22 euro signs are 66 bytes in UTF-8
// and are refused with this message.
constexpr const char* kTooLong = "Identifier exceeds maximum length of 63 characters";

// Sets no orderBy or orderDir; tests that depend on row order add them to the returned object.
json page_request(const std::string& schema, const std::string& table, std::int64_t limit,
                  std::int64_t offset) {
  return {{"schemaName", schema}, {"tableName", table}, {"limit", limit}, {"offset", offset}};
}

// Needs rows as objects with an "id" member. Replies carry rows as arrays, so they go through
// rows_by_name first.
std::vector<std::int64_t> ids_of(const ordered_json& rows) {
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(row["id"].get<std::int64_t>());
  return ids;
}

// Repeats a whole string, which std::string(count, char) cannot do for a character of several
// bytes such as the euro sign. A count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Reads pages through the command, as the table view does.
class PageReader : public CatalogDatabase {
 protected:
  // For requests that must succeed: ok() records a test failure when the command is rejected, but
  // the test goes on with whatever value the reply holds.
  static ordered_json page(json request) {
    return core().ok("db_get_table_data", with_server({{"request", request}}));
  }
  // The counterpart for requests that must be rejected; it returns the error text and records a
  // failure if the command resolves instead.
  static std::string page_error(json request) {
    return core().rejected("db_get_table_data", with_server({{"request", request}}));
  }
};

// The rows are inserted once for the suite and its tests only read, so the tests do not depend on
// the order they run in.
class TableData : public PageReader {
 protected:
  // In SQL a doubled quote inside a quoted name is one quote, so the table is we"ird. Its text
  // values run against the id order, so a sort that was ignored would show up as id 1 first.
  static void SetUpTestSuite() {
    open_fixture(R"(
      INSERT INTO app.items VALUES (1, 'one'), (2, 'two'), (3, 'three');
      INSERT INTO public."we""ird" VALUES (1, 'b'), (2, 'a');
    )");
  }
};

TEST_F(TableData, PagesOf250Rows) {
  // first_id is ignored when rows is 0, since there is no first row to compare.
  struct Case {
    std::int64_t limit, offset;
    std::size_t rows;
    std::int64_t first_id;
    bool has_more;
  };
  // has_more follows offset + limit < 250: 100 + 100 = 200 leaves more, 150 + 100 = 250 does not.
  // A limit of 0 returns no rows and still reports more. In the last case the sum would overflow
  // 64 bits, yet the 249 rows after the first must come back with has_more false.
  const Case cases[] = {
      {100, 0, 100, 1, true},
      {100, 100, 100, 101, true},
      {100, 150, 100, 151, false},  // 250 is not greater than 250
      {100, 200, 50, 201, false},
      {100, 300, 0, 0, false},
      {0, 0, 0, 0, true},
      {std::numeric_limits<std::int64_t>::max(), 1, 249, 2, false},  // limit + offset does not fit
  };
  for (const auto& c : cases) {
    auto request = page_request("public", "numbers", c.limit, c.offset);
    // Without ORDER BY the server may return rows in whatever order it likes, and the check on the
    // first id would be unstable.
    request["orderBy"] = "id";
    const auto reply = page(request);
    EXPECT_EQ(reply["rows"].size(), c.rows) << c.limit << "/" << c.offset;
    if (c.rows > 0) {
      EXPECT_EQ(rows_by_name(reply)[0]["id"], c.first_id) << c.offset;
    }
    // The total covers the whole table, so it stays 250 even at offset 300, where the page is
    // empty.
    EXPECT_EQ(reply["totalCount"], 250) << c.offset;
    EXPECT_EQ(reply["hasMore"], c.has_more) << c.limit << "/" << c.offset;
  }
}

TEST_F(TableData, ColumnsFromTheCatalogAndRowsAsArraysInTheirOrder) {
  auto request = page_request("public", "numbers", 1, 0);
  request["orderBy"] = "id";
  const auto reply = page(request);
  // Compared as text, so the order of the columns and of the members inside each one is part of
  // the expectation, not just the values.
  EXPECT_EQ(reply["columns"].dump(), R"([{"name":"id","dataType":"integer","isNullable":false},)"
                                     R"({"name":"label","dataType":"text","isNullable":true},)"
                                     R"({"name":"payload","dataType":"jsonb","isNullable":true},)"
                                     R"({"name":"flag","dataType":"boolean","isNullable":true}])");
  // The jsonb cell arrives as a string holding JSON text, with the space PostgreSQL prints after
  // the colon, while the integer and the boolean stay native JSON values.
  EXPECT_EQ(reply["rows"].dump(), R"([[1,"n1","{\"g\": 1}",false]])");

  // This table has no rows, which shows that the column list does not depend on any row being
  // returned. The type keeps its length, varying(20).
  const auto pairs = page(page_request("public", "pairs", 10, 0));
  EXPECT_EQ(pairs["columns"][2].dump(),
            R"j({"name":"label","dataType":"character varying(20)","isNullable":false})j");
  EXPECT_EQ(pairs["rows"], json::array());
  EXPECT_EQ(pairs["totalCount"], 0);
  EXPECT_EQ(pairs["hasMore"], false);
}

TEST_F(TableData, ViewsAndQuotedNames) {
  auto view = page_request("app", "item_names", 2, 0);
  view["orderBy"] = "id";
  view["orderDir"] = "desc";
  const auto reply = page(view);
  // PostgreSQL records no NOT NULL on the columns of a view, so id is reported as nullable here.
  EXPECT_EQ(reply["columns"][0].dump(), R"({"name":"id","dataType":"integer","isNullable":true})");
  // Three items sorted downwards with a limit of 2 give 3 and 2; item 1 is left over, hence
  // hasMore below.
  EXPECT_EQ(ids_of(rows_by_name(reply)), (std::vector<std::int64_t>{3, 2}));
  EXPECT_EQ(reply["totalCount"], 3);
  EXPECT_EQ(reply["hasMore"], true);

  // Names travel in the request as they are, with a single quote character; doubling it for SQL is
  // left to the core.
  auto weird = page_request("public", "we\"ird", 10, 0);
  weird["orderBy"] = "col\"umn";
  const auto weird_reply = page(weird);
  // Value 'a' belongs to id 2, so sorting by the quoted column puts id 2 ahead of id 1.
  EXPECT_EQ(rows_by_name(weird_reply).dump(), R"([{"id":2,"col\"umn":"a"},{"id":1,"col\"umn":"b"}])");
}

TEST_F(TableData, Ordering) {
  struct Case {
    json order_by, order_dir;
    std::vector<std::int64_t> ids;
  };
  // Direction words are accepted in any of these letter cases. Labels sort as text, not by number:
  // "n99" comes before "n250" in descending order because '9' is greater than '2' at the second
  // character.
  const Case cases[] = {
      {"id", "desc", {250, 249, 248}},
      {"id", "Asc", {1, 2, 3}},
      {"id", nullptr, {1, 2, 3}},  // the server's default direction
      {"label", "DESC", {99, 98, 97}},
  };
  for (const auto& c : cases) {
    auto request = page_request("public", "numbers", 3, 0);
    request["orderBy"] = c.order_by;
    request["orderDir"] = c.order_dir;
    EXPECT_EQ(ids_of(rows_by_name(page(request))), c.ids) << c.order_by << " " << c.order_dir;
  }
}

TEST_F(TableData, Refusals) {
  struct Case {
    const char* label;
    json request;
    std::string error;
  };
  // Names an existing table with a valid limit and offset, so a refusal can only come from the
  // sort settings. An omitted direction is sent as JSON null.
  auto ordered = [](json order_by, json order_dir = nullptr) {
    auto request = page_request("public", "numbers", 10, 0);
    request["orderBy"] = std::move(order_by);
    request["orderDir"] = std::move(order_dir);
    return request;
  };
  // The longest name that passes the length check: 63 bytes gets as far as the column lookup and
  // fails there, while 64 bytes fails on length.
  const std::string name63(63, 'c');
  // Messages starting with "Query failed" come from the server, the others from the core's own
  // checks. When both the sort column and the direction are bad, the column is reported. The s
  // suffix on the table name keeps its zero byte; a plain literal would end at it and name the
  // real table.
  const Case cases[] = {
      {"missing table", page_request("public", "nope", 10, 0),
       R"(Query failed: db error: ERROR: relation "public.nope" does not exist)"},
      {"negative limit", page_request("public", "numbers", -1, 0),
       "Query failed: db error: ERROR: LIMIT must not be negative"},
      {"negative offset", page_request("public", "numbers", 10, -1),
       "Query failed: db error: ERROR: OFFSET must not be negative"},
      {"unknown order column", ordered("nope", "asc"), R"(Cannot sort by "nope": the table has no such column)"},
      // Not a column: after the table's name it would read as a function of the whole row.
      {"a function's name as order column", ordered("length"), R"(Cannot sort by "length": the table has no such column)"},
      {"63-byte order column", ordered(name63), "Cannot sort by \"" + name63 + "\": the table has no such column"},
      {"64-byte order column", ordered(std::string(64, 'c')), kTooLong},
      {"22 three-byte characters", ordered(repeat("€", 22)), kTooLong},
      {"empty order column", ordered(""), "Identifier cannot be empty"},
      {"bad direction", ordered("id", "down"), "Invalid sort direction"},
      {"bad direction after a bad column", ordered(std::string(64, 'c'), "down"), kTooLong},
      {"empty schema", page_request("", "numbers", 10, 0), "Identifier cannot be empty"},
      {"zero byte in table", page_request("public", "numbers\0"s, 10, 0),
       "Identifier contains null byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_error(c.request), c.error) << c.label;
  // Built without with_server because the server id itself has to be unknown. The connection is
  // reported missing whatever the schema and table are.
  EXPECT_EQ(core().rejected("db_get_table_data",
                            {{"serverId", "gone"}, {"request", page_request("a", "b", 1, 0)}}),
            "No connection found for server 'gone'");
}

// These tests write to public.numbers and do not put rows 7 to 10 back, while several of them
// expect row 1 to be untouched. New cases that write should take ids no other case reads.
class RowUpdate : public CatalogDatabase {
 protected:
  // As the page sends it: with the values the changed columns held when the row was loaded.
  static ordered_json update(json updates, json keys, const std::string& table = "numbers") {
    // The expected values are read from the table while the request is built, before the command
    // runs, so they match the row as it stands.
    json request = {{"schemaName", "public"},
                    {"tableName", table},
                    {"primaryKeyValues", keys},
                    {"updates", updates},
                    {"expected", loaded(updates, keys)}};
    // A statement that fails still resolves, with success false, so ok() suits both results here;
    // a rejected request would be recorded as a test failure.
    return core().ok("db_update_row", with_server({{"request", request}}));
  }
  static json loaded(const json& updates, const json& keys) {
    json row = json::object();
    // Only a numeric id is looked up, so the text joined into the SQL is a plain number. For a
    // null key or one like "abc" the row stays empty and each expected value becomes null.
    if (keys.contains("id") && keys["id"].is_number()) {
      const auto found = database().sql("SELECT to_jsonb(n) FROM public.numbers n WHERE id = " + keys["id"].dump());
      if (!found.empty()) row = json::parse(found[0]);
    }
    json expected = json::object();
    // A column the row does not have, such as "nope", gets null instead of raising an error, so
    // the request still reaches the core.
    for (const auto& item : updates.items()) expected[item.key()] = row.value(item.key(), json());
    return expected;
  }
  // concat_ws skips NULL arguments, which would shift the fields; coalesce therefore writes <null>
  // for label and payload. Booleans print as t or f. A missing row makes at(0) throw.
  static std::string row(int id) {
    return database()
        .sql(
            "SELECT concat_ws('|', id, coalesce(label, '<null>'), coalesce(payload::text, "
            "'<null>'), flag) "
            "FROM public.numbers WHERE id = " +
            std::to_string(id))
        .at(0);
  }
  // A failure without an error text yields an empty string, which matches neither "written" nor an
  // expected message.
  static std::string outcome(const ordered_json& reply) {
    return reply["success"].get<bool>() ? "written" : reply.value("error", std::string());
  }
};

TEST_F(RowUpdate, StatementsThatRun) {
  const std::string deleted = "The row was deleted by someone else since it was loaded; nothing was saved";
  struct Case {
    const char* label;
    json updates, keys;
    std::string outcome;
    int id;
    std::string row_after;
  };
  // The id column names the row read back afterwards. For the two updates that match nothing it is
  // an unrelated row, expected to keep its contents. A null key finds no row because comparing
  // with NULL is not true in SQL, and the reply is the same as for the absent id 999.
  const Case cases[] = {
      {"values of several types", {{"label", "O'Brien"}, {"flag", false}}, {{"id", 7}}, "written", 7,
       R"(7|O'Brien|{"g": 7}|f)"},
      {"null assigns NULL", {{"label", nullptr}}, {{"id", 8}}, "written", 8, R"(8|<null>|{"g": 8}|t)"},
      {"array as JSON text", {{"payload", {"a", "b"}}}, {{"id", 9}}, "written", 9, R"(9|n9|["a", "b"]|f)"},
      {"number as text", {{"label", 1.5}}, {{"id", 10}}, "written", 10, R"(10|1.5|{"g": 10}|t)"},
      {"null key matches nothing", {{"label", "x"}}, {{"id", nullptr}}, deleted, 11, R"(11|n11|{"g": 11}|f)"},
      {"no such row", {{"label", "x"}}, {{"id", 999}}, deleted, 12, R"(12|n12|{"g": 12}|t)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(update(c.updates, c.keys)), c.outcome) << c.label;
    EXPECT_EQ(row(c.id), c.row_after) << c.label;
  }
}

TEST_F(RowUpdate, StatementsTheServerRefusesAnswerSuccessFalse) {
  struct Case {
    json updates, keys;
    std::string error;
  };
  // The key "abc" is not a number, so loaded() does no lookup and it is the server that fails to
  // convert it to an integer.
  const Case cases[] = {
      {{{"nope", 1}}, {{"id", 1}}, R"(The table has no column "nope")"},  // judged before the statement is made
      {{{"label", "x"}}, {{"id", "abc"}}, R"(Query failed: db error: ERROR: invalid input syntax for type integer: "abc")"},
  };
  for (const auto& c : cases) {
    const auto reply = update(c.updates, c.keys);
    EXPECT_EQ(reply["success"], false) << reply.dump();
    EXPECT_EQ(reply["rowsAffected"], 0);
    EXPECT_EQ(reply["error"], c.error) << c.updates;
  }
  // The first case aimed at row 1, so this confirms that nothing was written to it.
  EXPECT_EQ(row(1), R"(1|n1|{"g": 1}|f)");
}

TEST_F(RowUpdate, RequestsRefusedInOrder) {
  struct Case {
    json updates, keys;
    std::string table, error;
  };
  // Some cases carry a second mistake to fix the order of the checks. The first has text as
  // updates and empty keys, and the updates are reported; the second has empty updates and text as
  // keys, and again the updates come first.
  const Case cases[] = {
      {"text", json::object(), "numbers", "Updates must be an object"},
      {json::object(), "text", "numbers", "No updates provided"},
      {{{"label", 1}}, json::array({1}), "numbers", "Primary key values must be an object"},
      {{{"label", "x"}}, json::object(), "numbers", "No primary key values provided"},
      {{{"label", "x"}}, {{"id", 1}}, "", "Identifier cannot be empty"},
  };
  for (const auto& c : cases) {
    json request = {{"schemaName", "public"},
                    {"tableName", c.table},
                    {"primaryKeyValues", c.keys},
                    {"updates", c.updates},
                    {"expected", c.updates.is_object() ? c.updates : json::object()}};
    EXPECT_EQ(core().rejected("db_update_row", with_server({{"request", request}})), c.error);
  }
}

// Without the values as loaded nothing is written, whatever the table: a keyless table's
// duplicate rows, a generated column, a plain key.
TEST_F(RowUpdate, AWriteWithoutTheValuesAsLoadedIsRefused) {
  // twins has two identical rows and no key. derived has a computed column, twice = n * 2, and an
  // identity column, so its single row holds twice 2 and serial_id 1.
  database().sql(
      "CREATE TABLE public.twins (a int, b text);"
      "INSERT INTO public.twins VALUES (1, 'x'), (1, 'x');"
      "CREATE TABLE public.derived (id int PRIMARY KEY, n int, twice int GENERATED ALWAYS AS (n * 2) STORED,"
      "  serial_id int GENERATED ALWAYS AS IDENTITY);"
      "INSERT INTO public.derived (id, n) VALUES (1, 1);");
  struct Case {
    const char* table;
    json keys, updates;
  };
  const Case cases[] = {
      {"twins", {{"a", 1}}, {{"b", "y"}}},
      {"derived", {{"id", 1}}, {{"twice", 5}}},
      {"numbers", {{"id", 1}}, {{"label", "changed"}}},
  };
  for (const auto& c : cases) {
    // The request deliberately has no "expected" member; everything else names real tables and
    // columns.
    json request = {{"schemaName", "public"}, {"tableName", c.table}, {"primaryKeyValues", c.keys}, {"updates", c.updates}};
    EXPECT_EQ(core().rejected("db_update_row", with_server({{"request", request}})),
              "The values the row held when it was loaded (expected) are needed to save it; nothing was saved")
        << c.table;
  }
  // With them, the keyless table and the generated and identity columns are still refused.
  const struct {
    const char* table;
    json keys, updates;
    std::string error;
  } guarded[] = {
      {"twins", {{"a", 1}}, {{"b", "y"}}, "Read-only: the table has no primary key or unique index on NOT NULL columns"},
      {"derived", {{"id", 1}}, {{"twice", 5}}, "Column \"twice\" is generated and cannot be changed"},
      {"derived", {{"id", 1}}, {{"serial_id", 5}}, "Column \"serial_id\" is generated and cannot be changed"},
  };
  for (const auto& c : guarded) {
    json expected = json::object();
    // Null is not what these columns hold (b is 'x', twice is 2), yet the errors wanted are about
    // the missing key or the generated column, so those are reported rather than a mismatch.
    for (const auto& item : c.updates.items()) expected[item.key()] = nullptr;
    json request = {{"schemaName", "public"}, {"tableName", c.table}, {"primaryKeyValues", c.keys},
                    {"updates", c.updates}, {"expected", expected}};
    const auto reply = core().ok("db_update_row", with_server({{"request", request}}));
    EXPECT_EQ(reply["success"], false) << reply.dump();
    EXPECT_EQ(reply["error"], c.error);
  }
  // Both duplicates must still read x; an update by a = 1 would have changed the two of them at
  // once.
  EXPECT_EQ(database().sql("SELECT string_agg(b, ',') FROM public.twins")[0], "x,x");
  EXPECT_EQ(database().sql("SELECT concat_ws('|', twice, serial_id) FROM public.derived")[0], "2|1");
  EXPECT_EQ(row(1), R"(1|n1|{"g": 1}|f)");
  // The tables are made inside this test, so it also removes them before another test uses the
  // database.
  database().sql("DROP TABLE public.twins, public.derived");
}

// Every name and value that reaches SQL, with hostile text, on a database that reads string
// literals the old way (backslash escapes): nothing changes but what should.
class Injection : public PageReader {
 protected:
  // With the setting off, a backslash in an ordinary literal escapes the next character. It
  // applies to sessions opened later, so it must be in place before the core connects. ALTER
  // DATABASE takes a literal name, hence the EXECUTE with the current database's name quoted by
  // %I.
  static void SetUpTestSuite() {
    open_fixture(R"(
      CREATE TABLE public.victim (k text PRIMARY KEY, body text);
      INSERT INTO public.victim VALUES ('a', 'original'), ('b', 'other');
      DO $$ BEGIN
        EXECUTE format('ALTER DATABASE %I SET standard_conforming_strings = off', current_database());
      END $$;
    )");
  }

  // Joins the victim rows with the names of all relations in public, both sorted, so that a
  // changed row or a created or dropped table alters the string. The sorting keeps it equal
  // between calls when nothing changed.
  static std::string snapshot() {
    return database()
        .sql(
            "SELECT (SELECT string_agg(k || '=' || body, ',' ORDER BY k) FROM public.victim) || ' "
            "/ ' || "
            "(SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
            " WHERE relnamespace = 'public'::regnamespace)")
        .at(0);
  }
  static ordered_json update_victim(json updates, json keys, std::string schema = "public",
                                    std::string table = "victim") {
    json request = {{"schemaName", schema},
                    {"tableName", table},
                    {"primaryKeyValues", keys},
                    {"updates", updates},
                    {"expected", as_loaded(updates)}};
    // A name the core refuses before any SQL (too long, a zero byte) is a rejection.
    const auto reply = core().call("db_update_row", with_server({{"request", request}}));
    if (reply.ok) return reply.value;
    // Gives a rejection the same shape as a failed update, so callers can check both with
    // update_refused.
    return ordered_json{{"success", false}, {"rowsAffected", 0}, {"error", reply.error}};
  }
  // Row "a" as loaded: its body is "original"; any other column named is taken as "original" too.
  static json as_loaded(const json& updates) {
    json expected = json::object();
    // Correct for body only while row a holds "original", which is why the check that writes a
    // payload puts that text back.
    for (const auto& item : updates.items()) expected[item.key()] = "original";
    return expected;
  }
};

TEST_F(Injection, HostileTextChangesNothingButWhatItShould) {
  // Between them these try to leave a string literal, to leave it with a backslash before the
  // quote, to leave a quoted name, and to swallow the closing quote with a final backslash. The
  // last is the real table name plus a zero byte, which would hit the table if the text were cut
  // at the zero.
  const std::string payloads[] = {
      "'; DROP TABLE public.victim; --",
      "\\'; DROP TABLE public.victim; --",
      "\"; DROP TABLE public.victim; --",
      "\\\"; DROP TABLE public.victim; --",
      "x\\",
      "a'b\"c\\d$1",
      "\0'; DROP TABLE public.victim; --"s,
      "victim\0"s,
  };
  // PostgreSQL text cannot contain a zero byte, so such payloads have to be refused even as plain
  // values.
  const auto has_zero = [](const std::string& text) {
    return text.find('\0') != std::string::npos;
  };
  const std::string before = snapshot();
  // The first 18 characters are exactly the two rows; the relation names after them are not fixed
  // here. Without this the later comparisons could pass on a wrong starting state.
  ASSERT_EQ(before.substr(0, 18), "a=original,b=other");

  // Each check puts the payload into one position per call and keeps the rest valid, so a failure
  // points at that position.
  struct EntryPoint {
    const char* name;
    std::function<void(const std::string&)> check;
  };
  // Only the refusal is checked, because the message varies with the payload: a zero byte and an
  // unknown relation are reported differently.
  auto page_refused = [&](json request) {
    const auto reply = core().call("db_get_table_data", with_server({{"request", request}}));
    EXPECT_FALSE(reply.ok) << reply.text;
  };
  // A listing compares the name as a value, so a strange one matches nothing and the call still
  // resolves, for payloads with a zero byte too.
  auto listing_empty = [&](const char* command, const char* member, json args) {
    EXPECT_EQ(core().ok(command, with_server(args))[member], json::array()) << command;
  };
  auto update_refused = [&](const ordered_json& reply) {
    EXPECT_EQ(reply["success"], false) << reply.dump();
    EXPECT_EQ(reply["rowsAffected"], 0);
  };
  const EntryPoint entry_points[] = {
      {"page schema",
       [&](const std::string& p) { page_refused(page_request(p, "victim", 10, 0)); }},
      {"page table", [&](const std::string& p) { page_refused(page_request("public", p, 10, 0)); }},
      {"page order column",
       [&](const std::string& p) {
         auto request = page_request("public", "victim", 10, 0);
         request["orderBy"] = p;
         page_refused(request);
       }},
      {"page order direction",
       [&](const std::string& p) {
         auto request = page_request("public", "victim", 10, 0);
         request["orderBy"] = "k";
         request["orderDir"] = p;
         EXPECT_EQ(page_error(request), "Invalid sort direction");
       }},
      {"columns schema and table",
       [&](const std::string& p) {
         EXPECT_FALSE(core()
                          .call("db_get_table_columns",
                                with_server({{"schemaName", p}, {"tableName", "victim"}}))
                          .ok);
         EXPECT_FALSE(core()
                          .call("db_get_table_columns",
                                with_server({{"schemaName", "public"}, {"tableName", p}}))
                          .ok);
       }},
      {"listings",
       [&](const std::string& p) {
         listing_empty("db_list_tables", "tables", {{"schemaName", p}});
         listing_empty("db_list_functions", "functions", {{"schemaName", p}});
         listing_empty("db_list_indexes", "indexes", {{"schemaName", p}});
         listing_empty("db_list_indexes", "indexes", {{"tableName", p}});
       }},
      {"update value is stored as given",
       [&](const std::string& p) {
         // The one check where a write should succeed. The payload must read back exactly as sent,
         // and body is then reset so that the snapshot matches again.
         const auto reply = update_victim({{"body", p}}, {{"k", "a"}});
         if (has_zero(p)) {
           update_refused(reply);
           return;
         }
         EXPECT_EQ(reply["success"], true) << reply.dump();
         EXPECT_EQ(database().sql("SELECT body FROM public.victim WHERE k = 'a'").at(0), p);
         database().sql("UPDATE public.victim SET body = 'original' WHERE k = 'a'");
       }},
      {"update column name",
       [&](const std::string& p) {
         update_refused(update_victim({{p, "x"}}, {{"k", "a"}}));
       }},
      {"key value matches nothing",
       [&](const std::string& p) {
         const auto reply = update_victim({{"body", "hacked"}}, {{"k", p}});
         update_refused(reply);  // no such row: nothing written
       }},
      {"key column name",
       [&](const std::string& p) {
         update_refused(update_victim({{"body", "x"}}, {{p, "a"}}));
       }},
      {"update schema",
       [&](const std::string& p) {
         update_refused(update_victim({{"body", "x"}}, {{"k", "a"}}, p));
       }},
      {"update table",
       [&](const std::string& p) {
         update_refused(update_victim({{"body", "x"}}, {{"k", "a"}}, "public", p));
       }},
  };
  // Twelve entry points with eight payloads each make 96 combinations, all against the same
  // database.
  for (const auto& entry : entry_points) {
    for (const auto& payload : payloads) {
      SCOPED_TRACE(std::string(entry.name) + " <- " + json(payload).dump());
      entry.check(payload);
      // Stops the test at the first difference, since later checks would be comparing against an
      // already altered database.
      ASSERT_EQ(snapshot(), before);
    }
  }
}

}  // namespace
}  // namespace vantora::test
