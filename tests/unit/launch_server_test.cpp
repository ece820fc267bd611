// The server named on the command line or by the PG* environment.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "runtime/secret_text.h"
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
      {"a bastion, taken out before libpq reads the rest", "postgresql://app@localhost/shop?ssh=ops@bastion:2200&sslmode=require", {},
       R"({"host":"localhost","port":5432,"username":"app","database":"shop","sslMode":"require",)"
       R"("ssh":{"host":"bastion","port":2200,"username":"ops"}})"},
      {"a bastion on port 22, in IPv6 brackets", "postgresql://app@db/shop?ssh=ops@[fd00::1]", {},
       R"({"host":"db","port":5432,"username":"app","database":"shop","sslMode":"prefer",)"
       R"("ssh":{"host":"fd00::1","port":22,"username":"ops"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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

TEST(LaunchServer, AUriPasswordIsNeverUsedOrRepeated) {
  const PgEnvironment environment(Env{});
  const auto result = launch_server_from("postgresql://app:hunter2@h/db");
  ASSERT_TRUE(result.server);
  EXPECT_TRUE(result.server->password_ignored);
  EXPECT_EQ(launch_server_json(*result.server).find("hunter2"), std::string::npos);

  // Whatever libpq says about a text it cannot use, the password is not repeated; libpq's own
  // words are.
  struct Case {
    std::string uri;
    const char* error;  // nullptr: any text without the password
  };
  const Case cases[] = {
      {"postgresql://app:hunter2@h/db?bogus=1", "cannot use the connection URI: invalid URI query parameter: \"…\""},
      {"postgresql://app:hun%zzter2@h/db", "cannot use the connection URI: invalid percent-encoded token: \"…\""},
      {"postgresql://app:hunter2@[::1/db", nullptr},
      {"postgresql://app:hunter2@[]/db", nullptr},
      {"postgresql://h/db?password=hunter2%zz", "cannot use the connection URI: invalid percent-encoded token: \"…\""},
      {"postgresql://h/db?%70assword=hunter2%zz", nullptr},
      {"postgresql://h/db?password=hunter2%00", nullptr},
      {"postgresql://app:hunter2/x@h/db", nullptr},
      {"postgresql://app:hunter2@h:5432:7/db", nullptr},
      {"postgresql://h/db?password=hunter2&x", nullptr},
      {"postgresql://h/db?password==hunter2", nullptr},
      {"host=h password=hunter2 bogus", nullptr},
      {"host=h password='hunter2 x", nullptr},
      {"host=h password=hunter2 nosuch=1", nullptr},
      {"host=h password=x nosuch=hunter2", nullptr},
      {"host=h port=hunter2 password=x", nullptr},
  };
  for (const auto& c : cases) {
    const auto broken = launch_server_from(c.uri);
    EXPECT_FALSE(broken.server) << c.uri;
    EXPECT_NE(broken.error, "") << c.uri;
    if (c.error) {
      EXPECT_EQ(broken.error, c.error) << c.uri;
    }
    EXPECT_EQ(broken.error.find("hunter"), std::string::npos) << c.uri << ": " << broken.error;
  }
}

// What the connection layer prints or replies about a connection string never shows a
// password it could carry, however malformed.
TEST(SecretText, ConnectionPasswordsAreMasked) {
  const std::pair<std::string, std::string> cases[] = {
      {"could not translate host name \"postgresql://app:hunter2@h/db\" to address",
       "could not translate host name \"postgresql://app:…@h/db\" to address"},
      {"postgres://u:hun@ter2@h:5/d x", "postgres://u:…@h:5/d x"},
      {"x://u:p/q@h", "x://u:…@h"},
      {"host=h password=hunter2 port=1", "host=h password=… port=1"},
      {"host=h PassWord = 'hun\\'ter 2' port=1", "host=h PassWord = … port=1"},
      {"postgresql://h/d?password=hunter2&sslmode=disable", "postgresql://h/d?password=…&sslmode=disable"},
      {"no secret here: postgresql://h:5432/d, password", "no secret here: postgresql://h:5432/d, password"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(mask_connection_passwords(text), masked) << text;
}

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
      {"postgresql://h/db?ssh=bastion", "cannot use the connection URI: ssh must be user@host or user@host:port"},
      {"postgresql://h/db?ssh=u@b:0", "cannot use the connection URI: ssh must be user@host or user@host:port"},
  };
  const PgEnvironment environment(Env{});
  for (const auto& c : cases) {
    const auto result = launch_server_from(c.uri);
    EXPECT_FALSE(result.server) << c.uri;
    EXPECT_EQ(result.error, c.error) << c.uri;
  }
}

TEST(LaunchServer, BytesThatAreNotUtf8CannotBreakThePagesJson) {
  LaunchServer server{"h\xff", 5432, "u", "d", "prefer", false, std::nullopt};
  EXPECT_EQ(launch_server_json(server),
            "{\"host\":\"h\xef\xbf\xbd\",\"port\":5432,\"username\":\"u\",\"database\":\"d\",\"sslMode\":\"prefer\"}");
}

}  // namespace
}  // namespace vantora::shell
