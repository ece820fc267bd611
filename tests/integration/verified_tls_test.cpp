// Connections that verify the server: the test cluster's certificate for 127.0.0.1 is signed by
// an authority made for that cluster alone (VANTORA_TEST_PG_CA). libpq takes the root file from
// PGSSLROOTCERT; without it the core falls back to the system's trust store, which does not
// know that authority.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "test_support.h"

namespace vantora::test {
namespace {

std::optional<std::string> test_cluster_ca() {
  const char* path = std::getenv("VANTORA_TEST_PG_CA");
  if (!path || !*path) return std::nullopt;
  return std::string(path);
}

// PGSSLROOTCERT set (or unset) for the life of the object, restored after.
class RootFile {
 public:
  explicit RootFile(const std::optional<std::string>& path) {
    if (const char* old = std::getenv("PGSSLROOTCERT")) previous_ = old;
    if (path) setenv("PGSSLROOTCERT", path->c_str(), 1);
    else unsetenv("PGSSLROOTCERT");
  }
  ~RootFile() {
    if (previous_) setenv("PGSSLROOTCERT", previous_->c_str(), 1);
    else unsetenv("PGSSLROOTCERT");
  }
  RootFile(const RootFile&) = delete;
  RootFile& operator=(const RootFile&) = delete;

 private:
  std::optional<std::string> previous_;
};

TEST(VerifiedTls, TheServerIsCheckedAgainstTheRootAndTheHostName) {
  VANTORA_REQUIRE_TEST_SERVER();
  const auto ca = test_cluster_ca();
  if (!ca) GTEST_SKIP() << "VANTORA_TEST_PG_CA is not set";
  Core core;

  struct Case {
    const char* label;
    SslMode mode;
    const char* host;
    bool with_root;
    const char* refusal;  // nullptr: the connection succeeds
  };
  const Case cases[] = {
      {"verify-full with the root", SslMode::VerifyFull, "127.0.0.1", true, nullptr},
      {"verify-ca with the root", SslMode::VerifyCa, "127.0.0.1", true, nullptr},
      {"verify-full, system roots only", SslMode::VerifyFull, "127.0.0.1", false, "certificate verify failed"},
      {"verify-ca, system roots only", SslMode::VerifyCa, "127.0.0.1", false, "certificate verify failed"},
      {"verify-full, wrong host name", SslMode::VerifyFull, "localhost", true, "does not match host name"},
      {"verify-ca ignores the host name", SslMode::VerifyCa, "localhost", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RootFile root(c.with_root ? ca : std::nullopt);
    auto request = test_server_request();
    request.host = c.host;
    request.ssl_mode = c.mode;
    const auto tested = core.ok("db_test_connection", {{"request", to_request_json(request)}});
    if (c.refusal) {
      EXPECT_EQ(tested["success"], false);
      EXPECT_NE(tested.value("error", "").find(c.refusal), std::string::npos) << tested.dump();
      continue;
    }
    ASSERT_EQ(tested["success"], true) << tested.dump();
    // The session itself is encrypted.
    core.connect("tls", request);
    const auto ssl = core.ok("db_execute_query", {{"serverId", "tls"},
                                                  {"sql", "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"}});
    EXPECT_EQ(rows_by_name(ssl["result"]).dump(), R"([{"ssl":true}])");
    core.ok("db_disconnect", {{"serverId", "tls"}});
  }
}

}  // namespace
}  // namespace vantora::test
