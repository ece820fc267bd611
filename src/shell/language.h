// The page's language when the environment names none.
#pragma once

#include <string_view>

namespace vantora::shell {

// True when `first_language_name` (the first of glib's language names, taken from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG) names no language: "C", "POSIX" or a "C.<codeset>" form.
// WebKit would then report "C" as the page's language, and Intl formats numbers without
// digit grouping.
bool names_no_language(std::string_view first_language_name);

}  // namespace vantora::shell
