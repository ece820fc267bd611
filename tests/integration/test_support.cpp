/*
 * Connects the integration tests to a PostgreSQL server named by an environment variable and to
 * the code under test. Administrative SQL and COPY loads go straight through libpq, each on a
 * connection of its own, and scratch databases are created and dropped that way. Commands run
 * either in process, where Core turns the runner's callback into a future, or in a child process
 * that exchanges one JSON document per line over pipes. On both paths successful replies are
 * checked against the reply contract, and faults are recorded as test failures.
 */
#include "test_support.h"

#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "reply_contract.h"
#include "runtime/uuid.h"

namespace vantora::test {
namespace {

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Conn admin_connection(const std::optional<std::string>& database) {
  const auto conninfo = test_server_conninfo();
  if (!conninfo) throw std::runtime_error("VANTORA_TEST_PG is not set");
  // The conninfo first, then the database, as two expanded settings.
  const std::string dbname = database.value_or("");
  // libpq expands only the first dbname as a connection string and lets a later one override it,
  // so the chosen database wins over the one in the conninfo. Without a database the null keyword
  // ends the list early.
  const char* keywords[] = {"dbname", database ? "dbname" : nullptr, nullptr};
  const char* values[] = {conninfo->c_str(), dbname.c_str(), nullptr};
  // The handle is owned before its status is checked, because PQfinish is needed for failed
  // connections too.
  Conn connection(PQconnectdbParams(keywords, values, 1), &PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("test server: ") + PQerrorMessage(connection.get()));
  }
  return connection;
}

}  // namespace

// An empty variable counts as unset, so callers have a single case to handle.
std::optional<std::string> test_server_conninfo() {
  const char* value = std::getenv("VANTORA_TEST_PG");
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

ConnectRequest test_server_request(const std::optional<std::string>& database) {
  const auto conninfo = test_server_conninfo();
  if (!conninfo) throw std::runtime_error("VANTORA_TEST_PG is not set");
  char* error = nullptr;
  // libpq returns null for text it cannot parse and may allocate an error message. The message is
  // copied before PQfreemem releases it.
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo->c_str(), &error),
                                                                         &PQconninfoFree);
  if (!options) {
    std::string text = error ? error : "unparsable";
    PQfreemem(error);
    throw std::runtime_error("VANTORA_TEST_PG: " + text);
  }
  ConnectRequest request;
  // Defaults for whatever the conninfo leaves out. The loop below does not read sslmode, so SSL
  // stays disabled whatever the conninfo says.
  request.host = "127.0.0.1";
  request.username = "postgres";
  request.database = "postgres";
  request.ssl_mode = SslMode::Disable;
  // The array ends with an entry whose keyword is null; options that were not set have a null
  // value and keep the defaults.
  for (auto* option = options.get(); option->keyword; ++option) {
    if (!option->val) continue;
    const std::string keyword = option->keyword;
    if (keyword == "host" || keyword == "hostaddr") request.host = option->val;
    else if (keyword == "port") request.port = static_cast<std::uint16_t>(std::stoi(option->val));
    else if (keyword == "user") request.username = option->val;
    else if (keyword == "password") request.password = option->val;
    else if (keyword == "dbname") request.database = option->val;
  }
  // Applied after the loop so that an explicit database replaces the one from the conninfo.
  if (database) request.database = *database;
  return request;
}

nlohmann::json to_request_json(const ConnectRequest& request) {
  nlohmann::json json = {{"host", request.host},         {"port", request.port},
                         {"username", request.username}, {"password", request.password},
                         {"database", request.database}, {"sslMode", ssl_mode_name(request.ssl_mode)}};
  if (request.server_id) json["serverId"] = *request.server_id;
  return json;
}

// Returns the first column of each row as text, so a NULL comes back as an empty string and a
// command without rows gives an empty list. Of several statements in one string, PQexec returns
// the last result. The connection closes on return, so session settings do not carry over to the
// next call.
std::vector<std::string> admin_sql(const std::string& sql, const std::optional<std::string>& database) {
  auto connection = admin_connection(database);
  Result result(PQexec(connection.get(), sql.c_str()), &PQclear);
  const auto status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw std::runtime_error("admin_sql(" + sql + "): " + PQresultErrorMessage(result.get()));
  }
  std::vector<std::string> firsts;
  for (int row = 0; row < PQntuples(result.get()); ++row) firsts.emplace_back(PQgetvalue(result.get(), row, 0));
  return firsts;
}

// The statement has to be a COPY ... FROM STDIN; anything that does not put the connection into
// copy mode throws. The result is the number of rows the server reports as copied.
std::int64_t copy_file_into(const std::string& copy_from_stdin, const std::string& path,
                            const std::optional<std::string>& database) {
  auto connection = admin_connection(database);
  Result started(PQexec(connection.get(), copy_from_stdin.c_str()), &PQclear);
  if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
    throw std::runtime_error("copy_file_into: " + std::string(PQresultErrorMessage(started.get())));
  }
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("copy_file_into: cannot open " + path);
  // Pieces of 65536 bytes, which may split a row, as the copy protocol does not need row
  // boundaries.
  std::vector<char> chunk(1 << 16);
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
    if (PQputCopyData(connection.get(), chunk.data(), static_cast<int>(got)) != 1) {
      throw std::runtime_error(std::string("copy_file_into: ") + PQerrorMessage(connection.get()));
    }
  }
  if (PQputCopyEnd(connection.get(), nullptr) != 1) {
    throw std::runtime_error(std::string("copy_file_into: ") + PQerrorMessage(connection.get()));
  }
  // Sending the end marker does not mean the data was accepted; errors such as a malformed row
  // appear in this result.
  Result finished(PQgetResult(connection.get()), &PQclear);
  if (PQresultStatus(finished.get()) != PGRES_COMMAND_OK) {
    throw std::runtime_error("copy_file_into: " + std::string(PQresultErrorMessage(finished.get())));
  }
  while (PGresult* rest = PQgetResult(connection.get())) PQclear(rest);
  return std::stoll(PQcmdTuples(finished.get()));
}

// ---------------------------------------------------------------- ScratchDatabase

ScratchDatabase::ScratchDatabase(const std::string& prefix) {
  std::string suffix = new_uuid_v4().substr(0, 8);
  // Part of a random UUID keeps databases with the same prefix apart, for instance when test
  // programs run side by side.
  name_ = prefix + "_" + suffix;
  admin_sql("CREATE DATABASE \"" + name_ + "\"");
}

ScratchDatabase::~ScratchDatabase() {
  try {
    // FORCE ends sessions that are still connected, which would otherwise make the drop fail.
    admin_sql("DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)");
  } catch (const std::exception& error) {
    // An exception leaving a destructor would end the program, so the problem is recorded as a
    // test failure instead.
    ADD_FAILURE() << error.what();
  }
}

// ---------------------------------------------------------------- Core

Core::Core() : runner_(std::make_unique<CommandRunner>(2)) {}

Core::~Core() = default;

std::future<Reply> Core::start(const std::string& command, const nlohmann::json& args) {
  // Shared with the callback, which may run after this function has returned.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  runner_->submit(command, args.dump(), [promise, command, settled = settled_](CommandOutcome outcome) {
    Reply reply;
    // Numbers the replies in the order they finish, which can differ from the order the commands
    // were started in. The counter is captured by itself, so the callback does not need the Core
    // object.
    reply.settled = ++*settled;
    reply.ok = outcome.ok;
    if (outcome.ok) {
      reply.text = outcome.value;
      reply.value = nlohmann::ordered_json::parse(outcome.value);
      // A fault marks the test as failed but leaves the reply as it is, so the caller still
      // receives it.
      for (const auto& fault : contract_faults(command, reply.value)) ADD_FAILURE() << fault;
    } else {
      reply.error = outcome.value;
      reply.code = std::string(failure_code_name(outcome.code));
    }
    // Done last, because the waiting thread may read the reply as soon as the promise is set.
    promise->set_value(std::move(reply));
  });
  return future;
}

// Pairs each cell with the column at the same position: columns id and label with the row [1,"n1"]
// give {"id":1,"label":"n1"}. Column order is kept, and a row with more cells than columns throws.
nlohmann::ordered_json rows_by_name(const nlohmann::ordered_json& reply) {
  auto objects = nlohmann::ordered_json::array();
  for (const auto& row : reply.at("rows")) {
    auto object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < row.size(); ++i) object[reply.at("columns").at(i).at("name").get<std::string>()] = row[i];
    objects.push_back(std::move(object));
  }
  return objects;
}

nlohmann::ordered_json Core::ok(const std::string& command, const nlohmann::json& args) {
  auto reply = call(command, args);
  // Records the failure without stopping the test, so callers continue with the value of a
  // rejected reply.
  EXPECT_TRUE(reply.ok) << command << " rejected: " << reply.error;
  return reply.value;
}

std::string Core::rejected(const std::string& command, const nlohmann::json& args) {
  auto reply = call(command, args);
  EXPECT_FALSE(reply.ok) << command << " resolved: " << reply.text;
  return reply.error;
}

void Core::connect(const std::string& server_id, const ConnectRequest& request) {
  auto json = to_request_json(request);
  json["serverId"] = server_id;
  auto value = ok("db_connect", {{"request", json}});
  // The command can resolve and still report that no connection was made, so success is checked
  // separately.
  EXPECT_EQ(value.value("success", false), true) << value.dump();
}

// ---------------------------------------------------------------- BridgeProcess

BridgeProcess::BridgeProcess(const std::vector<std::string>& launcher) {
  // The environment variable takes precedence over the path built in at compile time.
  const char* path = std::getenv("VANTORA_BRIDGE_PATH");
#ifdef VANTORA_BRIDGE_PATH
  if (!path) path = VANTORA_BRIDGE_PATH;
#endif
  if (!path) throw std::runtime_error("VANTORA_BRIDGE_PATH is not set");
  std::vector<std::string> command = launcher;
  command.emplace_back(path);
  // These pointers refer to the strings in command, which must therefore stay unchanged until
  // execvp. The final null marks the end of the arguments.
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  // Errors go to a temporary file rather than a pipe, so the child cannot block on output nobody
  // reads. The duplicate descriptor keeps the file alive after fclose.
  std::FILE* errors = std::tmpfile();
  stderr_fd_ = dup(fileno(errors));
  std::fclose(errors);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(stderr_fd_, 2);
    // The child must not keep its copy of the input's write end, or it would not see end of input
    // when the parent closes its own.
    close(in[0]); close(in[1]); close(out[0]); close(out[1]); close(stderr_fd_);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails. _exit skips the exit handlers and buffered output inherited
    // from the parent; 127 is the shell's code for a command not found.
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end, reading the child's output could not reach end of file.
  close(out[1]);
  to_child_ = fdopen(in[1], "w");
  from_child_ = fdopen(out[0], "r");
}

BridgeProcess::~BridgeProcess() {
  close_input();
  // The check matters because kill with -1 signals every process the user may signal; wait()
  // leaves -1 here once the child has been collected.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (from_child_) std::fclose(from_child_);
  if (stderr_fd_ >= 0) close(stderr_fd_);
}

void BridgeProcess::send(const nlohmann::json& call) {
  if (call.is_object() && call.contains("id") && call.contains("cmd") && call["cmd"].is_string()) {
    // Recorded before the line is sent, since the reply may be read on another thread right away.
    // Calls without an id or a text command are still sent, but their replies are not checked.
    const std::lock_guard lock(calls_mutex_);
    commands_by_id_[call["id"].dump()] = call["cmd"].get<std::string>();
  }
  const std::string line = call.dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), to_child_);
  std::fflush(to_child_);
}

void BridgeProcess::close_input() {
  if (to_child_) std::fclose(to_child_);
  // Cleared because both wait() and the destructor close the input, and closing a stream twice is
  // undefined.
  to_child_ = nullptr;
}

// Blocks until a full line or end of output. A last line without a newline is still parsed; only
// end of output with nothing read gives nullopt.
std::optional<nlohmann::json> BridgeProcess::next_reply() {
  std::string line;
  int c;
  while ((c = std::fgetc(from_child_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (line.empty() && c == EOF) return std::nullopt;
  auto reply = nlohmann::json::parse(line);
  check_against_contract(reply);
  return reply;
}

void BridgeProcess::check_against_contract(const nlohmann::json& reply) {
  if (!reply.is_object() || !reply.contains("id") || reply.value("ok", false) != true) return;
  std::string command;
  {
    const std::lock_guard lock(calls_mutex_);
    // Ids are compared in their dumped form, so 1 and "1" are different calls. The entry is
    // removed once found, and the lock is released before the contract check.
    const auto call = commands_by_id_.find(reply["id"].dump());
    if (call == commands_by_id_.end()) return;
    command = call->second;
    commands_by_id_.erase(call);
  }
  for (const auto& fault : contract_faults(command, nlohmann::ordered_json(reply.value("value", nlohmann::json())))) {
    ADD_FAILURE() << fault;
  }
}

int BridgeProcess::wait(std::string* stderr_text) {
  // Closing the input tells the child that no more calls will come; waitpid then blocks until it
  // exits.
  close_input();
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (stderr_text) {
    stderr_text->clear();
    char buffer[4096];
    ssize_t n;
    // The child shares this file offset and leaves it at the end of what it wrote, so reading has
    // to start over from the beginning.
    lseek(stderr_fd_, 0, SEEK_SET);
    while ((n = read(stderr_fd_, buffer, sizeof buffer)) > 0) stderr_text->append(buffer, static_cast<std::size_t>(n));
  }
  // A child ended by a signal has no exit code and is reported as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vantora::test
