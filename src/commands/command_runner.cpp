#include "commands/command_runner.h"

#include "types/json_values.h"

#include <algorithm>
#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>

namespace vantora {

// The worker pool, with its shutdown step made reachable: tasks still queued at destruction
// must be destroyed while the DbState they refer to is alive, and the I/O objects inside
// DbState must be destroyed before the pool's services are.
class CommandRunner::Pool : public asio::thread_pool {
 public:
  explicit Pool(std::size_t threads) : asio::thread_pool(threads) {}
  using asio::thread_pool::shutdown;
};

CommandRunner::CommandRunner(std::size_t threads)
    : pool_(std::make_unique<Pool>(std::max<std::size_t>(threads, 2))),
      state_(std::make_unique<DbState>(pool_->get_executor())) {}

CommandRunner::~CommandRunner() {
  pool_->stop();
  pool_->join();
  pool_->shutdown();  // destroys the tasks that never finished
  state_.reset();
  pool_.reset();
}

void CommandRunner::submit(std::string name, std::string args_json,
                           std::function<void(CommandOutcome)> done) {
  {
    std::lock_guard hold(in_flight_mutex_);
    ++in_flight_;
  }
  auto args = parse_request_json(args_json);
  if (!args) {
    const std::string why = args.error() == "not valid JSON" ? "the arguments are not valid JSON"
                                                             : "the arguments are " + args.error();
    settle(done, CommandOutcome{false, "invalid args for command `" + name + "`: " + why, FailureCode::InvalidArgs});
    return;
  }
  asio::co_spawn(*pool_, dispatch(*state_, std::move(name), std::move(args).value()),
                 [this, done = std::move(done)](std::exception_ptr error, CommandOutcome outcome) {
                   if (error) outcome = CommandOutcome{false, "internal error"};
                   settle(done, std::move(outcome));
                 });
}

void CommandRunner::settle(const std::function<void(CommandOutcome)>& done,
                           CommandOutcome outcome) {
  try {
    done(std::move(outcome));
  } catch (...) {
    // A caller's callback must not take a worker thread down with it.
  }
  std::lock_guard hold(in_flight_mutex_);
  if (--in_flight_ == 0) idle_.notify_all();
}

void CommandRunner::wait_idle() {
  std::unique_lock hold(in_flight_mutex_);
  idle_.wait(hold, [this] { return in_flight_ == 0; });
}

}  // namespace vantora
