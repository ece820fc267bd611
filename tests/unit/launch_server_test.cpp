// The server named on the command line or by the PG* environment.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "shell/launch_server.h"

namespace vantora::shell {
namespace {

// Every variable a test sets must be listed here, or it would outlive that test. PGHOSTADDR and
// PGSERVICE are set by no test but still cleared, because a value from the surrounding shell could
// change what libpq resolves.
constexpr const char* kVariables[] = {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE",
                                      "PGSSLMODE", "PGPASSWORD", "PGSERVICE"};

using Env = std::map<std::string, std::string>;

// Sets the PG* environment for one test and puts the previous one back afterwards.
class PgEnvironment {
 public:
  // Listed variables missing from values end up unset, not inherited. The environment belongs to
  // the whole process, so tests using this class must not run at the same time in several threads.
  explicit PgEnvironment(const Env& values) {
    for (const char* name : kVariables) {
      // The value is copied before unsetenv, after which the pointer from getenv may no longer be
      // valid.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  // Clearing first removes variables the test added that did not exist before; setting the saved
  // ones alone would leave them behind.
  ~PgEnvironment() {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // Holds only variables that were set, so an empty value is restored as empty and an absent one
  // stays absent.
  std::map<std::string, std::string> saved_;
};

// libpq's default user: the login name of the effective user id.
std::string login_name() {
  // The entry lives in storage owned by the C library, so the name is returned as a copy; a user
  // without an entry gives an empty string.
  const passwd* entry = getpwuid(geteuid());
  return entry ? entry->pw_name : "";
}

// A password and an sslmode do not name a server, and the outcome is neither a server nor an
// error.
TEST(LaunchServer, NothingNamedMeansNoServer) {
  const PgEnvironment environment(Env{{"PGPASSWORD", "x"}, {"PGSSLMODE", "require"}});
  const auto result = launch_server_from(std::nullopt);
  EXPECT_FALSE(result.server);
  EXPECT_EQ(result.error, "");
}

// Each setting is looked up in the URI, then the environment, then the defaults. In the third case
// host and database come from the URI, so PGHOST is ignored, port 7000 and envuser come from the
// environment, and sslMode falls back to prefer.
TEST(LaunchServer, UriAndEnvironmentSettings) {
  struct Case {
    const char* name;
    std::optional<std::string> uri;
    std::map<std::string, std::string> environment;
    const char* json;
  };
  const Case cases[] = {
      {"full URI", "postgresql://app@db.example:6543/shop?sslmode=require", {},
       R"({"host":"db.example","port":6543,"username":"app","database":"shop","sslMode":"require"})"},
      {"keyword/value text", "host=10.0.0.5 user=ro dbname=stats sslmode=disable", {},
       R"({"host":"10.0.0.5","port":5432,"username":"ro","database":"stats","sslMode":"disable"})"},
      {"URI parts win over the environment, which fills the rest",
       "postgres://db.example/shop", {{"PGUSER", "envuser"}, {"PGPORT", "7000"}, {"PGHOST", "other"}},
       R"({"host":"db.example","port":7000,"username":"envuser","database":"shop","sslMode":"prefer"})"},
      {"environment only", std::nullopt,
       {{"PGHOST", "127.0.0.1"}, {"PGPORT", "5433"}, {"PGUSER", "u"}, {"PGDATABASE", "demo"},
        {"PGSSLMODE", "disable"}},
       R"({"host":"127.0.0.1","port":5433,"username":"u","database":"demo","sslMode":"disable"})"},
      {"the database defaults to the user, allow reads as prefer",
       "postgresql://someone@h?sslmode=allow", {},
       R"({"host":"h","port":5432,"username":"someone","database":"someone","sslMode":"prefer"})"},
      {"certificate checks are kept", "postgresql://u@h/d?sslmode=verify-full", {},
       R"({"host":"h","port":5432,"username":"u","database":"d","sslMode":"verify-full"})"},
      {"percent-encoded names", "postgresql://a%40b@h/my%20db", {},
       R"({"host":"h","port":5432,"username":"a@b","database":"my db","sslMode":"prefer"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one iteration, so no case sees the variables of the one before it.
    const PgEnvironment environment(c.environment);
    const auto result = launch_server_from(c.uri);
    ASSERT_TRUE(result.server) << result.error;
    EXPECT_EQ(launch_server_json(*result.server), c.json);
    EXPECT_FALSE(result.server->password_ignored);
  }
}

// PGDATABASE alone is enough to name a server; everything else is then filled in.
TEST(LaunchServer, DefaultsAreLibpqs) {
  const PgEnvironment environment(Env{{"PGDATABASE", "demo"}});
  const auto result = launch_server_from(std::nullopt);
  ASSERT_TRUE(result.server);
  EXPECT_EQ(result.server->host, "localhost");
  EXPECT_EQ(result.server->port, 5432);
  EXPECT_EQ(result.server->username, login_name());
  EXPECT_EQ(result.server->ssl_mode, "prefer");
}

// A password in the URI does not make it unusable: the server is returned without it, and
// password_ignored records that it was dropped.
TEST(LaunchServer, AUriPasswordIsNeverUsedOrRepeated) {
  const PgEnvironment environment(Env{});
  const auto result = launch_server_from("postgresql://app:hunter2@h/db");
  ASSERT_TRUE(result.server);
  EXPECT_TRUE(result.server->password_ignored);
  EXPECT_EQ(launch_server_json(*result.server).find("hunter2"), std::string::npos);

  // The unknown parameter makes parsing fail. The expected message is a general one, whereas the
  // same mistake in a URI without a password, nosuch below, is reported with its details.
  const auto broken = launch_server_from("postgresql://app:hunter2@h/db?bogus=1");
  EXPECT_FALSE(broken.server);
  EXPECT_EQ(broken.error, "cannot use the connection URI: libpq cannot parse it");
}

// With several hosts libpq joins the ports into one text, "5432,5433", which then fails the check
// for a single number.
TEST(LaunchServer, UnusableSettingsAreRefused) {
  struct Case {
    std::string uri;
    const char* error;
  };
  const Case cases[] = {
      {"postgresql://h:99999/db", "cannot use the connection URI: port \"99999\" is not a number from 1 to 65535"},
      {"postgresql://h1:5432,h2:5433/db", "cannot use the connection URI: port \"5432,5433\" is not a number from 1 to 65535"},
      {"postgresql://h/db?sslmode=bogus", "cannot use the connection URI: sslmode bogus is not supported"},
      {"postgresql://h/db?nosuch=1", "cannot use the connection URI: invalid URI query parameter: \"nosuch\""},
  };
  const PgEnvironment environment(Env{});
  for (const auto& c : cases) {
    const auto result = launch_server_from(c.uri);
    EXPECT_FALSE(result.server) << c.uri;
    EXPECT_EQ(result.error, c.error) << c.uri;
  }
}

TEST(LaunchServer, BytesThatAreNotUtf8CannotBreakThePagesJson) {
  // The byte 0xff cannot occur in UTF-8. It is expected to come out as U+FFFD, the bytes ef bf bd,
  // with the rest of the JSON intact.
  LaunchServer server{"h\xff", 5432, "u", "d", "prefer", false};
  EXPECT_EQ(launch_server_json(server),
            "{\"host\":\"h\xef\xbf\xbd\",\"port\":5432,\"username\":\"u\",\"database\":\"d\",\"sslMode\":\"prefer\"}");
}

}  // namespace
}  // namespace vantora::shell
