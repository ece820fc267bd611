/*
 * Checks the keyword and value lists handed to libpq for a connection, and which hosts have their
 * address looked up beforehand. Addresses found by that lookup are given to SessionSettings, which
 * lists them beside the host name.
 */
#include "connection/session_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "connection/host_resolution.h"

namespace vantora {
namespace {

std::map<std::string, std::string> settings_of(const SessionSettings& settings) {
  std::map<std::string, std::string> named;
  // The two arrays run in parallel and a null keyword ends them. The map holds copies, so it can
  // outlive the settings.
  for (int i = 0; settings.keywords()[i]; ++i) named[settings.keywords()[i]] = settings.values()[i];
  return named;
}

ConnectRequest request_for(const std::string& host) {
  ConnectRequest request;
  request.host = host;
  request.port = 6543;
  request.ssl_mode = SslMode::Disable;
  return request;
}

TEST(SessionSettings, LookedUpAddressesPairWithTheHostNameAndShareThePort) {
  const auto request = request_for("db.example.org");
  const SessionSettings settings(request, {"2001:db8::7", "192.0.2.7"});
  auto named = settings_of(settings);
  // libpq matches host and hostaddr by position, so the name is repeated once per address. A
  // single port applies to all of them.
  EXPECT_EQ(named["host"], "db.example.org,db.example.org");
  EXPECT_EQ(named["hostaddr"], "2001:db8::7,192.0.2.7");
  EXPECT_EQ(named["port"], "6543");
}

TEST(SessionSettings, WithoutAddressesTheHostIsLeftToLibpq) {
  const auto request = request_for("/var/run/postgresql");
  auto named = settings_of(SessionSettings(request));
  EXPECT_EQ(named["host"], "/var/run/postgresql");
  // Uses count because operator[] would insert the missing keyword.
  EXPECT_EQ(named.count("hostaddr"), 0u);
}

TEST(HostResolution, OnlyASingleTcpHostIsLookedUpAhead) {
  const struct {
    const char* host;
    bool looked_up;
  } cases[] = {
      {"db.example.org", true}, {"127.0.0.1", true},  {"::1", true},
      {"", false},              {"/tmp", false},      {"@abstract", false},
      {"a.example,b.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(needs_resolution(c.host), c.looked_up) << c.host;
}

}  // namespace
}  // namespace vantora
