/*
 * Checks the key and texts of the credential commands, then runs each keyring call through
 * run_blocking on the executor of `state.vault`, while the command's coroutine waits. Where the
 * call gives a VaultResult, value_or_throw turns it into a plain value or a CommandError. Answers
 * are JSON text, with "null" for the commands that have nothing to tell beyond success.
 */
#include "commands/vault_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "runtime/run_blocking.h"
#include "types/records.h"
#include "vault/secret_service.h"

namespace vantora {
namespace {

// Keyring attributes and secrets are C strings: a zero byte would cut a key short and reach
// another server's secret.
std::string checked_text(const Arguments& arguments, const char* key) {
  std::string text = arguments.string(key);
  // Read as a C string, "prod\0x" would end up as "prod".
  if (text.find('\0') != std::string::npos) {
    throw CommandError(std::string(key) + " must not contain a zero byte", FailureCode::InvalidArgs);
  }
  return text;
}

std::string service_key_of(const char* command, const nlohmann::json& args) {
  std::string key = checked_text(Arguments(command, args), "serviceKey");
  // Refused here, before the keyring is asked for anything.
  if (key.empty()) throw CommandError("serviceKey must not be empty", FailureCode::InvalidArgs);
  return key;
}

// Takes the result by value so its content can be moved out. The value is dereferenced unchecked,
// so it must be set whenever ok() is true.
template <typename T>
T value_or_throw(vault::VaultResult<T> result) {
  if (!result.ok()) throw CommandError(result.failure.message);
  return std::move(*result.value);
}

asio::awaitable<bool> remove_all(DbState& state) {
  auto result = co_await run_blocking(state.vault.executor(), [] { return vault::remove_all_secrets(); });
  co_return value_or_throw(std::move(result));
}

}  // namespace

asio::awaitable<std::string> store_credential(DbState& state, const nlohmann::json& args) {
  std::string key = service_key_of("store_credential", args);
  const Arguments arguments("store_credential", args);
  std::string account = checked_text(arguments, "account");
  std::string secret = checked_text(arguments, "secret");
  // The callable owns the three texts while it runs on the other executor; the moved-from locals
  // must not be read afterwards.
  auto store = [key = std::move(key), account = std::move(account), secret = std::move(secret)] {
    return vault::store_secret(key, account, secret);
  };
  auto result = co_await run_blocking(state.vault.executor(), std::move(store));
  // Called for its throw alone; the value is dropped.
  value_or_throw(std::move(result));
  co_return "null";
}

asio::awaitable<std::string> get_credential(DbState& state, const nlohmann::json& args) {
  std::string key = service_key_of("get_credential", args);
  // `key` is copied, not moved, because the not-found message below still needs it.
  auto lookup = [key] { return vault::lookup_secret(key); };
  auto result = co_await run_blocking(state.vault.executor(), std::move(lookup));
  auto secret = value_or_throw(std::move(result));
  // A failed lookup has already thrown above. An empty optional means the lookup worked and found
  // nothing, which gets its own code.
  if (!secret) throw CommandError("No password is stored under " + key, FailureCode::NotFound);
  co_return to_json_text(StoredCredential{std::move(*secret)});
}

asio::awaitable<std::string> delete_credential(DbState& state, const nlohmann::json& args) {
  std::string key = service_key_of("delete_credential", args);
  auto remove = [key = std::move(key)] { return vault::remove_secret(key); };
  auto result = co_await run_blocking(state.vault.executor(), std::move(remove));
  value_or_throw(std::move(result));
  co_return "null";
}

asio::awaitable<std::string> has_credential(DbState& state, const nlohmann::json& args) {
  std::string key = service_key_of("has_credential", args);
  auto lookup = [key = std::move(key)] { return vault::lookup_secret(key); };
  auto result = co_await run_blocking(state.vault.executor(), std::move(lookup));
  // "false" means the lookup worked and found nothing; a failed lookup throws instead of passing
  // for a missing credential.
  co_return value_or_throw(std::move(result)).has_value() ? "true" : "false";
}

asio::awaitable<std::string> get_storage_status(DbState& state, const nlohmann::json&) {
  // Gives a plain status, not a VaultResult, so an unavailable store is an answer with its reason
  // and not an error.
  auto status = co_await run_blocking(state.vault.executor(), [] { return vault::storage_status(); });
  VaultStatus response;
  response.available = status.available;
  if (!status.available) response.reason = std::move(status.reason);
  co_return to_json_text(response);
}

asio::awaitable<std::string> delete_all_credentials(DbState& state, const nlohmann::json&) {
  // The bool is dropped: only a failure, thrown inside remove_all, changes the answer.
  co_await remove_all(state);
  co_return "null";
}

}  // namespace vantora
