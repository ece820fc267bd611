// A first-in, first-out asynchronous mutex for Asio coroutines: a FairLimit of one place.
// Waiters are suspended tasks, not threads; the lock passes straight to the oldest waiter (no
// barging), which is resumed through its own executor, never inline. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <utility>

#include <asio/awaitable.hpp>

#include "runtime/fair_limit.h"

namespace vantora {

class FairMutex {
 public:
  // Releases the lock when it goes out of scope, also when an exception crosses a co_await.
  using Guard = FairLimit::Guard;

  FairMutex() = default;
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  template <typename CompletionToken>
  auto async_lock(CompletionToken&& token) {
    return limit_.async_acquire(std::forward<CompletionToken>(token));
  }

  // The RAII form for coroutines.
  asio::awaitable<Guard> lock() { return limit_.acquire(); }

  // How many tasks wait for the lock right now (diagnostics and tests).
  std::size_t waiting() { return limit_.waiting(); }

 private:
  FairLimit limit_{1};
};

}  // namespace vantora
