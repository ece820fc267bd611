/*
 * Chooses a root certificate file by a chain of checks in which the first that applies decides,
 * and an empty string leaves the choice to libpq.
 */
#include "connection/trusted_roots.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vantora {
namespace {

// The `error_code` overload makes a missing or unreadable path plain false instead of an
// exception.
bool is_file(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// libpq looks for ~/.postgresql/root.crt in the home folder of the account, not of $HOME.
std::string libpq_default_root_file() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without a passwd entry gives return code 0 with `found` null, so both are checked. The
  // empty path then fails `is_file`, and the search goes on to the system bundles.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return {};
  return std::string(found->pw_dir) + "/.postgresql/root.crt";
}

}  // namespace

std::string trusted_roots_file(SslMode mode) {
  if (mode != SslMode::VerifyCa && mode != SslMode::VerifyFull) return {};
  if (const char* named = std::getenv("PGSSLROOTCERT"); named && *named) return {};
  if (is_file(libpq_default_root_file())) return {};
  for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                             "/etc/ssl/cert.pem"}) {
    if (is_file(bundle)) return bundle;
  }
  return {};
}

}  // namespace vantora
