// Helpers of the fault tests: running a program without a shell, stopping and starting the test
// server, a host that drops every packet, and the bridge process with its replies collected by
// id so that every wait has a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace vantora::test {

// Runs `argv` (searched in PATH) with no shell; returns its exit status (-1 when it could not
// run or was killed). Its output is kept in `output` when given, else discarded.
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr);

// The test server's cluster, named by VANTORA_TEST_PG_DATA, driven with pg_ctl (as the postgres
// user when running as root). Each call waits for pg_ctl to finish and throws on failure.
class TestServerControl {
 public:
  static std::optional<TestServerControl> from_environment();

  bool running() const;
  void stop() const;
  void start() const;
  void restart() const;

 private:
  explicit TestServerControl(std::string data) : data_(std::move(data)) {}
  int pg_ctl(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
  void checked(const std::vector<std::string>& arguments) const;
  std::string log_file() const;

  std::string data_;
};

// Starts the test server again when it goes, whatever the test did in between.
class ServerRestarter {
 public:
  explicit ServerRestarter(const TestServerControl& control) : control_(control) {}
  ~ServerRestarter();
  ServerRestarter(const ServerRestarter&) = delete;
  ServerRestarter& operator=(const ServerRestarter&) = delete;

 private:
  const TestServerControl& control_;
};

// An address on this machine that silently drops TCP packets to one port: a network namespace
// of its own joined to this one by a veth pair, with a DROP rule on its input. Everything is
// removed when the object goes.
class DroppingHost {
 public:
  // nullopt with `why` set when namespaces, veth or iptables are not available here.
  static std::optional<DroppingHost> create(std::string* why);
  ~DroppingHost();
  DroppingHost(DroppingHost&& other) noexcept;
  DroppingHost(const DroppingHost&) = delete;
  DroppingHost& operator=(const DroppingHost&) = delete;
  DroppingHost& operator=(DroppingHost&&) = delete;

  const std::string& address() const { return inner_address_; }
  static constexpr int kPort = 5432;

  // Answers further connection attempts with a reset, so a waiting connect fails at its next
  // retransmission.
  bool refuse() const;

 private:
  DroppingHost() = default;
  std::string namespace_, outer_link_, inner_address_;
};

// A TCP socket listening on 127.0.0.1 that never accepts or reads: the kernel completes each
// connection, and then the peer hears nothing, ever.
class SilentListener {
 public:
  SilentListener();  // throws std::runtime_error when no socket can be opened
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A name server that takes every question and never answers: a UDP socket on a loopback
// address that reads nothing, and a resolver configuration that names it with long time-outs.
// launcher() runs a program in a mount namespace of its own where that configuration is
// /etc/resolv.conf, so a host name that is not in /etc/hosts waits on the name server.
class SilentNameServer {
 public:
  // nullopt with `why` set when the socket, root or unshare(1) is not available here.
  static std::optional<SilentNameServer> create(std::string* why);
  ~SilentNameServer();
  SilentNameServer(SilentNameServer&& other) noexcept;
  SilentNameServer(const SilentNameServer&) = delete;
  SilentNameServer& operator=(const SilentNameServer&) = delete;
  SilentNameServer& operator=(SilentNameServer&&) = delete;

  std::vector<std::string> launcher() const;

 private:
  SilentNameServer() = default;
  int fd_ = -1;
  std::string configuration_;  // the resolv.conf file, removed when the object goes
};

// A link that goes dead under one open connection: every packet the server sends from
// `server_port` to the local `client_port` on the loopback interface is dropped (one
// iptables rule, removed when the object goes). Other connections are untouched.
class DroppedFlow {
 public:
  // nullopt with `why` set when iptables is not available here.
  static std::optional<DroppedFlow> create(int server_port, int client_port, std::string* why);
  ~DroppedFlow();
  DroppedFlow(DroppedFlow&& other) noexcept : rule_(std::move(other.rule_)) { other.rule_.clear(); }
  DroppedFlow(const DroppedFlow&) = delete;
  DroppedFlow& operator=(const DroppedFlow&) = delete;
  DroppedFlow& operator=(DroppedFlow&&) = delete;

 private:
  DroppedFlow() = default;
  std::vector<std::string> rule_;  // the rule's match and target, after the chain name
};

// True while a TCP connection from the local `client_port` is established.
bool connection_established(int client_port);

// The bytes written to the established TCP connection from the local `client_port` that its
// peer has not acknowledged yet (its send queue); 0 when there is no such connection.
long unsent_bytes(int client_port);

// vantora-bridge with a reader thread: replies are collected by the call's id (a string).
class BridgeSession {
 public:
  explicit BridgeSession(const std::vector<std::string>& launcher = {});  // see BridgeProcess
  ~BridgeSession();  // kills the process if it is still running

  void send(const std::string& id, const std::string& command, const nlohmann::json& args);
  // The reply to `id`, waiting at most `bound`; nullopt when none came.
  std::optional<nlohmann::json> reply(const std::string& id, std::chrono::seconds bound);
  // Waits until every id in `ids` has a reply, at most `bound`; returns the ids still missing.
  std::vector<std::string> await_all(const std::vector<std::string>& ids, std::chrono::seconds bound);
  std::size_t reply_count();

  pid_t pid() const { return process_.pid(); }
  // The number of file descriptors the process has open.
  std::size_t open_descriptors() const;

  // Ends input and waits (at most `bound`) for the process to exit; returns its exit status and
  // its standard error. -1 when it did not exit in time (it is then killed).
  int finish(std::chrono::seconds bound, std::string* stderr_text);

 private:
  void read_replies();

  BridgeProcess process_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::string, nlohmann::json> replies_;
  bool ended_ = false;
  std::thread reader_;
};

// The lines of `text` that begin with `prefix`.
std::vector<std::string> lines_starting_with(const std::string& text, const std::string& prefix);

}  // namespace vantora::test
