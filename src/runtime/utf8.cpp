/*
 * Checks UTF-8 by decoding it. utf8_sequence_length() judges one sequence, and is_valid_utf8() and
 * valid_utf8() step through the text by its result, differing in what they do on 0. utf8_prefix()
 * looks only at continuation bits, so it does not validate what it keeps.
 */
#include "runtime/utf8.h"

namespace vantora {
namespace {

// Length of the sequence that `lead` starts, 0 when it cannot start one.
std::size_t lead_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xe) return 3;
  if ((lead >> 3) == 0x1e) return 4;
  return 0;
}

}  // namespace

// `at` must be below text.size(): the lead byte is read before any bounds check.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t length = lead_length(bytes[at]);
  if (length <= 1 || at + length > text.size()) return length == 1 ? 1 : 0;
  // Keeps the lead byte's payload bits. For E2 82 AC the mask is 0x0f, leaving 2, and the loop
  // builds 0x82, then 0x20AC.
  char32_t code = bytes[at] & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((bytes[at + k] & 0xc0) != 0x80) return 0;
    code = (code << 6) | (bytes[at + k] & 0x3f);
  }
  // Indexed by length: a smaller code point would have fitted a shorter sequence, as C0 80 does,
  // which decodes to 0.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte left out, in range because the text is longer than max_bytes. If
  // it is a continuation byte, the cut splits a sequence.
  std::size_t end = max_bytes;
  // Back off over continuation bytes (at most three) to the start of the cut sequence.
  for (int step = 0; step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80; ++step) --end;
  return text.substr(0, end);
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      out.append(kReplacementCharacter);
      // Advances one byte only, so a valid character after a broken sequence survives: E2 82 41
      // gives two replacements, then "A".
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace vantora
