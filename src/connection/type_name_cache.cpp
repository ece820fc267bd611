/*
 * Resolves type OIDs to names in three steps: list the unknown ones, store the looked-up rows,
 * then build the names.
 */
#include "connection/type_name_cache.h"

#include "connection/builtin_types.h"

namespace vantora {

std::string TypeNameCache::unknown_as_array(const std::vector<Oid>& types) const {
  std::string unknown;
  for (Oid type : types) {
    if (builtin_type_name(type) || names_.contains(type)) continue;
    // The first unknown OID brings the opening brace, later ones a comma. A type listed twice is
    // written twice, which `= ANY` tolerates.
    unknown += (unknown.empty() ? "{" : ",") + std::to_string(type);
  }
  return unknown.empty() ? unknown : unknown + "}";
}

void TypeNameCache::remember(const PGresult& rows) {
  for (int row = 0; row < PQntuples(&rows); ++row) {
    // `std::stoul` needs decimal digits, so the rows must be in text format; other text would
    // throw.
    const Oid type = static_cast<Oid>(std::stoul(PQgetvalue(&rows, row, 0)));
    names_[type].assign(PQgetvalue(&rows, row, 1), static_cast<std::size_t>(PQgetlength(&rows, row, 1)));
  }
}

TypeNames TypeNameCache::names(const std::vector<Oid>& types) const {
  TypeNames names;
  names.reserve(types.size());
  for (Oid type : types) {
    if (const char* builtin = builtin_type_name(type)) names.emplace_back(builtin);
    else if (auto it = names_.find(type); it != names_.end()) names.push_back(it->second);
    else names.push_back(std::to_string(type));
  }
  return names;
}

}  // namespace vantora
