// Passwords in the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret. Each
// secret is one item of the application's schema, found by its service key; the account text
// goes into the item's label, so the keyring manager shows whose password it is. Every call
// blocks on the session bus: run them off the command threads (see CredentialVault).
#pragma once

#include <optional>
#include <string>

namespace vantora::vault {

// A failed call: the Secret Service's own description, after a fixed prefix.
struct VaultFailure {
  std::string message;
};

template <typename T>
struct VaultResult {
  std::optional<T> value;  // absent: `failure` says why
  VaultFailure failure;

  bool ok() const { return value.has_value(); }
};

struct Unit {};

// Whether a Secret Service answers on the session bus, and why not when it does not.
struct StorageStatus {
  bool available = false;
  std::string reason;  // empty when available
};

StorageStatus storage_status();

// Stores or replaces the secret under `service_key`.
VaultResult<Unit> store_secret(const std::string& service_key, const std::string& account,
                               const std::string& secret);

// The secret, or an empty optional inside the result when nothing is stored under the key.
VaultResult<std::optional<std::string>> lookup_secret(const std::string& service_key);

// Whether an item was there to remove.
VaultResult<bool> remove_secret(const std::string& service_key);

// Removes every item of the application's schema; whether any was there.
VaultResult<bool> remove_all_secrets();

}  // namespace vantora::vault
