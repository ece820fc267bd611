// Owning handles for libpq objects.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace vantora {

struct PgResultDeleter {
  void operator()(PGresult* result) const noexcept { PQclear(result); }
};

// A complete result in binary format (every statement asks for binary results).
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// The `typname` of each column of one result, in column order.
using TypeNames = std::vector<std::string>;

}  // namespace vantora
