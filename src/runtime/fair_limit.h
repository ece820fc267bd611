// At most `capacity` holders at once, for Asio coroutines; the others wait first in, first out.
// A released place goes straight to the oldest waiter (no barging), which is resumed through its
// own executor, never inline. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {

class FairLimit {
 public:
  explicit FairLimit(std::size_t capacity) : capacity_(capacity) {}
  FairLimit(const FairLimit&) = delete;
  FairLimit& operator=(const FairLimit&) = delete;

  // Gives the place back when it goes out of scope, also when an exception crosses a co_await.
  class Guard {
   public:
    explicit Guard(FairLimit* limit) noexcept : limit_(limit) {}
    Guard(Guard&& other) noexcept : limit_(std::exchange(other.limit_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (limit_) limit_->release();
    }

   private:
    FairLimit* limit_;
  };

  template <typename CompletionToken>
  auto async_acquire(CompletionToken&& token) {
    return asio::async_initiate<CompletionToken, void()>(
        [this](auto handler) {
          auto waiter = std::make_unique<Waiter<decltype(handler)>>(std::move(handler));
          std::unique_lock hold(mutex_);
          if (holders_ < capacity_) {
            ++holders_;
            hold.unlock();
            waiter->grant();
            return;
          }
          waiters_.push_back(std::move(waiter));
        },
        token);
  }

  // The RAII form for coroutines.
  asio::awaitable<Guard> acquire() {
    co_await async_acquire(asio::use_awaitable);
    co_return Guard{this};
  }

  // Holders and waiters right now (diagnostics and tests).
  std::size_t holders() {
    std::lock_guard hold(mutex_);
    return holders_;
  }
  std::size_t waiting() {
    std::lock_guard hold(mutex_);
    return waiters_.size();
  }

 private:
  void release() {
    std::unique_ptr<WaiterBase> next;
    {
      std::lock_guard hold(mutex_);
      if (waiters_.empty()) {
        --holders_;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();  // the place passes to `next`; holders_ stays
    }
    next->grant();
  }

  struct WaiterBase {
    virtual ~WaiterBase() = default;
    virtual void grant() = 0;
  };

  template <typename Handler>
  struct Waiter final : WaiterBase {
    using WorkGuard = decltype(asio::prefer(asio::get_associated_executor(std::declval<Handler&>()),
                                            asio::execution::outstanding_work.tracked));
    Handler handler;
    WorkGuard work;  // keeps the waiter's executor alive while it waits

    explicit Waiter(Handler&& h)
        : handler(std::move(h)),
          work(asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked)) {}

    void grant() override {
      auto executor = std::move(work);
      asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(); });
    }
  };

  const std::size_t capacity_;
  std::mutex mutex_;
  std::size_t holders_ = 0;
  std::deque<std::unique_ptr<WaiterBase>> waiters_;
};

}  // namespace vantora
