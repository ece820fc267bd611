// A server's SSH tunnel: one SSH connection to the bastion (libssh), and a listener on a
// loopback port of the kernel's choosing through which each PostgreSQL session of the server
// gets a channel of its own, forwarded to the server's host and port as the bastion sees them.
//
// libpq connects to 127.0.0.1:<port> (hostaddr) while its `host` stays the server's own name,
// so TLS runs end to end through the channel and verify-full checks the server's real name.
// The listener takes a connection only while one of this process's connects is under way (an
// Entrance is held) and only from a socket this process holds (local_peer.h); anything else is
// closed unread.
//
// Every libssh call runs on the tunnel's own thread: the handshake (connect, host key check,
// authentication) and then the forwarding loop, which polls the SSH socket, the listener and
// the sessions' sockets without blocking. No command thread ever waits on the bastion.
//
// Host keys are checked against ~/.ssh/known_hosts and the application's own list
// ($XDG_DATA_HOME/vantora/known_hosts). An unknown key fails the open with step
// "hostKeyUnknown" and its SHA256 fingerprint, unless the settings trust exactly that
// fingerprint: then it is added to the application's list. A key that differs from a
// recorded one fails with "hostKeyChanged" before anything else is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "types/records.h"

namespace vantora {

// Where the host keys are looked up and remembered.
struct KnownHostsFiles {
  std::string user;         // the user's own (~/.ssh/known_hosts): read only
  std::string application;  // this application's: trusted keys are added here

  // From $HOME and $XDG_DATA_HOME (or ~/.local/share) as they are now.
  static KnownHostsFiles of_user();
};

class SshTunnel {
 public:
  // A connect under way through the tunnel: libpq connects to 127.0.0.1:`port` while it lives.
  struct Entrance {
    std::uint16_t port = 0;
    std::uint64_t generation = 0;  // which SSH connection (see lost_text)
    std::shared_ptr<void> expected;
  };

  // Connects to the bastion, checks its host key, logs in, and proves that a channel to
  // `target_host`:`target_port` opens. Throws ConnectionError::tunnel_failed naming the step.
  static asio::awaitable<std::shared_ptr<SshTunnel>> open(SshTunnelSettings settings, std::string target_host,
                                                          std::uint16_t target_port,
                                                          KnownHostsFiles files = KnownHostsFiles::of_user());

  SshTunnel(SshTunnelSettings settings, std::string target_host, std::uint16_t target_port, KnownHostsFiles files);
  ~SshTunnel();
  SshTunnel(const SshTunnel&) = delete;
  SshTunnel& operator=(const SshTunnel&) = delete;

  // The way in for one connect. When the SSH connection was lost it is opened again first
  // (one opener at a time); throws ConnectionError::tunnel_failed when that fails.
  asio::awaitable<Entrance> enter();

  // Why the SSH connection of `generation` ended ("SSH connection to ... lost: ..."), nullopt
  // while it is up.
  std::optional<std::string> lost_text(std::uint64_t generation) const;

  // The SSH connections opened so far (1 while the first one lives).
  std::uint64_t connections_opened() const;

  // Ends the SSH connection and every channel; later enter() calls fail.
  void close();

 private:
  struct State;
  asio::awaitable<void> connect();

  std::shared_ptr<State> state_;
};

}  // namespace vantora
