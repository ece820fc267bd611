/*
 * Walks the text one sequence at a time: the lead byte gives the length, each continuation byte
 * adds six bits, and the decoded number is then checked for range. Empty text is valid.
 */
#include "executor/utf8.h"

namespace vantora {
namespace {

// Length of the sequence that `lead` starts, 0 when it cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xe) return 3;
  if ((lead >> 3) == 0x1e) return 4;
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const std::size_t length = sequence_length(bytes[i]);
    if (length == 0 || i + length > size) return false;
    if (length == 1) {
      ++i;
      continue;
    }
    char32_t code = bytes[i] & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3f);
    }
    // Indexed by sequence length. The bytes C0 80 decode to 0, which is below 0x80, so that
    // two-byte form is refused.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace vantora
