// A one-way cancellation flag that wakes every waiter, present and future, from any thread.
// wait() honours per-operation cancellation, so it can lose an `||` race of Asio's awaitable
// operators cleanly.
#pragma once

#include <atomic>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {

class CancellationToken {
 public:
  explicit CancellationToken(const asio::any_io_executor& executor) : channel_(executor, 0) {}

  void cancel() {
    if (!cancelled_.exchange(true)) channel_.close();  // close() wakes every receiver
  }
  bool cancelled() const noexcept { return cancelled_.load(); }

  // Completes with true once cancelled, or with false when this wait itself was cancelled.
  asio::awaitable<bool> wait() {
    if (cancelled()) co_return true;
    co_await channel_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    co_return cancelled();
  }

 private:
  std::atomic<bool> cancelled_{false};
  // Nothing is ever sent; closing it is the signal. (A bool is added to the signature because
  // void(error_code) alone is ambiguous in Asio 1.22's channel traits.)
  asio::experimental::concurrent_channel<void(asio::error_code, bool)> channel_;
};

}  // namespace vantora
