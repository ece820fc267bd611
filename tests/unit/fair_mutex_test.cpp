#include "runtime/fair_mutex.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

namespace vantora {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;

asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Gives the scheduler a turn without holding a thread.
asio::awaitable<void> yield() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

class FairMutexTest : public ::testing::Test {
 protected:
  template <typename Awaitable>
  std::future<typename Awaitable::value_type> spawn(Awaitable task) {
    return asio::co_spawn(asio::make_strand(pool_), std::move(task), asio::use_future);
  }

  asio::thread_pool pool_{4};
  FairMutex mutex_;
};

// Holds the lock until `release` is set; `locked` is set once it holds it.
asio::awaitable<void> hold_until(FairMutex& mutex, std::promise<void>& locked, std::shared_future<void> release) {
  auto guard = co_await mutex.lock();
  locked.set_value();
  while (release.wait_for(0s) != std::future_status::ready) co_await yield();
}

TEST_F(FairMutexTest, WaitersAcquireInArrivalOrder) {
  std::promise<void> locked, release;
  auto held = spawn(hold_until(mutex_, locked, release.get_future().share()));
  locked.get_future().wait();

  // Each waiter arrives only after the previous one is queued.
  std::mutex order_mutex;
  std::vector<int> order;
  auto waiter = [&](int index) -> asio::awaitable<void> {
    auto guard = co_await mutex_.lock();
    std::lock_guard hold(order_mutex);
    order.push_back(index);
  };
  std::vector<std::future<void>> waiters;
  for (int i = 0; i < 20; ++i) {
    waiters.push_back(spawn(waiter(i)));
    while (mutex_.waiting() != static_cast<std::size_t>(i + 1)) std::this_thread::yield();
  }
  release.set_value();
  held.get();
  for (auto& w : waiters) w.get();
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(order, expected);
}

TEST_F(FairMutexTest, ExcludesAcrossAwaits) {
  long counter = 0;  // deliberately not atomic: the mutex alone protects it
  auto task = [&]() -> asio::awaitable<void> {
    auto guard = co_await mutex_.lock();
    const long seen = counter;
    co_await yield();  // another task would interleave here without the lock
    counter = seen + 1;
  };
  std::vector<std::future<void>> tasks;
  for (int i = 0; i < 500; ++i) tasks.push_back(spawn(task()));
  for (auto& t : tasks) t.get();
  EXPECT_EQ(counter, 500);
}

TEST_F(FairMutexTest, ReleasedWhenTheHolderThrows) {
  auto thrower = [&]() -> asio::awaitable<void> {
    auto guard = co_await mutex_.lock();
    co_await yield();
    throw std::runtime_error("boom");
  };
  EXPECT_THROW(spawn(thrower()).get(), std::runtime_error);
  auto again = [&]() -> asio::awaitable<bool> {
    auto guard = co_await mutex_.lock();
    co_return true;
  };
  EXPECT_TRUE(spawn(again()).get());
}

TEST_F(FairMutexTest, ReleasedWhenTheHoldingBranchIsCancelled) {
  // The holder loses a race against a short timer: its frame is unwound and the guard released.
  auto holds_forever = [&]() -> asio::awaitable<void> {
    auto guard = co_await mutex_.lock();
    co_await pause(1h);
  };
  auto race = [&]() -> asio::awaitable<std::size_t> {
    auto first = co_await (pause(5ms) || holds_forever());
    co_return first.index();
  };
  EXPECT_EQ(spawn(race()).get(), 0u);
  auto again = [&]() -> asio::awaitable<bool> {
    auto guard = co_await mutex_.lock();
    co_return true;
  };
  EXPECT_TRUE(spawn(again()).get());
}

TEST_F(FairMutexTest, AWaiterThatLosesARaceDoesNotKeepTheLock) {
  // Waiting for the lock is not interruptible: the losing branch still gets the lock later, and
  // its guard, discarded with the branch's result, must hand the lock on.
  std::promise<void> locked, release;
  auto held = spawn(hold_until(mutex_, locked, release.get_future().share()));
  locked.get_future().wait();
  // The other branch ends first, while the lock is still held.
  std::atomic<bool> go{false}, other_ended{false};
  auto other = [&]() -> asio::awaitable<void> {
    while (!go.load()) co_await yield();
    other_ended = true;
  };
  auto race = [&]() -> asio::awaitable<std::size_t> {
    auto first = co_await (other() || mutex_.lock());
    co_return first.index();
  };
  auto raced = spawn(race());
  while (mutex_.waiting() == 0) std::this_thread::yield();
  go = true;
  while (!other_ended.load()) std::this_thread::yield();
  release.set_value();
  held.get();
  EXPECT_EQ(raced.get(), 0u);
  auto again = [&]() -> asio::awaitable<bool> {
    auto guard = co_await mutex_.lock();
    co_return true;
  };
  EXPECT_TRUE(spawn(again()).get());
}

TEST_F(FairMutexTest, GrantResumesTheWaiterOnItsOwnExecutor) {
  auto strand = asio::make_strand(pool_);
  auto task = [&]() -> asio::awaitable<bool> {
    auto guard = co_await mutex_.lock();
    co_return strand.running_in_this_thread();
  };
  std::vector<std::future<bool>> results;
  for (int i = 0; i < 50; ++i) results.push_back(asio::co_spawn(strand, task(), asio::use_future));
  for (auto& r : results) EXPECT_TRUE(r.get());
}

}  // namespace
}  // namespace vantora
