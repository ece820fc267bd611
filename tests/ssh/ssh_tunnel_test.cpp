// Servers behind an SSH bastion, against a real sshd with a PostgreSQL that only the bastion
// can reach (scripts/ssh-test-bastion, started by run-with-bastion): each way of logging in,
// the host key checks (an unknown key asks, a changed key refuses before anything is sent),
// the failed steps a connection test names, one SSH connection shared by every session of a
// server, and the loss of the bastion under a connected server and the heal once it is back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../integration/export_support.h"
#include "../integration/test_support.h"
#include "runtime/uuid.h"

namespace vantora::test {
namespace {

using json = nlohmann::json;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// How often `needle` occurs in the bastion's log.
int log_count(const std::string& needle) {
  const std::string log = read_file(env("VANTORA_SSH_LOG"));
  int count = 0;
  for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
  return count;
}

void bastion(const std::string& action) {
  const std::string command = env("VANTORA_SSH_SCRIPT") + " " + action + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class SshTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("VANTORA_SSH_HOST").empty()) GTEST_SKIP() << "no test bastion (run through tests/ssh/run-with-bastion)";
    // Known-host lists of this test alone, set before the core's threads start.
    home_ = std::filesystem::temp_directory_path() / ("vantora-ssh-home-" + new_uuid_v4());
    std::filesystem::create_directories(home_ / ".ssh");
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    core_ = std::make_unique<Core>();
  }
  void TearDown() override {
    core_.reset();
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  std::string app_known_hosts() const { return (home_ / "data/vantora/known_hosts").string(); }
  std::string user_known_hosts() const { return (home_ / ".ssh/known_hosts").string(); }

  // The server behind the bastion, as the bastion sees it, logged in to with `auth`.
  static json request(const std::string& auth, bool trusted = true) {
    json ssh = {{"host", env("VANTORA_SSH_HOST")},
                {"port", std::stoi(env("VANTORA_SSH_PORT"))},
                {"username", env("VANTORA_SSH_USER")},
                {"auth", auth}};
    if (auth == "keyFile") {
      ssh["keyFile"] = env("VANTORA_SSH_KEY");
      ssh["secret"] = env("VANTORA_SSH_KEY_PASSPHRASE");
    }
    if (auth == "password") ssh["secret"] = env("VANTORA_SSH_PASSWORD");
    if (trusted) ssh["trustFingerprint"] = env("VANTORA_SSH_HOST_FINGERPRINT");
    return {{"host", "localhost"},
            {"port", 5432},
            {"username", env("VANTORA_SSH_PG_USER")},
            {"password", env("VANTORA_SSH_PG_PASSWORD")},
            {"database", "postgres"},
            {"sslMode", "require"},
            {"serverId", "bastioned"},
            {"ssh", ssh}};
  }

  nlohmann::ordered_json connect(const json& request) { return core_->ok("db_connect", {{"request", request}}); }
  nlohmann::ordered_json run(const std::string& sql, const std::string& tab = "tab-1") {
    return core_->ok("db_execute_query", {{"serverId", "bastioned"}, {"sessionId", tab}, {"sql", sql}});
  }
  static std::string first_value(const nlohmann::ordered_json& reply) { return reply["result"]["rows"][0][0].get<std::string>(); }

  std::filesystem::path home_;
  std::unique_ptr<Core> core_;
};

TEST_F(SshTunnelTest, EachWayOfLoggingInReachesTheServerWithTlsThroughTheChannel) {
  for (const char* auth : {"agent", "keyFile", "password"}) {
    SCOPED_TRACE(auth);
    auto connected = connect(request(auth));
    ASSERT_EQ(connected["success"], true) << connected.dump();
    auto reply = run("SELECT ssl::text || ' ' || host(inet_server_addr()) FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    ASSERT_EQ(reply["status"], "completed") << reply.dump();
    // TLS end to end, and the server reached on the bastion's own loopback.
    EXPECT_TRUE(first_value(reply) == "true 127.0.0.1" || first_value(reply) == "true ::1") << first_value(reply);
    core_->ok("db_disconnect", {{"serverId", "bastioned"}});
  }
  // Only through the bastion: the server does not listen where this machine could reach it.
  auto direct = request("agent");
  direct.erase("ssh");
  direct["host"] = env("VANTORA_SSH_HOST");
  EXPECT_EQ(connect(direct)["success"], false);
}

// libpq checks the certificate against `host` ("localhost", as the bastion names the server),
// not against the loopback address it connects to (PGSSLROOTCERT names the test authority).
TEST_F(SshTunnelTest, VerifyFullChecksTheServersOwnNameThroughTheTunnel) {
  auto checked = request("agent");
  checked["sslMode"] = "verify-full";
  auto connected = connect(checked);
  EXPECT_EQ(connected["success"], true) << connected.dump();
}

TEST_F(SshTunnelTest, AnUnknownHostKeyAsksWithItsFingerprintAndATrustedOneIsRemembered) {
  auto asked = connect(request("agent", false));
  EXPECT_EQ(asked["success"], false);
  EXPECT_EQ(asked["errorKind"], "hostKeyUnknown") << asked.dump();
  EXPECT_EQ(asked["hostKeyFingerprint"], env("VANTORA_SSH_HOST_FINGERPRINT"));
  EXPECT_FALSE(std::filesystem::exists(app_known_hosts()));

  auto other = request("agent");
  other["ssh"]["trustFingerprint"] = "SHA256:not-this-key";
  EXPECT_EQ(connect(other)["errorKind"], "hostKeyUnknown") << "a trust given for another key was taken";

  ASSERT_EQ(connect(request("agent"))["success"], true);
  EXPECT_NE(read_file(app_known_hosts()).find(env("VANTORA_SSH_HOST")), std::string::npos);
  core_->ok("db_disconnect", {{"serverId", "bastioned"}});
  // Remembered: the next connect does not ask again.
  EXPECT_EQ(connect(request("agent", false))["success"], true);
}

TEST_F(SshTunnelTest, AChangedHostKeyRefusesBeforeAnythingIsSent) {
  const std::string entry = "[" + env("VANTORA_SSH_HOST") + "]:" + env("VANTORA_SSH_PORT") + " " +
                            env("VANTORA_SSH_OTHER_HOST_KEY") + "\n";
  for (bool in_user_list : {true, false}) {
    SCOPED_TRACE(in_user_list ? "~/.ssh/known_hosts" : "the application's list");
    const std::string list = in_user_list ? user_known_hosts() : app_known_hosts();
    std::filesystem::create_directories(std::filesystem::path(list).parent_path());
    std::ofstream(list) << entry;
    const int attempts_before = log_count("for " + env("VANTORA_SSH_USER"));

    auto refused = connect(request("password"));  // trusting the real key does not override a change
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["errorKind"], "hostKeyChanged") << refused.dump();
    EXPECT_NE(refused["error"].get<std::string>().find("CHANGED"), std::string::npos);
    // The bastion saw no login attempt: no password, no key.
    EXPECT_EQ(log_count("for " + env("VANTORA_SSH_USER")), attempts_before);
    std::filesystem::remove(list);
  }
}

TEST_F(SshTunnelTest, AConnectionTestNamesTheStepThatFailed) {
  struct Case {
    const char* name;
    void (*change)(json&);
    const char* step;  // nullptr: succeeds
    const char* text;
  };
  const Case cases[] = {
      {"unknown key", [](json& r) { r["ssh"].erase("trustFingerprint"); }, "hostKeyUnknown", "not known"},
      {"all well", [](json&) {}, nullptr, ""},
      {"no bastion there", [](json& r) { r["ssh"]["port"] = 2223; }, "sshConnect", "could not reach the bastion"},
      {"wrong password", [](json& r) { r["ssh"]["secret"] = "not-the-password"; }, "sshAuth", "SSH authentication failed"},
      {"wrong passphrase",
       [](json& r) {
         r["ssh"]["auth"] = "keyFile";
         r["ssh"]["keyFile"] = env("VANTORA_SSH_KEY");
         r["ssh"]["secret"] = "not-the-passphrase";
       },
       "sshAuth", "SSH authentication failed"},
      {"nothing at the target port", [](json& r) { r["port"] = 5433; }, "forwarding", "did not open a channel"},
      {"wrong database password", [](json& r) { r["password"] = "not-it"; }, "postgres", "password authentication failed"},
  };
  // In this order: the first case that trusts the key remembers it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tested = request("password");
    c.change(tested);
    auto reply = core_->ok("db_test_connection", {{"request", tested}});
    if (!c.step) {
      EXPECT_EQ(reply["success"], true) << reply.dump();
      continue;
    }
    EXPECT_EQ(reply["success"], false);
    EXPECT_EQ(reply["errorKind"], c.step) << reply.dump();
    EXPECT_NE(reply["error"].get<std::string>().find(c.text), std::string::npos) << reply.dump();
  }
}

TEST_F(SshTunnelTest, EverySessionOfAServerSharesOneSshConnection) {
  const int logins_before = log_count("Accepted password for");
  ASSERT_EQ(connect(request("password"))["success"], true);
  ASSERT_EQ(run("CREATE TABLE IF NOT EXISTS tunnelled (id int PRIMARY KEY, word text)")["status"], "completed");
  ASSERT_EQ(run("INSERT INTO tunnelled SELECT g, 'w' || g FROM generate_series(1, 500) g ON CONFLICT DO NOTHING")["status"],
            "completed");
  // The tree (metadata), a table page, a second tab and an export, each on a session of its own.
  core_->ok("db_list_tables", {{"serverId", "bastioned"}, {"schemaName", "public"}});
  auto page = core_->ok("db_get_table_data", {{"serverId", "bastioned"},
                                                {"request", {{"schemaName", "public"}, {"tableName", "tunnelled"},
                                                             {"limit", 10}, {"offset", 0}}}});
  EXPECT_EQ(page["rows"].size(), 10u) << page.dump();
  ASSERT_EQ(run("SELECT 1", "tab-2")["status"], "completed");
  ExportFolder folder;
  auto exported = core_->ok("db_export_rows", export_args("bastioned", new_uuid_v4(), folder.file("rows.csv"), "csv",
                                                          {{"sql", "SELECT * FROM tunnelled ORDER BY id"}}));
  EXPECT_EQ(exported["status"], "completed") << exported.dump();
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(folder.file("rows.csv"))),
                       std::istreambuf_iterator<char>(), '\n'),
            501);

  auto sessions = run("SELECT count(*)::text FROM pg_stat_activity WHERE usename = current_user");
  EXPECT_GE(std::stoi(first_value(sessions)), 4) << "metadata, page and two tabs";
  EXPECT_EQ(log_count("Accepted password for"), logins_before + 1) << "more than one SSH connection";
  run("DROP TABLE tunnelled");
}

TEST_F(SshTunnelTest, ALostBastionShowsAsLostAndHealsOnceItIsBack) {
  ASSERT_EQ(connect(request("agent"))["success"], true);
  ASSERT_EQ(run("SELECT 1")["status"], "completed");

  bastion("kill-sshd");
  auto lost = run("SELECT 1");
  EXPECT_EQ(lost["status"], "error");
  EXPECT_EQ(lost["error"].get<std::string>().rfind("Connection lost: SSH connection to the bastion", 0), 0u)
      << lost.dump();
  auto still_lost = core_->call("db_list_schemas", {{"serverId", "bastioned"}});
  EXPECT_FALSE(still_lost.ok);
  EXPECT_EQ(still_lost.error.rfind("Connection lost: SSH", 0), 0u) << still_lost.error;

  bastion("start-sshd");
  // The tree's session is opened again through a new SSH connection and answers at once; the
  // tab's says its statement did not run, and runs the next.
  auto schemas = core_->call("db_list_schemas", {{"serverId", "bastioned"}});
  EXPECT_TRUE(schemas.ok) << schemas.error;
  auto reopened = run("SELECT 1");
  EXPECT_EQ(reopened["error"].get<std::string>().rfind("Connection re-established", 0), 0u) << reopened.dump();
  EXPECT_EQ(run("SELECT 1")["status"], "completed");
}

}  // namespace
}  // namespace vantora::test
