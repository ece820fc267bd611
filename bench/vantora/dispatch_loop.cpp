// The core as a contender: a plain timing loop around the command handler, in process, on the
// same worker pool shape as the application. One call is every command of the workload, each
// awaited to its result's JSON text, the text that the page receives.
//
// usage: dispatch_loop <workload.cmds.jsonl> <warmup> <iterations>
// Connects with the PG* environment variables; prints {"samples_ms":[…],"json_bytes":N}.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "commands/db_state.h"
#include "commands/dispatch.h"

namespace {

constexpr const char* kServerId = "bench";

struct Call {
  std::string cmd;
  nlohmann::json args;
};

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::vector<Call> read_workload(const char* path) {
  std::vector<Call> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    auto parsed = nlohmann::json::parse(line);
    Call call{parsed.at("cmd").get<std::string>(), parsed.at("args")};
    call.args["serverId"] = kServerId;
    calls.push_back(std::move(call));
  }
  return calls;
}

class Core {
 public:
  Core() : state_(pool_.get_executor()) {}
  // Connection driver tasks run until their connection closes: disconnect, then stop the pool.
  ~Core() {
    call("db_disconnect", {{"serverId", kServerId}});
    pool_.stop();
    pool_.join();
  }

  vantora::CommandOutcome call(const std::string& name, const nlohmann::json& args) {
    return asio::co_spawn(pool_, vantora::dispatch(state_, name, args), asio::use_future).get();
  }

 private:
  asio::thread_pool pool_{2};
  vantora::DbState state_;
};

void connect(Core& core) {
  nlohmann::json request = {
      {"host", env_or("PGHOST", "127.0.0.1")},
      {"port", std::stoi(env_or("PGPORT", "5432"))},
      {"username", env_or("PGUSER", "postgres")},
      {"password", env_or("PGPASSWORD", "")},
      {"database", env_or("PGDATABASE", "postgres")},
      {"sslMode", "disable"},
      {"serverId", kServerId},
  };
  auto outcome = core.call("db_connect", {{"request", request}});
  if (!outcome.ok || nlohmann::json::parse(outcome.value).value("success", false) != true)
    throw std::runtime_error("db_connect: " + outcome.value);
}

std::size_t run_call(Core& core, const std::vector<Call>& calls) {
  std::size_t bytes = 0;
  for (const Call& c : calls) {
    auto outcome = core.call(c.cmd, c.args);
    // The status leads the reply; scanning the rows too would time this loop, not the core.
    const std::string_view head = std::string_view(outcome.value).substr(0, 400);
    if (!outcome.ok || head.find("\"status\":\"error\"") != std::string_view::npos)
      throw std::runtime_error(c.cmd + ": " + outcome.value.substr(0, 500));
    bytes += outcome.value.size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dispatch_loop <workload.cmds.jsonl> <warmup> <iterations>\n");
    return 2;
  }
  try {
    const auto calls = read_workload(argv[1]);
    const int warmup = std::atoi(argv[2]), iterations = std::atoi(argv[3]);
    Core core;
    connect(core);
    std::vector<double> samples;
    std::size_t bytes = 0;
    for (int i = 0; i < warmup + iterations; ++i) {
      const auto start = std::chrono::steady_clock::now();
      bytes = run_call(core, calls);
      const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      if (i >= warmup) samples.push_back(elapsed.count());
    }
    std::printf("{\"samples_ms\":[");
    for (size_t i = 0; i < samples.size(); ++i) std::printf("%s%.4f", i ? "," : "", samples[i]);
    std::printf("],\"json_bytes\":%zu}\n", bytes);
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dispatch_loop: %s\n", e.what());
    return 1;
  }
  return 0;
}
