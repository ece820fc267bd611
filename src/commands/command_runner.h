// Runs command calls on the core's worker pool. It owns the pool and the one DbState; every
// call becomes its own task, and `done` is called on a worker thread when the call settles, in
// completion order. Used by the window's bridge and by vantora-bridge.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "commands/db_state.h"
#include "commands/dispatch.h"

namespace vantora {

class CommandRunner {
 public:
  explicit CommandRunner(std::size_t threads = 2);
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // `args_json` is the JSON text of the argument object; text that is not JSON, or not an
  // object, settles as an error outcome.
  void submit(std::string name, std::string args_json, std::function<void(CommandOutcome)> done);

  // Blocks until every submitted call has settled and its `done` has returned.
  void wait_idle();

 private:
  class Pool;
  void settle(const std::function<void(CommandOutcome)>& done, CommandOutcome outcome);

  std::unique_ptr<Pool> pool_;
  std::unique_ptr<DbState> state_;
  std::mutex in_flight_mutex_;
  std::condition_variable idle_;
  std::size_t in_flight_ = 0;
};

}  // namespace vantora
