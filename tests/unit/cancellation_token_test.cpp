/*
 * Runs the cancellation token against real threads: coroutines wait on it or race it against other
 * work on a four-thread pool, while the test thread or a pool thread cancels. Results come back
 * through futures, so a waiter that is never woken shows up as a hang in get() and not as a failed
 * check. In each race the token's wait is the left operand, so index 0 means cancelled and index 1
 * means the work ended first.
 */
#include "runtime/cancellation_token.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>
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

// Each post suspends the coroutine and sends it back through the executor, so the count sets how
// many turns it takes; zero finishes without suspending.
asio::awaitable<int> finish_after_yields(int yields) {
  for (int i = 0; i < yields; ++i) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  co_return 42;
}

class CancellationTokenTest : public ::testing::Test {
 protected:
  // Each task gets its own strand, which keeps the two branches of a race from running at once on
  // different pool threads.
  template <typename Awaitable>
  std::future<typename Awaitable::value_type> spawn(Awaitable task) {
    return asio::co_spawn(asio::make_strand(pool_), std::move(task), asio::use_future);
  }

  asio::thread_pool pool_{4};
};

// The token is taken by value so that the coroutine frame shares ownership for as long as it
// waits.
asio::awaitable<bool> wait_on(std::shared_ptr<CancellationToken> token) { co_return co_await token->wait(); }

TEST_F(CancellationTokenTest, CancelWakesPresentAndFutureWaiters) {
  auto token = std::make_shared<CancellationToken>(pool_.get_executor());
  std::vector<std::future<bool>> present;
  for (int i = 0; i < 10; ++i) present.push_back(spawn(wait_on(token)));
  std::this_thread::sleep_for(10ms);  // most of them are waiting by now; the rest wait after
  std::thread other([&] { token->cancel(); });
  other.join();
  for (auto& waiter : present) EXPECT_TRUE(waiter.get());
  EXPECT_TRUE(spawn(wait_on(token)).get());
  token->cancel();  // a second cancel changes nothing
  EXPECT_TRUE(token->cancelled());
}

TEST_F(CancellationTokenTest, WinsARaceAgainstALongOperation) {
  auto token = std::make_shared<CancellationToken>(pool_.get_executor());
  // The coroutine reads its captures through this closure, so the closure must live until the
  // future has been read.
  auto race = [&]() -> asio::awaitable<std::size_t> {
    auto wait = token->wait();
    auto work = pause(1h);
    auto first = co_await (std::move(wait) || std::move(work));
    co_return first.index();
  };
  auto raced = spawn(race());
  // May run before or after the race starts waiting; the token must win in both orders, and the
  // one-hour pause must be abandoned.
  token->cancel();
  EXPECT_EQ(raced.get(), 0u);
}

TEST_F(CancellationTokenTest, LosingTheRaceLeavesTheTokenUsable) {
  auto token = std::make_shared<CancellationToken>(pool_.get_executor());
  auto race = [&]() -> asio::awaitable<std::size_t> {
    auto wait = token->wait();
    auto work = finish_after_yields(3);
    auto first = co_await (std::move(wait) || std::move(work));
    co_return first.index();
  };
  EXPECT_EQ(spawn(race()).get(), 1u);
  // Losing the race ends that one wait, not the token: it stays uncancelled and can still wake a
  // later waiter.
  EXPECT_FALSE(token->cancelled());
  auto later = spawn(wait_on(token));
  token->cancel();
  EXPECT_TRUE(later.get());
}

TEST_F(CancellationTokenTest, ACancelRacingAFinishingOperationSettlesEitherWay) {
  // The cancel and the operation's end arrive at nearly the same moment from different threads.
  // Whatever wins, the race settles, and "finished" is only reported when the token is not
  // cancelled after the race (the rule the query runner applies).
  int finished = 0;
  int cancelled = 0;
  for (int round = 0; round < 300; ++round) {
    auto token = std::make_shared<CancellationToken>(pool_.get_executor());
    auto race = [token, round]() -> asio::awaitable<bool> {
      auto wait = token->wait();
      // Zero to three yields shift the end of the work relative to the cancel, so the rounds cover
      // different interleavings.
      auto work = finish_after_yields(round % 4);
      auto first = co_await (std::move(wait) || std::move(work));
      co_return first.index() == 1 && !token->cancelled();
    };
    auto raced = spawn(race());
    asio::post(pool_, [token] { token->cancel(); });
    (raced.get() ? finished : cancelled) += 1;
  }
  EXPECT_EQ(finished + cancelled, 300);
}

}  // namespace
}  // namespace vantora
