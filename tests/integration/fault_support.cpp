/*
 * Creates the faults that connection tests need and undoes them: a stopped server, a host that
 * drops packets, a listener and a name server that stay silent, a flow cut in one direction.
 * Commands go through run_program. The create functions that take `why` return nothing and fill it
 * when a step is not possible here; otherwise the returned object owns the fault and its
 * destructor removes it. BridgeSession drives a bridge process while a reader thread files the
 * replies by id under mutex_, where the waiting methods look for them.
 */
#include "fault_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace vantora::test {

// ---------------------------------------------------------------- run_program

int run_program(const std::vector<std::string>& argv, std::string* output) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  if (output && pipe(pipe_fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output) {
    // Actions run in the order they are added: the write end is copied to 1 and 2 first, because
    // the closefrom below then closes the original.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Nothing of this process may outlive the call in a server that pg_ctl starts: not the
  // bridge's pipes (the bridge would never see the end of its input), not a client socket.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    // This copy of the write end must be closed before the loop, or read would never report the
    // end of the output. Reading comes before waitpid, since a child with more output than the
    // pipe holds would block and never exit.
    close(pipe_fds[1]);
    output->clear();
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // Exit codes run from 0 to 255, so -1 is free to mean that the program could not be started or
  // waited for, or was ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines_starting_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// ---------------------------------------------------------------- TestServerControl

std::optional<TestServerControl> TestServerControl::from_environment() {
  const char* data = std::getenv("VANTORA_TEST_PG_DATA");
  if (!data || !*data || !std::filesystem::exists(std::filesystem::path(data) / "PG_VERSION")) return std::nullopt;
  return TestServerControl(data);
}

int TestServerControl::pg_ctl(const std::vector<std::string>& arguments, std::string* output) const {
  const char* bin = std::getenv("VANTORA_PG_BIN");
  std::vector<std::string> argv;
  if (geteuid() == 0) argv = {"runuser", "-u", "postgres", "--"};  // the cluster's owner
  argv.push_back(std::string(bin && *bin ? bin : "/usr/lib/postgresql/15/bin") + "/pg_ctl");
  argv.insert(argv.end(), {"-D", data_});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, output);
}

// The error names the action by the last argument, so callers put the verb there: a failed stop
// reads "pg_ctl stop failed: ...".
void TestServerControl::checked(const std::vector<std::string>& arguments) const {
  std::string output;
  if (pg_ctl(arguments, &output) != 0) throw std::runtime_error("pg_ctl " + arguments.back() + " failed: " + output);
}

std::string TestServerControl::log_file() const {
  return std::filesystem::path(data_).parent_path() / "server.log";
}

bool TestServerControl::running() const { return pg_ctl({"status"}) == 0; }

void TestServerControl::stop() const { checked({"-w", "-t", "60", "-m", "fast", "stop"}); }

// With -l the server writes to a log file. Otherwise it would inherit the pipe from run_program,
// whose read loop would then wait for as long as the server lives.
void TestServerControl::start() const { checked({"-w", "-t", "60", "-l", log_file(), "start"}); }

void TestServerControl::restart() const { checked({"-w", "-t", "60", "-l", log_file(), "-m", "fast", "restart"}); }

ServerRestarter::~ServerRestarter() {
  // An exception that left the destructor would end the whole test program, so a failed start is
  // recorded as a test failure instead.
  try {
    if (!control_.running()) control_.start();
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what() << " (later tests have no server)";
  }
}

// ---------------------------------------------------------------- DroppingHost

namespace {

bool step(const std::vector<std::string>& argv, std::string* why) {
  std::string output;
  if (run_program(argv, &output) == 0) return true;
  std::string command;
  for (const auto& arg : argv) command += (command.empty() ? "" : " ") + arg;
  *why = command + ": " + output;
  return false;
}

std::vector<std::string> in_namespace(const std::string& name, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"ip", "netns", "exec", name});
  return argv;
}

}  // namespace

// Joins a new namespace to this one by a veth pair and drops TCP to kPort on the inner side. The
// address is reachable, so a connect gets no answer and waits, where a closed port would refuse at
// once.
std::optional<DroppingHost> DroppingHost::create(std::string* why) {
  if (geteuid() != 0) {
    *why = "creating a network namespace needs root";
    return std::nullopt;
  }
  std::random_device random;
  const unsigned tag = random() % 0xfffff;
  const unsigned subnet = random() % 250;
  char suffix[8];
  // Five hex digits with leading zeros: 0x1a2b gives 01a2b. The link names then have nine
  // characters, within the fifteen that Linux allows.
  std::snprintf(suffix, sizeof suffix, "%05x", tag);

  DroppingHost host;
  host.namespace_ = std::string("vantora-drop-") + suffix;
  host.outer_link_ = std::string("vtd") + suffix + "o";
  const std::string inner_link = std::string("vtd") + suffix + "i";
  const std::string prefix = "10.251." + std::to_string(subnet) + ".";
  host.inner_address_ = prefix + "2";

  if (!step({"ip", "netns", "add", host.namespace_}, why)) return std::nullopt;
  // From here on the destructor removes what exists.
  const bool ready =
      step({"ip", "link", "add", host.outer_link_, "type", "veth", "peer", "name", inner_link}, why) &&
      step({"ip", "link", "set", inner_link, "netns", host.namespace_}, why) &&
      step({"ip", "addr", "add", prefix + "1/30", "dev", host.outer_link_}, why) &&
      step({"ip", "link", "set", host.outer_link_, "up"}, why) &&
      step(in_namespace(host.namespace_, {"ip", "addr", "add", prefix + "2/30", "dev", inner_link}), why) &&
      step(in_namespace(host.namespace_, {"ip", "link", "set", inner_link, "up"}), why) &&
      step(in_namespace(host.namespace_, {"iptables", "-A", "INPUT", "-p", "tcp", "--dport", std::to_string(kPort),
                                          "-j", "DROP"}),
           why);
  if (!ready) return std::nullopt;  // `host` cleans up as it goes
  return std::optional<DroppingHost>(std::move(host));
}

DroppingHost::DroppingHost(DroppingHost&& other) noexcept
    : namespace_(std::move(other.namespace_)),
      outer_link_(std::move(other.outer_link_)),
      inner_address_(std::move(other.inner_address_)) {
  // A moved-from string may still hold text, and the destructor takes a name that is not empty as
  // something to remove. Without the clearing, the old object could delete the link and namespace
  // of the new one.
  other.namespace_.clear();
  other.outer_link_.clear();
}

DroppingHost::~DroppingHost() {
  if (!outer_link_.empty()) run_program({"ip", "link", "del", outer_link_});  // removes both ends
  if (!namespace_.empty()) run_program({"ip", "netns", "del", namespace_});
}

// -I puts the rule at the head of the chain, before the DROP that create appended. The first match
// decides, so connections now get a reset instead of silence.
bool DroppingHost::refuse() const {
  std::string why;
  return step(in_namespace(namespace_, {"iptables", "-I", "INPUT", "-p", "tcp", "--dport", std::to_string(kPort),
                                        "-j", "REJECT", "--reject-with", "tcp-reset"}),
              &why);
}

// ---------------------------------------------------------------- SilentListener

SilentListener::SilentListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reports.
  // After listen the kernel completes handshakes by itself, so a client can connect although
  // nothing is accepted here.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

// ---------------------------------------------------------------- SilentNameServer

std::optional<SilentNameServer> SilentNameServer::create(std::string* why) {
  if (geteuid() != 0 || run_program({"unshare", "--mount", "true"}) != 0) {
    *why = "a mount namespace of its own (root and unshare) is not available here";
    return std::nullopt;
  }
  SilentNameServer server;
  server.fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  inet_pton(AF_INET, "127.0.0.153", &address.sin_addr);
  if (server.fd_ < 0 || ::bind(server.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *why = "cannot listen on 127.0.0.153:53";
    return std::nullopt;
  }
  char path[] = "/tmp/vantora-resolv-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) {
    *why = "cannot write a resolver configuration";
    return std::nullopt;
  }
  // Stored before the write, so that the destructor unlinks the file on the failing returns as
  // well.
  server.configuration_ = path;
  // glibc's longest wait per try; with five tries a look-up waits minutes.
  const std::string text = "nameserver 127.0.0.153\noptions timeout:30 attempts:5\n";
  const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(file);
  if (!written) {
    *why = "cannot write a resolver configuration";
    return std::nullopt;
  }
  return server;
}

// The exchange leaves -1 and an empty path behind, so a single object closes the socket and
// unlinks the file.
SilentNameServer::SilentNameServer(SilentNameServer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), configuration_(std::exchange(other.configuration_, {})) {}

SilentNameServer::~SilentNameServer() {
  if (fd_ >= 0) ::close(fd_);
  if (!configuration_.empty()) ::unlink(configuration_.c_str());
}

// sh takes the first word after the script as $0, here the configuration, and the command that the
// caller appends becomes $@. exec replaces the shell, so the started process id becomes the
// program's own and a signal sent to it reaches the program. The configuration file must still
// exist when mount runs.
std::vector<std::string> SilentNameServer::launcher() const {
  // The bind mount lives only in the new namespace (unshare makes its mounts private).
  return {"unshare", "--mount", "--", "sh", "-c", "mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"",
          configuration_};
}

// ---------------------------------------------------------------- DroppedFlow

std::optional<DroppedFlow> DroppedFlow::create(int server_port, int client_port, std::string* why) {
  if (geteuid() != 0) {
    *why = "changing the firewall needs root";
    return std::nullopt;
  }
  DroppedFlow flow;
  // Matches only segments from the server to this client over loopback: what the client sends
  // still arrives, but data and acknowledgements coming back are lost. The words are kept because
  // -D removes a rule by its specification.
  flow.rule_ = {"-i", "lo", "-p", "tcp", "--sport", std::to_string(server_port), "--dport", std::to_string(client_port),
                "-j", "DROP"};
  std::vector<std::string> insert = {"iptables", "-w", "-I", "INPUT"};
  insert.insert(insert.end(), flow.rule_.begin(), flow.rule_.end());
  if (!step(insert, why)) {
    flow.rule_.clear();
    return std::nullopt;
  }
  return std::optional<DroppedFlow>(std::move(flow));
}

DroppedFlow::~DroppedFlow() {
  if (rule_.empty()) return;
  std::vector<std::string> remove = {"iptables", "-w", "-D", "INPUT"};
  remove.insert(remove.end(), rule_.begin(), rule_.end());
  run_program(remove);
}

bool connection_established(int client_port) {
  std::string sockets;
  run_program({"ss", "-Htn", "state", "established", "sport", "=", ":" + std::to_string(client_port)}, &sockets);
  return !sockets.empty();
}

long unsent_bytes(int client_port) {
  std::string sockets;
  run_program({"ss", "-Htn", "state", "established", "sport", "=", ":" + std::to_string(client_port)}, &sockets);
  std::istringstream columns(sockets);
  // With a state filter ss leaves out the state column, so a line starts with the two queue sizes:
  // "0 42 ..." gives 42. Bytes sent but not yet acknowledged count too, and no matching socket
  // gives 0.
  long receive_queue = 0, send_queue = 0;
  columns >> receive_queue >> send_queue;
  return send_queue;
}

// ---------------------------------------------------------------- BridgeSession

BridgeSession::BridgeSession(const std::vector<std::string>& launcher)
    : process_(launcher), reader_([this] { read_replies(); }) {}

BridgeSession::~BridgeSession() {
  // After finish() the reader is already joined. Otherwise the kill ends the bridge's output and
  // with it the blocking read, without which join could wait forever.
  if (reader_.joinable()) {
    if (process_.pid() > 0) kill(process_.pid(), SIGKILL);
    reader_.join();
  }
}

void BridgeSession::read_replies() {
  for (;;) {
    std::optional<nlohmann::json> reply;
    try {
      reply = process_.next_reply();
    } catch (const std::exception&) {
      reply = nlohmann::json{{"id", "unparsable reply"}};
    }
    std::lock_guard hold(mutex_);
    if (!reply) {
      ended_ = true;
      arrived_.notify_all();
      return;
    }
    const auto& id = (*reply)["id"];
    // An id that is not a string is stored as its JSON text, 7 as "7" and a missing one as "null".
    // A second reply with the same id replaces the first, so reply_count() counts distinct ids.
    replies_[id.is_string() ? id.get<std::string>() : id.dump()] = std::move(*reply);
    arrived_.notify_all();
  }
}

void BridgeSession::send(const std::string& id, const std::string& command, const nlohmann::json& args) {
  process_.send({{"id", id}, {"cmd", command}, {"args", args}});
}

std::optional<nlohmann::json> BridgeSession::reply(const std::string& id, std::chrono::seconds bound) {
  std::unique_lock hold(mutex_);
  arrived_.wait_for(hold, bound, [&] { return ended_ || replies_.count(id) > 0; });
  auto found = replies_.find(id);
  if (found == replies_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> BridgeSession::await_all(const std::vector<std::string>& ids, std::chrono::seconds bound) {
  // Reads replies_, so mutex_ must be held; wait_for holds it whenever it tests the condition. For
  // ids a, b and c with only b answered, the result is a and c.
  auto missing = [&] {
    std::vector<std::string> absent;
    for (const auto& id : ids) {
      if (!replies_.count(id)) absent.push_back(id);
    }
    return absent;
  };
  std::unique_lock hold(mutex_);
  arrived_.wait_for(hold, bound, [&] { return ended_ || missing().empty(); });
  return missing();
}

std::size_t BridgeSession::reply_count() {
  std::lock_guard hold(mutex_);
  return replies_.size();
}

std::size_t BridgeSession::open_descriptors() const {
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid()) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  return count;
}

int BridgeSession::finish(std::chrono::seconds bound, std::string* stderr_text) {
  process_.close_input();
  bool exited;
  {
    // The lock ends with this block: the reader needs mutex_ to set ended_, so joining it with the
    // lock held would deadlock.
    std::unique_lock hold(mutex_);
    exited = arrived_.wait_for(hold, bound, [&] { return ended_; });
  }
  if (!exited && process_.pid() > 0) kill(process_.pid(), SIGKILL);
  // The reader leaves its loop once the output has ended, by itself or through the kill, and only
  // then is the exit status collected. Joining a second time would throw, so finish() can be
  // called once; the destructor then has nothing left to stop.
  reader_.join();
  const int status = process_.wait(stderr_text);
  return exited ? status : -1;
}

}  // namespace vantora::test
