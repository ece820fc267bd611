// The credential vault's commands against a real Secret Service. run-with-keyring starts each
// suite on a private session bus and names it in VANTORA_VAULT_TEST: "keyring" (gnome-keyring,
// unlocked) or "no-service" (no bus, or a bus without a Secret Service). Run directly, both
// suites skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../integration/test_support.h"

namespace vantora::test {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// An unset variable gives a null pointer, which must be tested before a std::string is built from
// it. The answer is then false for both modes.
bool running_as(const char* mode) {
  const char* value = std::getenv("VANTORA_VAULT_TEST");
  return value && std::string(value) == mode;
}

std::string key_of(const std::string& server_id) { return "database:postgres:" + server_id; }

// googletest builds a new fixture, and with it a new core_, for each test. The keyring lives on
// between them, so SetUp empties it and no test depends on what another stored.
class SecretServiceVault : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and the test body does not run. It has to stay above the
    // deletion, which would otherwise empty the keyring of whoever starts the binary directly.
    if (!running_as("keyring")) GTEST_SKIP() << "needs tests/vault/run-with-keyring";
    core_.ok("delete_all_credentials", json::object());
  }

  // The account is the same for every server, so only the service key tells the stored items
  // apart. A successful store answers with JSON null.
  void store(const std::string& server_id, const std::string& secret) {
    EXPECT_EQ(core_.ok("store_credential", {{"serviceKey", key_of(server_id)},
                                            {"account", "app@db.example:5432/shop"},
                                            {"secret", secret}}),
              nullptr);
  }

  json ask(const char* command, const std::string& server_id) {
    return core_.ok(command, {{"serviceKey", key_of(server_id)}});
  }

  Core core_;
};

TEST_F(SecretServiceVault, StoreGetHasDeleteKeepServersApart) {
  EXPECT_EQ(core_.ok("get_storage_status", json::object()),
            (json{{"available", true}, {"backend", "secret-service"}}));
  store("server-a", "pä$$ \"word\"\n");
  store("server-b", "other");
  EXPECT_EQ(ask("get_credential", "server-a"), (json{{"secret", "pä$$ \"word\"\n"}}));
  EXPECT_EQ(ask("get_credential", "server-b"), (json{{"secret", "other"}}));
  EXPECT_EQ(ask("has_credential", "server-a"), true);

  store("server-a", "replaced");  // storing again replaces, never adds a second item
  EXPECT_EQ(ask("get_credential", "server-a"), (json{{"secret", "replaced"}}));

  EXPECT_EQ(ask("delete_credential", "server-a"), nullptr);
  EXPECT_EQ(ask("has_credential", "server-a"), false);
  EXPECT_EQ(ask("get_credential", "server-b"), (json{{"secret", "other"}}));
  EXPECT_EQ(ask("delete_credential", "server-a"), nullptr);  // nothing left: still fine

  EXPECT_EQ(core_.ok("delete_all_credentials", json::object()), nullptr);
  EXPECT_EQ(ask("has_credential", "server-b"), false);
}

TEST_F(SecretServiceVault, NothingStoredIsACodedRejection) {
  const auto reply = core_.call("get_credential", {{"serviceKey", key_of("never-stored")}});
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.code, "not_found");
  EXPECT_EQ(reply.error, "No password is stored under database:postgres:never-stored");

  // A key that is a prefix of a stored one, or one cut at a zero byte, finds nothing.
  store("server-ab", "secret");
  EXPECT_EQ(core_.call("get_credential", {{"serviceKey", key_of("server-a")}}).code, "not_found");
  EXPECT_EQ(core_.rejected("get_credential", {{"serviceKey", key_of("server-ab\0x"s)}}),
            "serviceKey must not contain a zero byte");
}

TEST_F(SecretServiceVault, ArgumentsAreCheckedBeforeTheKeyringIsAsked) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"store_credential", {{"serviceKey", ""}, {"account", "a"}, {"secret", "s"}},
       "serviceKey must not be empty"},
      {"store_credential", {{"serviceKey", "k"}, {"account", "a"}},
       "command store_credential missing required key secret"},
      {"store_credential", {{"serviceKey", "k"}, {"account", "a"}, {"secret", "a\0b"s}},
       "secret must not contain a zero byte"},
      {"get_credential", json::object(), "command get_credential missing required key serviceKey"},
      {"has_credential", {{"serviceKey", 5}},
       "invalid args `serviceKey` for command `has_credential`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    const auto reply = core_.call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_NE(reply.code, "not_found") << c.command;
    EXPECT_EQ(reply.error.rfind(c.error, 0), 0u) << c.command << ": " << reply.error;
  }
}

TEST_F(SecretServiceVault, TheBridgeToolPrintsTheRejectionWithItsCode) {
  BridgeProcess bridge;
  bridge.send({{"id", 1}, {"cmd", "store_credential"},
               {"args", {{"serviceKey", "k1"}, {"account", "a"}, {"secret", "s1"}}}});
  bridge.send({{"id", 2}, {"cmd", "get_credential"}, {"args", {{"serviceKey", "k2"}}}});
  bridge.close_input();
  json replies = json::object();
  while (auto reply = bridge.next_reply()) replies[(*reply)["id"].dump()] = *reply;
  EXPECT_EQ(bridge.wait(), 0);
  EXPECT_EQ(replies["1"], (json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(replies["2"]["error"],
            (json{{"code", "not_found"}, {"message", "No password is stored under k2"}}));
}

// Has nothing to clear, since this suite runs where no keyring can be reached.
class NoSecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!running_as("no-service")) GTEST_SKIP() << "needs tests/vault/run-with-keyring";
  }
  Core core_;
};

TEST_F(NoSecretService, StatusSaysWhyAndNothingPretendsToWork) {
  const auto status = core_.ok("get_storage_status", json::object());
  EXPECT_EQ(status["available"], false);
  EXPECT_EQ(status["reason"].get<std::string>().rfind(
                "No system keyring (Secret Service) is available: ", 0),
            0u)
      << status;

  const json calls[] = {
      {"store_credential", {{"serviceKey", "k"}, {"account", "a"}, {"secret", "s"}}},
      {"get_credential", {{"serviceKey", "k"}}},
      {"has_credential", {{"serviceKey", "k"}}},
      {"delete_credential", {{"serviceKey", "k"}}},
  };
  for (const auto& call : calls) {
    const auto reply = core_.call(call[0], call[1]);
    EXPECT_FALSE(reply.ok) << call[0];
    EXPECT_NE(reply.code, "not_found") << call[0] << ": not a missing secret";
    EXPECT_EQ(reply.error.rfind("System keyring error: ", 0), 0u) << reply.error;
    EXPECT_EQ(reply.error.find("\"s\""), std::string::npos);
  }
}

}  // namespace
}  // namespace vantora::test
