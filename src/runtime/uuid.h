// Random (version 4) UUIDs in their 36-character lower-case hyphenated form.
#pragma once

#include <string>
#include <string_view>

namespace vantora {

std::string new_uuid_v4();

// True for exactly the form new_uuid_v4 makes: lower-case hex in groups of 8-4-4-4-12, version
// digit 4, variant digit 8, 9, a or b.
bool is_uuid_v4(std::string_view text);

}  // namespace vantora
