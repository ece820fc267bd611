// The bridge's reply queue (writes never wait for the producer, the producer waits when too much
// is queued) and the fair limit of connection tests (never more holders than places; waiters in
// arrival order).
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include "runtime/fair_limit.h"
#include "runtime/output_queue.h"

namespace vantora {
namespace {

// A reader that reads nothing until it is let go, then keeps what it reads.
struct StalledReader {
  std::promise<void> go;
  std::shared_future<void> let_go = go.get_future().share();
  std::mutex mutex;
  std::string read;

  void write(const std::string& text) {
    let_go.wait();
    std::lock_guard hold(mutex);
    read += text;
  }
};

TEST(OutputQueue, AReaderThatDoesNotReadStopsTheProducerAtTheBoundAndLosesNothing) {
  StalledReader reader;
  std::atomic<int> flushes{0};
  std::string expected;
  {
    OutputQueue queue(
        1000, [&](const std::string& text) { reader.write(text); }, [&] { ++flushes; });
    // Pushing never waits; the producer asks for room before each line, as the bridge does.
    int pushed = 0;
    while (queue.queued_bytes() <= 1000) {
      std::string line(100, static_cast<char>('a' + pushed % 26));
      line += '\n';
      expected += line;
      queue.push(std::move(line));
      ++pushed;
    }
    // At most one line beyond the bound (plus the one held by the stalled write).
    EXPECT_LE(queue.queued_bytes(), 1000u + 101u);
    EXPECT_LE(pushed, 12);

    // The producer waits for room; the reader reads; room comes, and every line arrives in order.
    auto producer = std::async(std::launch::async, [&] { queue.wait_for_room(); });
    reader.go.set_value();
    producer.get();
    queue.drain();
    EXPECT_EQ(queue.queued_bytes(), 0u);
  }
  EXPECT_EQ(reader.read, expected);
  EXPECT_GE(flushes.load(), 1);
}

TEST(FairLimit, NeverMoreHoldersThanPlacesAndWaitersGoInArrivalOrder) {
  asio::thread_pool pool(4);
  FairLimit limit(3);
  std::mutex mutex;
  std::vector<int> order;
  int holding = 0;
  int most = 0;
  std::promise<void> release[3];
  std::shared_future<void> released[3] = {release[0].get_future().share(), release[1].get_future().share(),
                                          release[2].get_future().share()};

  auto task = [&](int index) -> asio::awaitable<void> {
    auto place = co_await limit.acquire();
    {
      std::lock_guard hold(mutex);
      order.push_back(index);
      most = std::max(most, ++holding);
    }
    // The first three hold their places until the test lets each go.
    if (index < 3) released[index].wait();
    std::lock_guard hold(mutex);
    --holding;
  };
  std::vector<std::future<void>> tasks;
  for (int index = 0; index < 3; ++index) tasks.push_back(asio::co_spawn(pool, task(index), asio::use_future));
  while (limit.holders() < 3) std::this_thread::yield();
  // Each later task arrives only once the one before it waits.
  for (int index = 3; index < 10; ++index) {
    tasks.push_back(asio::co_spawn(asio::make_strand(pool), task(index), asio::use_future));
    while (limit.waiting() < static_cast<std::size_t>(index - 2)) std::this_thread::yield();
  }
  // One place comes free: it passes from waiter to waiter, in the order they came.
  release[0].set_value();
  for (int index = 3; index < 10; ++index) tasks[static_cast<std::size_t>(index)].get();
  release[1].set_value();
  release[2].set_value();
  for (auto& done : tasks) {
    if (done.valid()) done.get();
  }
  EXPECT_EQ(most, 3);
  ASSERT_EQ(order.size(), 10u);
  EXPECT_EQ(std::vector<int>(order.begin() + 3, order.end()), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(limit.holders(), 0u);
}

}  // namespace
}  // namespace vantora
