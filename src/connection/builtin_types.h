// The typname of built-in types whose OIDs are fixed in every PostgreSQL release.
#pragma once

#include <libpq-fe.h>

#include <span>

namespace vantora {

struct BuiltinType {
  Oid oid;
  const char* name;
};

// The whole table, sorted by OID.
std::span<const BuiltinType> builtin_types();

// nullptr for an OID that is not in the table (user types, extensions, rare built-ins).
const char* builtin_type_name(Oid type);

}  // namespace vantora
