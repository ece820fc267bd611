// A first-in, first-out asynchronous mutex for Asio coroutines. Waiters are suspended tasks,
// not threads. unlock() hands the lock straight to the oldest waiter (no barging), and that
// waiter is resumed through its own executor, never inline. Safe to use from any thread.
#pragma once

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

class FairMutex {
 public:
  FairMutex() = default;
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  // Releases the lock when it goes out of scope, also when an exception crosses a co_await.
  class Guard {
   public:
    explicit Guard(FairMutex* mutex) noexcept : mutex_(mutex) {}
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (mutex_) mutex_->unlock();
    }

   private:
    FairMutex* mutex_;
  };

  template <typename CompletionToken>
  auto async_lock(CompletionToken&& token) {
    return asio::async_initiate<CompletionToken, void()>(
        [this](auto handler) {
          auto waiter = std::make_unique<Waiter<decltype(handler)>>(std::move(handler));
          std::unique_lock hold(mutex_);
          if (!locked_) {
            locked_ = true;
            hold.unlock();
            waiter->grant();
            return;
          }
          waiters_.push_back(std::move(waiter));
        },
        token);
  }

  // The RAII form for coroutines.
  asio::awaitable<Guard> lock() {
    co_await async_lock(asio::use_awaitable);
    co_return Guard{this};
  }

  void unlock() {
    std::unique_ptr<WaiterBase> next;
    {
      std::lock_guard hold(mutex_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();  // ownership passes to `next`; locked_ stays true
    }
    next->grant();
  }

  // How many tasks wait for the lock right now (diagnostics and tests).
  std::size_t waiting() {
    std::lock_guard hold(mutex_);
    return waiters_.size();
  }

 private:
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
          work(asio::prefer(asio::get_associated_executor(handler),
                            asio::execution::outstanding_work.tracked)) {}

    void grant() override {
      auto executor = std::move(work);
      asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(); });
    }
  };

  std::mutex mutex_;
  bool locked_ = false;
  std::deque<std::unique_ptr<WaiterBase>> waiters_;
};

}  // namespace vantora
