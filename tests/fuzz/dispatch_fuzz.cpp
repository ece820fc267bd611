// Fuzz target: the whole command handler with arbitrary command names and argument texts, and
// no database. An input is a batch of calls submitted together, one per line: the command name,
// a tab, then the argument text. Every call must settle within a bound; a resolved value must
// be JSON text, a rejection a non-empty text, and both valid UTF-8 whenever the name was.
#include <sched.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_runner.h"
#include "runtime/utf8.h"

namespace {

constexpr auto kSettleBound = std::chrono::seconds(30);
constexpr std::size_t kMaxCalls = 16;

struct Call {
  std::string name;
  std::string args;
};

std::vector<Call> split_calls(std::string_view input) {
  std::vector<Call> calls;
  while (!input.empty() && calls.size() < kMaxCalls) {
    const auto end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    const auto tab = line.find('\t');
    Call call;
    call.name = std::string(line.substr(0, tab));
    call.args = tab == std::string_view::npos ? "{}" : std::string(line.substr(tab + 1));
    calls.push_back(std::move(call));
  }
  return calls;
}

// Settled outcomes of one batch, filled from the runner's worker threads.
struct Batch {
  std::mutex mutex;
  std::condition_variable settled_cv;
  std::vector<vantora::CommandOutcome> outcomes;
  std::vector<bool> settled;
  std::size_t remaining = 0;
};

[[noreturn]] void fail(const Call& call, const std::string& why) {
  std::fprintf(stderr, "dispatch_fuzz: %s\n  command: %s\n  args: %s\n", why.c_str(), call.name.c_str(),
               call.args.c_str());
  std::abort();
}

void check_outcome(const Call& call, const vantora::CommandOutcome& outcome) {
  if (outcome.ok) {
    if (!nlohmann::json::accept(outcome.value)) fail(call, "resolved with text that is not JSON: " + outcome.value);
  } else if (outcome.value.empty()) {
    fail(call, "rejected with an empty text");
  }
  if (vantora::is_valid_utf8(call.name) && !vantora::is_valid_utf8(outcome.value)) {
    fail(call, "settled with text that is not UTF-8: " + outcome.value);
  }
}

vantora::CommandRunner& runner() {
  static vantora::CommandRunner instance(2);
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // db_connect and db_test_connection with fuzzed hosts must never reach a real network: in a
  // network namespace of our own, with no interface up, every connection attempt fails at once.
  if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "dispatch_fuzz: cannot enter a private network namespace (%s)\n", std::strerror(errno));
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto calls = split_calls(std::string_view(reinterpret_cast<const char*>(data), size));
  Batch batch;
  batch.outcomes.resize(calls.size());
  batch.settled.assign(calls.size(), false);
  batch.remaining = calls.size();

  for (std::size_t i = 0; i < calls.size(); ++i) {
    runner().submit(calls[i].name, calls[i].args, [&batch, i](vantora::CommandOutcome outcome) {
      std::lock_guard hold(batch.mutex);
      batch.outcomes[i] = std::move(outcome);
      batch.settled[i] = true;
      if (--batch.remaining == 0) batch.settled_cv.notify_all();
    });
  }

  std::unique_lock hold(batch.mutex);
  if (!batch.settled_cv.wait_for(hold, kSettleBound, [&batch] { return batch.remaining == 0; })) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (!batch.settled[i]) fail(calls[i], "the call did not settle");
    }
  }
  for (std::size_t i = 0; i < calls.size(); ++i) check_outcome(calls[i], batch.outcomes[i]);
  return 0;
}
