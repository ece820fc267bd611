/*
 * Walks the text once and handles one unit at a time, either an ASCII byte or a whole UTF-8
 * sequence. For bytes from 0x80 up, utf8_sequence_length() decides whether the sequence is copied,
 * escaped as a code point or escaped as a single bad byte. A backslash in the input is doubled, so
 * it cannot be mistaken for an escape written here.
 */
#include "runtime/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace vantora {
namespace {

void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
  // Room for seven digits and the terminating zero; the callers ask for at most four.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  out += prefix;
  out += buffer;
}

// The length of the valid UTF-8 sequence at `at` (2..4), or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code_point = lead & 0x1F, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code_point = lead & 0x0F, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code_point = lead & 0x07, minimum = 0x10000;
  else return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    code_point = (code_point << 6) | (byte(at + i) & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (code_point < minimum || code_point > 0x10FFFF || surrogate) return 0;
  return length;
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      std::uint32_t code_point = 0;
      const std::size_t length = utf8_sequence_length(text, at, code_point);
      if (length == 0) append_hex(out, "\\x", c, 2);
      else if (code_point <= 0x9F) append_hex(out, "\\u", code_point, 4);
      else out.append(text.substr(at, length));
      // After a bad byte only that byte is skipped, so the next one gets its own chance to start a
      // sequence.
      at += length == 0 ? 1 : length;
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c == 0x7F) append_hex(out, "\\x", c, 2);
        else out += static_cast<char>(c);
    }
    ++at;
  }
  return out;
}

}  // namespace vantora
