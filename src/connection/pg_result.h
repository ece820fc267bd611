// Owning handles for libpq objects.
#pragma once

#include <libpq-fe.h>

#include <memory>

namespace vantora {

struct PgResultDeleter {
  void operator()(PGresult* result) const noexcept { PQclear(result); }
};

// A complete result in binary format (every statement asks for binary results).
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

}  // namespace vantora
