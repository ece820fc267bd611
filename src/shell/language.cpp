/*
 * Judges a language name by the part before its first dot: "C.UTF-8" counts as "C".
 */
#include "shell/language.h"

namespace vantora::shell {

bool names_no_language(std::string_view first_language_name) {
  const auto name = first_language_name.substr(0, first_language_name.find('.'));
  return name.empty() || name == "C" || name == "POSIX";
}

}  // namespace vantora::shell
