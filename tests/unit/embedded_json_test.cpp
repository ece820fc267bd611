/*
 * Checks that EmbeddedJsonWriter appends a JSON value to a string in one canonical form, with
 * members sorted by the bytes of their names and the last of duplicate names kept, or refuses it
 * and leaves the string as it was. One table pairs inputs with expected text, and two helpers
 * build the inputs too long to write out. Empty expected text can stand for refusal because no
 * JSON value is written as empty text.
 */
#include "values/embedded_json.h"

#include <string>

#include <gtest/gtest.h>

namespace vantora {
namespace {

// Depth 2 gives [[]]. The brackets always balance, so a refusal of this text can come only from
// its depth.
std::string deeply_nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// An object of `count` members named m00, m01, … given in descending order, m00 given twice.
std::string many_members(int count, bool sorted) {
  // Two digits make byte order equal numeric order, as in "m07" before "m10"; this holds only
  // while count is at most 100.
  auto name = [](int i) { return std::string("\"m") + char('0' + i / 10) + char('0' + i % 10) + "\":"; };
  std::string text = "{";
  if (!sorted) {
    // The loop below ends by writing m00 again with 0, so a writer that kept the first duplicate
    // would show -1. For count 2 the text is {"m00":-1,"m01":1,"m00":0}.
    text += name(0) + "-1,";
    for (int i = count - 1; i >= 0; --i) text += name(i) + std::to_string(i) + (i ? "," : "");
  } else {
    for (int i = 0; i < count; ++i) text += name(i) + std::to_string(i) + (i + 1 < count ? "," : "");
  }
  return text + "}";
}

// Integers that fit int64 or uint64 keep every digit; 18446744073709551616 is one past the uint64
// maximum and turns into a double. Whole doubles stay recognisable, so 1E2 is written as 100.0. A
// number too large for a double is refused, while one too small becomes 0.0.
TEST(EmbeddedJsonWriter, RewritesValuesWithSortedMembersAndCanonicalNumbers) {
  const struct {
    const char* label;
    std::string input;
    std::string output;  // empty: not JSON
  } cases[] = {
      {"empty object and array", R"( { } )", "{}"},
      {"empty array", "[ ]", "[]"},
      {"top-level string", R"("s")", R"("s")"},
      {"top-level number", " 42 ", "42"},
      {"top-level literals", "[true, false, null]", "[true,false,null]"},
      {"nested objects sorted at every level", R"({"b":{"y":1,"x":[{"d":1,"c":2}]},"a":0})",
       R"({"a":0,"b":{"x":[{"c":2,"d":1}],"y":1}})"},
      {"byte order, not locale order", R"({"b":1,"a":2,"B":3,"é":4})", "{\"B\":3,\"a\":2,\"b\":1,\"\xc3\xa9\":4}"},
      {"last duplicate wins, nested too", R"({"a":1,"b":{"k":1,"k":2},"a":{"k":3}})", R"({"a":{"k":3},"b":{"k":2}})"},
      {"many members, last duplicate wins", many_members(40, false), many_members(40, true)},
      {"escaped name equal to a plain one is a duplicate", R"({"é":1,"\u00e9":2})", "{\"\xc3\xa9\":2}"},
      {"unicode escape written as UTF-8", R"("\u00e9")", "\"\xc3\xa9\""},
      {"surrogate pair written as UTF-8", R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
      {"escapes as the writer writes them", R"("\/\b\f\n\r\t\"\\\u0001\u007f")", "\"/\\b\\f\\n\\r\\t\\\"\\\\\\u0001\x7f\""},
      {"escaped NUL stays escaped", R"({"\u0000":"a\u0000b"})", R"({"\u0000":"a\u0000b"})"},
      {"int64 and uint64 limits exact", "[-9223372036854775808,18446744073709551615]",
       "[-9223372036854775808,18446744073709551615]"},
      {"integers past 64 bits become doubles", "[18446744073709551616,-9223372036854775809]",
       "[1.8446744073709552e+19,-9.223372036854776e+18]"},
      {"minus zero integer", "-0", "0"},
      {"exponents and fractions", "[1E2,1e-7,2.50,1.5e300,-3e-5,0.1]", "[100.0,1e-07,2.5,1.5e+300,-3e-05,0.1]"},
      {"large whole double", "123456789012345680000.0", "1.2345678901234568e+20"},
      {"beyond double range", "[1e400]", ""},
      {"below double range is zero", "1e-400", "0.0"},
      {"nested within the parsers' limit", deeply_nested(900), deeply_nested(900)},
      {"deeper than the fast parser's limit, number on the slow path", "[" + deeply_nested(1000) + ",1e400]", ""},
      {"deeper than either parser takes", deeply_nested(100000), ""},
      {"trailing comma", "[1,]", ""},
      {"lone high surrogate", R"("\ud800")", ""},
      {"lone low surrogate", R"("\udc00")", ""},
      {"raw control character in a string", "\"a\tb\"", ""},
      {"leading zero", "01", ""},
      {"two values", "1 2", ""},
      {"nothing", "  ", ""},
  };
  EmbeddedJsonWriter writer;  // one writer for every case: its buffers must not leak between values
  for (const auto& c : cases) {
    // Stands for text already in the buffer. On refusal the expected output is empty, so the
    // comparison demands exactly this prefix, with no half-written value behind it.
    std::string out = "prefix";
    const bool ok = writer.append(out, c.input);
    EXPECT_EQ(ok, !c.output.empty()) << c.label;
    EXPECT_EQ(out, "prefix" + c.output) << c.label;
  }
}

}  // namespace
}  // namespace vantora
