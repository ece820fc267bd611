// Where the certificate authorities come from when a connection verifies the server.
#pragma once

#include <string>

#include "types/records.h"

namespace vantora {

// The sslrootcert setting for a connection in `mode`: empty (libpq's own choice) unless the
// mode verifies the server and the user named no root file of their own (PGSSLROOTCERT or
// ~/.postgresql/root.crt); then the system's trust store bundle, when there is one.
std::string trusted_roots_file(SslMode mode);

}  // namespace vantora
