// One value of a row as PostgreSQL's text output, SQL NULL kept apart from the empty text.
#pragma once

#include <string_view>

namespace vantora {

struct TextCell {
  std::string_view text;
  bool is_null = false;
};

}  // namespace vantora
