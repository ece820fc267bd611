// Shared helpers of the integration tests: the test server named by VANTORA_TEST_PG, a scratch
// database per suite, the core driven through its command handler in this process, and the
// vantora-bridge process for tests that need the whole tool.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_runner.h"
#include "types/records.h"

namespace vantora::test {

// The libpq connection string of the test server; the calling test is skipped when unset.
// Use as: `VANTORA_REQUIRE_TEST_SERVER();` at the top of a test or SetUpTestSuite.
std::optional<std::string> test_server_conninfo();
#define VANTORA_REQUIRE_TEST_SERVER()                                              \
  do {                                                                             \
    if (!::vantora::test::test_server_conninfo()) GTEST_SKIP() << "VANTORA_TEST_PG is not set"; \
  } while (0)

// The test server's settings as a ConnectRequest (sslMode disable), optionally for another
// database.
ConnectRequest test_server_request(const std::optional<std::string>& database = std::nullopt);

// The same as the JSON object the page sends as `request`.
nlohmann::json to_request_json(const ConnectRequest& request);

// Runs one statement as the test server's superuser on `database` (blocking, outside the core);
// throws std::runtime_error on failure. Returns the first column of every row as text.
std::vector<std::string> admin_sql(const std::string& sql, const std::optional<std::string>& database = std::nullopt);

// Sends the bytes of the file at `path` to `copy_from_stdin` (a "COPY ... FROM STDIN ..."
// statement) as the superuser on `database`; returns the rows the server copied. Throws
// std::runtime_error on failure.
std::int64_t copy_file_into(const std::string& copy_from_stdin, const std::string& path,
                            const std::optional<std::string>& database = std::nullopt);

// A database created for one suite and dropped (with its sessions) when it goes.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& prefix);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  const std::string& name() const { return name_; }
  ConnectRequest request() const { return test_server_request(name_); }
  std::vector<std::string> sql(const std::string& statement) const { return admin_sql(statement, name_); }

 private:
  std::string name_;
};

// The settled outcome of a call, with the value parsed (member order kept).
// The rows of a reply that has "columns" and "rows" (a query result, a table page) as objects
// keyed by column name, members in column order: for tests whose columns have distinct names.
nlohmann::ordered_json rows_by_name(const nlohmann::ordered_json& reply);

struct Reply {
  bool ok = false;
  nlohmann::ordered_json value;  // ok: the result
  std::string error;             // !ok: the rejection text
  std::string code;              // !ok: the rejection's kind ("not_connected", ...)
  std::string text;              // ok: the result's JSON text as the core wrote it
  std::uint64_t settled = 0;     // 1 for the core's first settled call, then 2, 3, ...
};

// The core in this process: its own worker pool and DbState, called through the command
// handler exactly as the window calls it. Every value a call resolves with is checked against
// the contract (reply_contract.h): a reply that does not keep to it fails the running test.
class Core {
 public:
  Core();
  ~Core();

  std::future<Reply> start(const std::string& command, const nlohmann::json& args);
  Reply call(const std::string& command, const nlohmann::json& args) { return start(command, args).get(); }

  // call() that must resolve; returns the value (fails the test otherwise).
  nlohmann::ordered_json ok(const std::string& command, const nlohmann::json& args);
  // call() that must reject; returns the rejection text.
  std::string rejected(const std::string& command, const nlohmann::json& args);

  // db_connect of `request` under `server_id`; returns the connection id.
  void connect(const std::string& server_id, const ConnectRequest& request);

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> settled_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::unique_ptr<CommandRunner> runner_;
};

// The vantora-bridge executable as a child process. The value of every reply that resolved is
// checked against the contract of the command its call named, as Core's are.
class BridgeProcess {
 public:
  // VANTORA_BRIDGE_PATH, run by `launcher` (a program and its arguments, the bridge's path
  // appended) when one is given.
  explicit BridgeProcess(const std::vector<std::string>& launcher = {});
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  void send(const nlohmann::json& call);  // one line {"id", "cmd", "args"}
  void close_input();
  // The next reply line, parsed; nullopt at the end of output.
  std::optional<nlohmann::json> next_reply();
  // Waits for the process; returns its exit status and everything it wrote to stderr.
  int wait(std::string* stderr_text = nullptr);
  // The child's process id (-1 once waited for).
  pid_t pid() const { return pid_; }

 private:
  void check_against_contract(const nlohmann::json& reply);

  pid_t pid_ = -1;
  std::FILE* to_child_ = nullptr;
  std::FILE* from_child_ = nullptr;
  int stderr_fd_ = -1;
  std::mutex calls_mutex_;  // send() and next_reply() may run on different threads
  std::map<std::string, std::string> commands_by_id_;  // call id (as JSON text) -> its command
};

}  // namespace vantora::test
