// The credential vault's one worker: every keyring call blocks on the session bus, so they all
// run, one at a time, on this thread instead of the command pool.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace vantora {

class CredentialVault {
 public:
  CredentialVault() = default;
  CredentialVault(const CredentialVault&) = delete;
  CredentialVault& operator=(const CredentialVault&) = delete;

  asio::any_io_executor executor() { return pool_.get_executor(); }

 private:
  asio::thread_pool pool_{1};
};

}  // namespace vantora
