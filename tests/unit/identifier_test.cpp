/*
 * Pins how names become quoted SQL identifiers: wrapped in double quotes with inner ones doubled,
 * or refused with an exact message. Tables of cases run quote_identifier on single names and
 * quote_qualified_identifier on schema and table pairs. In both tables an empty error marks a case
 * that must succeed, and the quoted text is then compared.
 */
#include "queries/identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace vantora {
namespace {

using namespace std::string_literals;

const std::string kEmpty = "Identifier cannot be empty";
const std::string kNullByte = "Identifier contains null byte";
const std::string kTooLong = "Identifier exceeds maximum length of 63 characters";

// Counts pieces, not bytes: "€" takes three bytes in UTF-8, so 21 of them fill the 63-byte limit
// and 22 make 66.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct QuoteCase {
  const char* label;
  std::string name;
  std::string quoted;  // empty when refused
  std::string error;
};

// The limit applies to the raw name in bytes, before quoting: 62 letters and one quote are 63
// bytes and pass, although the quoted text is 66 bytes long. Names with a zero byte need the s
// suffix, since a plain literal would be cut at that byte when converted to std::string.
TEST(QuoteIdentifier, CasesOfTheContract) {
  const QuoteCase cases[] = {
      {"plain", "users", "\"users\"", ""},
      {"case and blanks kept", "My Table", "\"My Table\"", ""},
      {"inner quote doubled", "a\"b", "\"a\"\"b\"", ""},
      {"only quotes", "\"\"", "\"\"\"\"\"\"", ""},
      {"injection stays inside", "x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\"", ""},
      {"backslash and single quote unchanged", "a\\'b", "\"a\\'b\"", ""},
      {"63 ASCII bytes", repeat("a", 63), "\"" + repeat("a", 63) + "\"", ""},
      {"64 ASCII bytes", repeat("a", 64), "", kTooLong},
      {"21 three-byte characters (63 bytes)", repeat("€", 21), "\"" + repeat("€", 21) + "\"", ""},
      {"22 three-byte characters (66 bytes)", repeat("€", 22), "", kTooLong},
      {"62 bytes plus a doubled quote stays within", repeat("a", 62) + "\"",
       "\"" + repeat("a", 62) + "\"\"\"", ""},
      {"empty", "", "", kEmpty},
      {"zero byte inside", "a\0b"s, "", kNullByte},
      {"zero byte alone", "\0"s, "", kNullByte},
      {"zero byte checked before length", repeat("a", 70) + "\0"s, "", kNullByte},
  };
  for (const auto& c : cases) {
    auto result = quote_identifier(c.name);
    if (c.error.empty()) {
      // Stops the test here on failure, so value() is not read from a refused result.
      ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
      EXPECT_EQ(result.value(), c.quoted) << c.label;
    } else {
      ASSERT_FALSE(result.ok()) << c.label;
      EXPECT_EQ(result.error(), c.error) << c.label;
    }
  }
}

struct QualifiedCase {
  const char* label;
  std::string schema;
  std::string table;
  std::string quoted;
  std::string error;
};

// When both parts are bad the schema's error is reported: an empty schema beats an overlong table,
// and an overlong schema beats an empty table. Each part is quoted separately, so a dot within a
// name cannot be taken for the separator.
TEST(QuoteQualifiedIdentifier, SchemaIsCheckedFirst) {
  const QualifiedCase cases[] = {
      {"both fine", "app", "Users", "\"app\".\"Users\"", ""},
      {"quotes in both", "s\"", "t\"t", "\"s\"\"\".\"t\"\"t\"", ""},
      {"dot stays inside", "a.b", "c", "\"a.b\".\"c\"", ""},
      {"empty schema, overlong table", "", repeat("t", 64), "", kEmpty},
      {"overlong schema, empty table", repeat("s", 64), "", "", kTooLong},
      {"fine schema, empty table", "app", "", "", kEmpty},
      {"fine schema, zero byte in table", "app", "t\0"s, "", kNullByte},
  };
  for (const auto& c : cases) {
    auto result = quote_qualified_identifier(c.schema, c.table);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << c.label << ": " << result.error();
      EXPECT_EQ(result.value(), c.quoted) << c.label;
    } else {
      ASSERT_FALSE(result.ok()) << c.label;
      EXPECT_EQ(result.error(), c.error) << c.label;
    }
  }
}

}  // namespace
}  // namespace vantora
