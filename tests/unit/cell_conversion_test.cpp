/*
 * Checks how PostgreSQL text-format values become the JSON of a reply, using results built in
 * memory instead of read from a server. Single values go through cell_group and append_cell_json;
 * whole rows go from make_result into a RowCollector, which then gives up its JSON and a record of
 * what it cut. JSON is compared as exact text, so spacing, escapes and the spelling of numbers are
 * part of the check.
 */
#include "values/cell_conversion.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/result_rows.h"
#include "values/type_oids.h"

namespace vantora {
namespace {

using namespace type_oid;

// A text-format result built in memory: `rows` rows of the given columns.
struct Column {
  std::string name;
  Oid type;
  std::optional<std::string> value;  // the server's text; nullopt is SQL NULL
};

PgResult make_result(const std::vector<Column>& columns, int rows = 1) {
  // libpq accepts a null connection here, so no server is needed.
  PgResult result(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
  std::vector<PGresAttDesc> attributes;
  for (const auto& column : columns) {
    PGresAttDesc attribute{};
    // The struct wants a mutable pointer, but PQsetResultAttrs copies the name, so `columns` need
    // only live until that call returns.
    attribute.name = const_cast<char*>(column.name.c_str());
    attribute.typid = column.type;
    // -1 means variable length in PostgreSQL, and no type modifier on the next line; int4 columns
    // get it too, so a test must not depend on a column's real width.
    attribute.typlen = -1;
    attribute.atttypmod = -1;
    attributes.push_back(attribute);
  }
  // Must come before the values: PQsetvalue refuses a column number the result does not have yet.
  PQsetResultAttrs(result.get(), static_cast<int>(attributes.size()), attributes.data());
  for (int row = 0; row < rows; ++row) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto& value = columns[i].value;
      // PQsetvalue adds a row when the row number equals the current count, so rows are filled in
      // ascending order. Length -1 stores SQL NULL, while an empty string has length 0 and stays a
      // value.
      PQsetvalue(result.get(), row, static_cast<int>(i), value ? const_cast<char*>(value->data()) : nullptr,
                 value ? static_cast<int>(value->size()) : -1);
    }
  }
  return result;
}

// NULL travels as its own flag because value_or gives it the same empty text as a real empty
// string. `whole`, when given, receives whether the value fit in max_bytes, 1 MiB by default.
std::string cell_json(Oid type, std::optional<std::string> text, std::size_t max_bytes = 1 << 20,
                      bool* whole = nullptr) {
  std::string out;
  const bool complete =
      append_cell_json(out, cell_group(type), text.value_or(""), !text.has_value(), CellLimit{max_bytes});
  if (whole) *whole = complete;
  return out;
}

// PostgreSQL gives user-created objects OIDs from 16384 up, so 16500 is a type without a built-in
// meaning.
constexpr Oid kUserType = 16500, kDate = 1082, kInt4Array = 1007;

// Non-null int4, int8, float8 and bool become bare JSON tokens where JSON can carry them: 007 and
// an int8 past 9223372036854775807 fall back to strings, NaN and the infinities to null. The other
// types become strings, int2, float4 and numeric included. Invalid UTF-8 costs one U+FFFD per
// byte, so the seven bad bytes of the overlong case give seven.
TEST(CellJson, EachGroupKeepsItsFormAndEveryOtherTypeIsItsText) {
  const struct {
    const char* label;
    Oid type;
    std::optional<std::string> text;
    std::string json;
  } cases[] = {
      {"text", kText, "x", R"("x")"},
      {"text with quote and control", kText, "a\"b\n\x01", R"("a\"b\n\u0001")"},
      {"bpchar keeps its padding", kBpchar, "a  ", R"("a  ")"},
      {"varchar, name, unknown", kVarchar, "vc", R"("vc")"},
      {"multi-byte UTF-8", kText, "\xc3\xbc\xe2\x9c\x93\xf0\x9f\x98\x80", "\"\xc3\xbc\xe2\x9c\x93\xf0\x9f\x98\x80\""},
      {"invalid bytes become U+FFFD", kText, "caf\xe9!", "\"caf\xef\xbf\xbd!\""},
      {"overlong, surrogate, truncated", kText, "\xc0\xaf\xed\xa0\x80\xe2\x9c",
       "\"" "\xef\xbf\xbd\xef\xbf\xbd" "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "\xef\xbf\xbd\xef\xbf\xbd" "\""},
      {"int8 max", kInt8, "9223372036854775807", "9223372036854775807"},
      {"int8 min", kInt8, "-9223372036854775808", "-9223372036854775808"},
      {"int8 past 2^53 stays exact", kInt8, "9007199254740993", "9007199254740993"},
      {"int4 negative", kInt4, "-7", "-7"},
      {"int4 zero", kInt4, "0", "0"},
      {"integer text that is no JSON integer stays text", kInt4, "007", R"("007")"},
      {"int8 past its range stays text", kInt8, "12345678901234567890", R"("12345678901234567890")"},
      {"float8", kFloat8, "1.5", "1.5"},
      {"float8 whole number stays a float literal", kFloat8, "2", "2.0"},
      {"float8 third", kFloat8, "0.3333333333333333", "0.3333333333333333"},
      {"float8 exponent", kFloat8, "1e+100", "1e+100"},
      {"float8 negative zero", kFloat8, "-0", "-0.0"},
      {"float8 NaN", kFloat8, "NaN", "null"},
      {"float8 +Infinity", kFloat8, "Infinity", "null"},
      {"float8 -Infinity", kFloat8, "-Infinity", "null"},
      {"bool true", kBool, "t", "true"},
      {"bool false", kBool, "f", "false"},
      {"json is its own text: digits, member order and repeated keys", kJson, R"({"z":1.10,"a":2,"a":3})",
       R"("{\"z\":1.10,\"a\":2,\"a\":3}")"},
      {"jsonb as the server prints it", kJsonb, R"({"k": [1, 2], "big": 9007199254740993})",
       R"("{\"k\": [1, 2], \"big\": 9007199254740993}")"},
      {"jsonb number past a double", kJsonb, "123456789012345678901234.5", R"("123456789012345678901234.5")"},
      {"JSON null is not SQL NULL", kJsonb, "null", R"("null")"},
      {"int2 is its text", kInt2, "1", R"("1")"},
      {"float4 is its text", kFloat4, "1.5", R"("1.5")"},
      {"numeric keeps every digit", kNumeric, "1234567890123456789012345678901234567890.5",
       R"("1234567890123456789012345678901234567890.5")"},
      {"date", kDate, "2024-02-29", R"("2024-02-29")"},
      {"array", kInt4Array, "{1,2,NULL}", R"("{1,2,NULL}")"},
      {"a user type", kUserType, "ok", R"("ok")"},
      {"empty text is not NULL", kUserType, "", R"("")"},
      {"NULL text", kText, std::nullopt, "null"},
      {"NULL int8", kInt8, std::nullopt, "null"},
      {"NULL of another type", kDate, std::nullopt, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_json(c.type, c.text), c.json) << c.label;
}

// The limit counts source bytes before quoting and escaping: the jsonb case keeps 4 bytes that
// take 8 in the output. A value exactly as long as the limit is whole.
TEST(CellJson, ALongValueIsCutAtACharacterBoundaryAndSaysSo) {
  bool whole = true;
  // "ü" is two bytes: a cut after 3 bytes would split the second one.
  EXPECT_EQ(cell_json(kText, "\xc3\xbc\xc3\xbcx", 3, &whole), "\"\xc3\xbc\"");
  EXPECT_FALSE(whole);
  // A cut json document is no document: its first bytes, as a string.
  EXPECT_EQ(cell_json(kJsonb, R"({"a": 1})", 4, &whole), R"("{\"a\"")");
  EXPECT_FALSE(whole);
  EXPECT_EQ(cell_json(kText, "abcd", 4, &whole), R"("abcd")");
  EXPECT_TRUE(whole);
}

std::string collect(RowCollector& rows) { return rows.take_rows_json(); }

TEST(RowArrays, EveryColumnInOrderWhateverItsName) {
  auto result = make_result({{"z", kInt4, "1"},
                             {"a", kInt4, "2"},
                             {"x", kInt4, "3"},
                             {"x", kText, "y"},
                             {"caf\xe9", kText, "v"}});
  RowCollector rows;
  rows.take(*result);
  EXPECT_EQ(collect(rows), R"([[1,2,3,"y","v"]])");
}

// The second id cannot become "id (2)" because a later column already has that name, so it takes
// "id (3)"; the last id then takes "id (4)".
TEST(RowArrays, RepeatedNamesAreNumberedForObjectsSkippingNamesTaken) {
  auto result = make_result({{"id", kInt4, "1"}, {"id", kInt4, "2"}, {"id (2)", kInt4, "3"}, {"id", kInt4, "4"}, {"n", kInt4, "5"}});
  EXPECT_EQ(distinct_member_names(*result), (std::vector<std::string>{"id", "id (3)", "id (2)", "id (4)", "n"}));
}

TEST(RowCollector, StopsAtTheMaximumButCountsEveryRow) {
  auto result = make_result({{"say \"hi\"", kText, "x"}}, 3);
  RowCollector two(2);
  two.take(*result);
  two.take(*result);
  // Three rows taken twice: rows past the maximum are still counted, only not written.
  EXPECT_EQ(two.rows_seen(), 6);
  EXPECT_EQ(collect(two), R"([["x"],["x"]])");
  RowCollector none(0);
  none.take(*result);
  EXPECT_EQ(collect(none), "[]");
  EXPECT_FALSE(none.take_cuts().rows_kept);
}

TEST(RowCollector, TheBudgetCutsValuesAndStopsRows) {
  const std::string big(100, 'x');
  auto result = make_result({{"id", kInt4, "1"}, {"v", kText, big}});
  // Each row is [1,"<40 x>"]: 46 bytes; a budget of 100 holds two rows and the brackets.
  RowCollector rows(std::nullopt, ReplyBudget{100, 40});
  for (int i = 0; i < 4; ++i) rows.take(*result);
  EXPECT_EQ(rows.rows_seen(), 4);
  // Two rows take 46 + 1 + 46 bytes plus 2 for the brackets, 95 in all; a third would need 47
  // more.
  EXPECT_EQ(rows.rows_written(), 2);
  const std::string json = collect(rows);
  EXPECT_LE(json.size(), 100u);
  EXPECT_EQ(json, "[[1,\"" + big.substr(0, 40) + "\"],[1,\"" + big.substr(0, 40) + "\"]]");
  const auto cuts = rows.take_cuts();
  EXPECT_EQ(cuts.rows_kept, 2);
  // Only values in written rows are listed: the two dropped rows leave no entry. Row and index
  // both count from 0.
  ASSERT_EQ(cuts.values.size(), 2u);
  EXPECT_EQ(cuts.values[1].row, 1);
  EXPECT_EQ(cuts.values[1].column, "v");
  EXPECT_EQ(cuts.values[1].index, 1);
}

TEST(ColumnMeta, QueryColumnsKeepTheirOrderAndAreNullable) {
  auto result = make_result({{"z", kInt4, "1"}, {"a", kUserType, "x"}});
  // Type names come from the caller and are matched to the columns by position, since the result
  // itself carries only OIDs.
  const auto columns = query_column_meta(*result, {"int4", "mood"});
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name, "z");
  EXPECT_EQ(columns[0].data_type, "int4");
  EXPECT_EQ(columns[1].name, "a");
  EXPECT_EQ(columns[1].data_type, "mood");
  EXPECT_TRUE(columns[0].is_nullable && columns[1].is_nullable);
}

}  // namespace
}  // namespace vantora
