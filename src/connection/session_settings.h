// The settings every session is opened with, and the limits that keep a silent peer from
// holding anything for long.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/records.h"

namespace vantora {

// An attempt to open a session (TCP, TLS, authentication) that has not finished by then fails.
inline constexpr std::chrono::seconds kConnectDeadline{20};
// The next statement on a connection waits at most this long for a cancel request to be done.
inline constexpr std::chrono::seconds kCancelRequestDeadline{5};
// TCP keepalive: after 10 s of silence, 3 probes 5 s apart; an idle link that went dead is
// found within about 25 s.
inline constexpr int kKeepalivesIdleSeconds = 10;
inline constexpr int kKeepalivesIntervalSeconds = 5;
inline constexpr int kKeepalivesCount = 3;
// Data sent and not acknowledged for this long ends the session.
inline constexpr int kTcpUserTimeoutMs = 20000;

// The first setting of `request` ("host", "user name", "password", "database name") that holds a
// NUL byte, or nullopt. Such a setting is refused: libpq and the resolver read C strings, so
// they would stop at the NUL and reach another host, role or database than the one asked for.
std::optional<std::string_view> setting_with_nul(const ConnectRequest& request);

// Keyword/value arrays for PQconnectStartParams, both ending with nullptr. The pointers refer
// to `request` and to strings held here: keep both alive while the arrays are used.
class SessionSettings {
 public:
  // With `addresses` (the host name looked up already), libpq connects to those addresses in
  // order and looks nothing up itself; the host name still serves TLS verification and the
  // password file.
  explicit SessionSettings(const ConnectRequest& request, const std::vector<std::string>& addresses = {});
  const char* const* keywords() const { return keywords_.data(); }
  const char* const* values() const { return values_.data(); }

 private:
  std::string hosts_;      // the host name once per address, or as given
  std::string addresses_;  // hostaddr: the addresses, comma-separated; empty when not looked up
  std::string port_;
  std::string roots_;  // sslrootcert; empty leaves libpq's own choice
  std::vector<std::string> numbers_;
  std::vector<const char*> keywords_;
  std::vector<const char*> values_;
};

}  // namespace vantora
