// The typname of each column type a connection has seen: built-in types from a fixed table, the
// others remembered per connection after one pg_type look-up on that connection.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "connection/pg_result.h"

namespace vantora {

class TypeNameCache {
 public:
  // The look-up statement; its one parameter is the text of an OID array.
  static constexpr const char* kLookupSql =
      "SELECT t.oid::pg_catalog.int8::pg_catalog.text, t.typname::pg_catalog.text"
      " FROM pg_catalog.pg_type t"
      " WHERE t.oid OPERATOR(pg_catalog.=) ANY ($1::pg_catalog.oid[])";  // qualified: the session keeps the user's search_path

  // The OID array literal ("{16384,16390}") of the types neither built in nor cached; empty
  // when every name is known.
  std::string unknown_as_array(const std::vector<Oid>& types) const;

  // Remembers the rows of the look-up (text columns: oid, typname).
  void remember(const PGresult& rows);

  // One name per type, in order; a type still unknown comes back as its OID digits.
  TypeNames names(const std::vector<Oid>& types) const;

 private:
  std::unordered_map<Oid, std::string> names_;
};

}  // namespace vantora
