/*
 * Makes random UUIDs with libuuid and recognises their text form by checking each position by
 * hand.
 */
#include "runtime/uuid.h"

#include <uuid/uuid.h>

namespace vantora {

std::string new_uuid_v4() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // uuid_unparse_lower writes 36 characters and a terminating zero, which the returned string
  // leaves out.
  char text[37];
  uuid_unparse_lower(bytes, text);
  return std::string(text, 36);
}

bool is_uuid_v4(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  const char variant = text[19];
  return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

}  // namespace vantora
