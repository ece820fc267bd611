/*
 * Checks the conversion of PostgreSQL binary results to JSON text, for single values, for whole
 * rows and for the column descriptions that go with them. No server is involved: make_result fills
 * a libpq result in memory from Column entries, whose bytes come from be32, be64, float8 and
 * versioned. The converters then read it as they would a query's result. What cannot be decoded is
 * expected as null, not as an error.
 */
#include "executor/row_conversion.h"

#include <endian.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantora {
namespace {

// A binary-format result built in memory: one row, the given columns.
struct Column {
  std::string name;
  Oid type;
  std::optional<std::string> value;  // binary bytes; nullopt is SQL NULL
};

// Every row gets the same values, so rows only sets how many there are. The result owns its
// contents: libpq copies the names and bytes, and the columns need not outlive the call.
PgResult make_result(const std::vector<Column>& columns, int rows = 1) {
  PgResult result(PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK));
  std::vector<PGresAttDesc> attributes;
  for (const auto& column : columns) {
    PGresAttDesc attribute{};
    // libpq declares the name as a non-const pointer but only copies from it, hence the cast.
    attribute.name = const_cast<char*>(column.name.c_str());
    attribute.typid = column.type;
    // Format 1 marks the column as binary; 0 would mean text.
    attribute.format = 1;
    attribute.typlen = -1;
    attribute.atttypmod = -1;
    attributes.push_back(attribute);
  }
  // The attributes must be set before any value, because PQsetvalue refuses a column number the
  // result does not have yet.
  PQsetResultAttrs(result.get(), static_cast<int>(attributes.size()), attributes.data());
  for (int row = 0; row < rows; ++row) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto& value = columns[i].value;
      // Writing to the row just past the last one appends it, so rows must be filled in ascending
      // order. A length of -1 stores SQL NULL, while an empty string has length 0 and stays a
      // value.
      PQsetvalue(result.get(), row, static_cast<int>(i), value ? const_cast<char*>(value->data()) : nullptr,
                 value ? static_cast<int>(value->size()) : -1);
    }
  }
  return result;
}

std::string be64(std::uint64_t value) {
  // PostgreSQL sends numbers in network byte order, so the host's order is converted before the
  // bytes are copied. The explicit length keeps zero bytes.
  value = htobe64(value);
  return std::string(reinterpret_cast<const char*>(&value), 8);
}
std::string be32(std::uint32_t value) {
  value = htobe32(value);
  return std::string(reinterpret_cast<const char*>(&value), 4);
}
std::string float8(double value) {
  std::uint64_t bits;
  // Copying the bits avoids reading a double through an integer pointer, which is undefined. For
  // example, 1.5 has the bits 3ff8000000000000 and is sent as 3f f8 followed by six zero bytes.
  std::memcpy(&bits, &value, 8);
  return be64(bits);
}
// Puts one version byte before the text, as in the binary form of jsonb and ltree. "a.b" becomes
// the four bytes 01 61 2e 62.
std::string versioned(std::string text, char version = 1) { return std::string(1, version) + text; }

constexpr Oid kBool = 16, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kJson = 114,
              kFloat4 = 700, kFloat8 = 701, kUnknown = 705, kBpchar = 1042, kVarchar = 1043, kNumeric = 1700,
              kJsonb = 3802, kUserType = 16500;

TEST(RowValueToJson, ConvertsEachGroupAndNullsWhatItCannotDecode) {
  // The type is recognised by oid or, for extension types, by typname: citext, ltree and mood
  // share kUserType here, so only the name tells them apart. int2, float4 and numeric give null
  // even for well-formed bytes, such as 0x3fc00000, which is 1.5 as a float4. NaN and the
  // infinities give null because JSON has no literal for them. JSON values are parsed and written
  // again, which sorts members, drops spaces and keeps the last duplicate.
  const struct {
    const char* label;
    Oid type;
    const char* typname;
    std::optional<std::string> value;
    const char* json;
  } cases[] = {
      {"text", kText, "text", "x", R"("x")"},
      {"text with quote and control", kText, "text", "a\"b\n", R"("a\"b\n")"},
      {"varchar", kVarchar, "varchar", "vc", R"("vc")"},
      {"bpchar keeps its padding", kBpchar, "bpchar", "a  ", R"("a  ")"},
      {"name", kName, "name", "nm", R"("nm")"},
      {"unknown literal", kUnknown, "unknown", "lit", R"("lit")"},
      {"citext by name", kUserType, "citext", "Ab", R"("Ab")"},
      {"ltree drops its version byte", kUserType, "ltree", versioned("a.b"), R"("a.b")"},
      {"lquery", kUserType, "lquery", versioned("*.b"), R"("*.b")"},
      {"ltxtquery", kUserType, "ltxtquery", versioned("a & b"), R"("a & b")"},
      {"ltree of an unknown version", kUserType, "ltree", versioned("a.b", 2), "null"},
      {"text that is not UTF-8", kText, "text", std::string("\xff\xfe"), "null"},
      {"overlong UTF-8", kText, "text", std::string("\xc0\xaf"), "null"},
      {"surrogate in UTF-8", kText, "text", std::string("\xed\xa0\x80"), "null"},
      {"truncated UTF-8", kText, "text", std::string("\xe2\x9c"), "null"},
      {"multi-byte UTF-8", kText, "text", std::string("\xc3\xbc\xe2\x9c\x93\xf0\x9f\x98\x80"),
       "\"\xc3\xbc\xe2\x9c\x93\xf0\x9f\x98\x80\""},
      {"int8 max", kInt8, "int8", be64(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())),
       "9223372036854775807"},
      {"int8 min", kInt8, "int8", be64(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min())),
       "-9223372036854775808"},
      {"int8 of the wrong width", kInt8, "int8", be32(1), "null"},
      {"int4 negative", kInt4, "int4", be32(static_cast<std::uint32_t>(-7)), "-7"},
      {"float8", kFloat8, "float8", float8(1.5), "1.5"},
      {"float8 whole number stays a float literal", kFloat8, "float8", float8(2.0), "2.0"},
      {"float8 third", kFloat8, "float8", float8(1.0 / 3), "0.3333333333333333"},
      {"float8 NaN", kFloat8, "float8", float8(std::numeric_limits<double>::quiet_NaN()), "null"},
      {"float8 +Infinity", kFloat8, "float8", float8(std::numeric_limits<double>::infinity()), "null"},
      {"float8 -Infinity", kFloat8, "float8", float8(-std::numeric_limits<double>::infinity()), "null"},
      {"bool true", kBool, "bool", std::string(1, '\1'), "true"},
      {"bool false", kBool, "bool", std::string(1, '\0'), "false"},
      {"json members sorted, last duplicate wins", kJson, "json", R"({"z":1,"a":2,"a":3})", R"({"a":3,"z":1})"},
      {"json scalar", kJson, "json", "\"s\"", R"("s")"},
      {"jsonb drops its version byte", kJsonb, "jsonb", versioned(R"({"k": [1, 2]})"), R"({"k":[1,2]})"},
      {"jsonb without the version byte", kJsonb, "jsonb", R"({"k":1})", "null"},
      {"json that does not parse", kJson, "json", "{", "null"},
      {"int2", kInt2, "int2", std::string("\0\1", 2), "null"},
      {"float4", kFloat4, "float4", be32(0x3fc00000), "null"},
      {"numeric", kNumeric, "numeric", std::string(8, '\0'), "null"},
      {"user type", kUserType, "mood", "ok", "null"},
      {"NULL text", kText, "text", std::nullopt, "null"},
      {"NULL int8", kInt8, "int8", std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    auto result = make_result({{"c", c.type, c.value}});
    // The value must match as text, so 2.0 and 2 would count as different.
    EXPECT_EQ(row_value_to_json(*result, 0, 0, c.typname), c.json) << c.label;
  }
}

// Sorting is by bytes, not by alphabet: B is 0x42 and precedes a at 0x61, while ä starts with 0xc3
// and follows z at 0x7a. Of the two x columns the one further right, 5, is kept. The type names
// are left empty, which is enough here since int4 is known by its oid.
TEST(RowObjects, MembersInByteOrderAndTheRightmostDuplicateWins) {
  auto result = make_result({{"z", kInt4, be32(1)},
                             {"a", kInt4, be32(2)},
                             {"x", kInt4, be32(3)},
                             {"B", kInt4, be32(4)},
                             {"x", kInt4, be32(5)},
                             {"\xc3\xa4", kInt4, be32(6)}});
  EXPECT_EQ(rows_to_json(*result, {}), "[{\"B\":4,\"a\":2,\"x\":5,\"z\":1,\"\xc3\xa4\":6}]");
}

TEST(RowObjects, NamesAreEscapedAndRowsStopAtTheMaximum) {
  auto result = make_result({{"say \"hi\"", kText, "x"}}, 3);
  EXPECT_EQ(rows_to_json(*result, {"text"}, 2), R"([{"say \"hi\"":"x"},{"say \"hi\"":"x"}])");
  EXPECT_EQ(rows_to_json(*result, {"text"}, 0), "[]");
  // Without a maximum all three rows are written. The 4 counts two brackets and two commas, so
  // with 18 bytes per row the text has 3 * 18 + 4 = 58.
  EXPECT_EQ(rows_to_json(*result, {"text"}).size(), 3 * std::string(R"({"say \"hi\"":"x"})").size() + 4);
}

// Column descriptions follow the result's order, z before a, unlike the sorted members of the row
// objects. The data type is the name passed in for that position. A result does not say whether a
// column can be NULL, so both are reported as nullable.
TEST(ColumnMeta, QueryColumnsKeepTheirOrderAndAreNullable) {
  auto result = make_result({{"z", kInt4, be32(1)}, {"a", kUserType, "x"}});
  const auto columns = query_column_meta(*result, {"int4", "mood"});
  // Stops the test on a wrong size, since the lines below index both entries.
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name, "z");
  EXPECT_EQ(columns[0].data_type, "int4");
  EXPECT_EQ(columns[1].name, "a");
  EXPECT_EQ(columns[1].data_type, "mood");
  EXPECT_TRUE(columns[0].is_nullable && columns[1].is_nullable);
}

TEST(ColumnMeta, TableColumnsCopyTheCatalog) {
  const std::vector<ColumnInfo> info = {{"id", "integer", false, "nextval('s')", true, 1},
                                        {"label", "character varying(255)", true, std::nullopt, false, 2}};
  const auto columns = table_column_meta(info);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(to_json_text(columns[0]), R"({"name":"id","dataType":"integer","isNullable":false})");
  // The raw string needs its own delimiter because the text contains a closing parenthesis
  // followed by a quote, after 255, which would end a plain one. Name, type and nullability are
  // all that is written; the default of the id column does not appear.
  EXPECT_EQ(to_json_text(columns[1]), R"json({"name":"label","dataType":"character varying(255)","isNullable":true})json");
}

}  // namespace
}  // namespace vantora
