// Runs a blocking call on a separate pool and resumes the awaiting coroutine on its own
// executor with the call's result, so no command thread waits inside the call.
#pragma once

#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {

// `call` must not throw; its result must be movable.
template <typename Call>
asio::awaitable<std::invoke_result_t<Call&>> run_blocking(asio::any_io_executor pool, Call call) {
  using Result = std::invoke_result_t<Call&>;
  auto initiation = [pool](auto handler, Call work) {
    auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    asio::post(pool, [handler = std::move(handler), work = std::move(work), home]() mutable {
      Result result = work();
      asio::post(home, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
      std::move(initiation), asio::use_awaitable, std::move(call));
}

}  // namespace vantora
