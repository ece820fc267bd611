#include "connection/host_resolution.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {
namespace {

// What the look-up thread hands back. The thread writes it under `mutex` and then closes
// `done`, which wakes the waiting side (closing a concurrent channel is safe from any thread);
// that side reads it only once woken, or gives up at its deadline and leaves it to the thread.
struct Answer {
  explicit Answer(const asio::any_io_executor& executor) : done(executor, 0) {}
  std::mutex mutex;
  int status = 0;  // getaddrinfo's
  int system_error = 0;
  std::vector<std::string> addresses;
  // (A payload besides the error: void(error_code) alone is ambiguous in Asio 1.22's channel traits.)
  asio::experimental::concurrent_channel<void(asio::error_code, bool)> done;
};

std::vector<std::string> numeric_addresses(const addrinfo* list) {
  std::vector<std::string> addresses;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    char text[NI_MAXHOST];
    // getnameinfo keeps an IPv6 scope ("fe80::1%eth0"), which libpq's hostaddr accepts.
    if (getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    // The linear search keeps the resolver's order: A, B, A becomes A, B.
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
  }
  return addresses;
}

// The thread's whole work.
void look_up(const std::string& host, const std::shared_ptr<Answer>& answer) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int status = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  const int system_error = status == EAI_SYSTEM ? errno : 0;
  {
    std::lock_guard lock(answer->mutex);
    answer->status = status;
    answer->system_error = system_error;
    if (status == 0) answer->addresses = numeric_addresses(list);
  }
  if (list) freeaddrinfo(list);
  answer->done.close();
}

std::string failure_text(const std::string& host, const Answer& answer) {
  // For EAI_SYSTEM, gai_strerror gives only a generic text; the saved errno holds the real reason.
  const std::string reason = answer.status == EAI_SYSTEM ? std::system_category().message(answer.system_error)
                                                          : gai_strerror(answer.status);
  return "could not translate host name \"" + host + "\" to address: " + reason;
}

}  // namespace

bool needs_resolution(const std::string& host) {
  return !host.empty() && host.front() != '/' && host.front() != '@' && host.find(',') == std::string::npos;
}

asio::awaitable<Outcome<std::vector<std::string>>> resolve_host(std::string host,
                                                                std::chrono::steady_clock::time_point deadline) {
  using Result = Outcome<std::vector<std::string>>;
  using namespace asio::experimental::awaitable_operators;
  constexpr auto no_throw = asio::experimental::as_tuple(asio::use_awaitable);

  auto executor = co_await asio::this_coro::executor;
  auto answer = std::make_shared<Answer>(executor);
  try {
    std::thread(look_up, host, answer).detach();
  } catch (const std::system_error&) {
    co_return Result::failure("could not start the host name look-up");
  }

  asio::steady_timer timer(executor, deadline);
  auto ended = answer->done.async_receive(no_throw);
  auto expired = timer.async_wait(no_throw);
  auto first = co_await (std::move(ended) || std::move(expired));
  if (first.index() == 1) {
    co_return Result::failure("could not translate host name \"" + host + "\" to address: no answer in time");
  }

  std::lock_guard lock(answer->mutex);
  if (answer->status != 0) co_return Result::failure(failure_text(host, *answer));
  if (answer->addresses.empty()) {
    co_return Result::failure("could not translate host name \"" + host + "\" to address: no address found");
  }
  co_return Result(std::move(answer->addresses));
}

}  // namespace vantora
