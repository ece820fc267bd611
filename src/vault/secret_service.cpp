/*
 * Each operation is one blocking libsecret call whose outcome becomes either a value or a failure
 * message. Store, lookup and removal pass the same schema, so they see the same set of items. An
 * error libsecret reports goes through failed() to failure_of(), which frees it. The functions
 * share nothing but that constant schema.
 */
#include "vault/secret_service.h"

#include <libsecret/secret.h>

#include <memory>

namespace vantora::vault {
namespace {

// Items are matched on the schema name and the service key; nothing else identifies them.
const SecretSchema* password_schema() {
  // Static, so the returned pointer stays valid after the call; the entry with a null name ends
  // the attribute list.
  static const SecretSchema schema = {
      "org.vantora.Vantora.Password",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &schema;
}

using ErrorPtr = std::unique_ptr<GError, decltype(&g_error_free)>;

// Takes ownership of `raw`: the message is copied before the error is freed on return. Null is
// accepted and reads "unknown failure".
VaultFailure failure_of(GError* raw) {
  ErrorPtr error(raw, &g_error_free);
  return {std::string("System keyring error: ") + (error ? error->message : "unknown failure")};
}

template <typename T>
VaultResult<T> failed(GError* error) {
  return {std::nullopt, failure_of(error)};
}

}  // namespace

StorageStatus storage_status() {
  GError* error = nullptr;
  // Opening a session is the first real exchange with the service: a bus without one (or no
  // bus at all) fails here rather than on the first store.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    ErrorPtr owned(error, &g_error_free);
    return {false, std::string("No system keyring (Secret Service) is available: ") +
                       (owned ? owned->message : "unknown failure")};
  }
  // The call returned a reference of its own; only the answer mattered, so it is dropped here.
  g_object_unref(service);
  return {true, {}};
}

VaultResult<Unit> store_secret(const std::string& service_key, const std::string& account,
                               const std::string& secret) {
  GError* error = nullptr;
  const std::string label = "Vantora password for " + account;
  // The attribute pairs are variadic, so the closing nullptr is what ends them.
  const gboolean stored = secret_password_store_sync(
      password_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
      "service", service_key.c_str(), nullptr);
  if (!stored) return failed<Unit>(error);
  return {Unit{}, {}};
}

VaultResult<std::optional<std::string>> lookup_secret(const std::string& service_key) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(password_schema(), nullptr, &error, "service",
                                              service_key.c_str(), nullptr);
  // A null secret means either failure or no match, so the error is tested first.
  if (error) {
    secret_password_free(secret);
    return failed<std::optional<std::string>>(error);
  }
  // The outer optional is engaged and the inner one empty: ok() is true, yet there is no secret.
  if (!secret) return {std::optional<std::string>{}, {}};
  std::string copy(secret);
  secret_password_free(secret);  // wipes the library's copy
  return {std::optional<std::string>{std::move(copy)}, {}};
}

VaultResult<bool> remove_secret(const std::string& service_key) {
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(password_schema(), nullptr, &error,
                                                      "service", service_key.c_str(), nullptr);
  // FALSE also comes back when nothing matched; only `error` marks a failure, so a missing item
  // yields ok() with false.
  if (error) return failed<bool>(error);
  return {removed == TRUE, {}};
}

VaultResult<bool> remove_all_secrets() {
  GError* error = nullptr;
  // With no attribute pairs before the nullptr, the schema alone selects the items.
  const gboolean removed = secret_password_clear_sync(password_schema(), nullptr, &error, nullptr);
  if (error) return failed<bool>(error);
  return {removed == TRUE, {}};
}

}  // namespace vantora::vault
