/*
 * Checks that text meant for a terminal has its control characters replaced by visible escapes
 * while printable UTF-8 passes unchanged. Backslashes are doubled, so escapes stay distinguishable
 * from the same characters in the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/terminal_text.h"

namespace vantora {
namespace {

using namespace std::string_literals;

TEST(TerminalText, ControlCharactersBecomeEscapes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"server closed the connection unexpectedly", "server closed the connection unexpectedly"},
      {"", ""},
      {"line one\nConnection error: forged", "line one\\nConnection error: forged"},
      {"a\rb\tc", "a\\rb\\tc"},
      {"\x1b]0;new title\x07\x1b[2J", "\\x1B]0;new title\\x07\\x1B[2J"},
      {"zero\0byte"s, "zero\\x00byte"},
      {"del\x7f", "del\\x7F"},
      {"back\\slash", "back\\\\slash"},                          // an escape cannot be forged
      {"\xc2\x9b" "31m", "\\u009B31m"},                          // C1 CSI as UTF-8
      {"\xc2\x85" "next", "\\u0085next"},                        // C1 NEL
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x90\x98", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x90\x98"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},                          // U+00A0 is printable
      {"raw \x9b" "31m", "raw \\x9B31m"},                        // a lone byte, not UTF-8
      {"cut \xe6\x97", "cut \\xE6\\x97"},                        // truncated sequence
      {"overlong \xc0\x8a", "overlong \\xC0\\x8A"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_control_characters(c.input), c.expected) << c.expected;
}

}  // namespace
}  // namespace vantora
