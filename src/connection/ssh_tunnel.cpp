/*
 * Carries PostgreSQL sessions through one SSH connection: libpq connects to a loopback port, and
 * each accepted socket is paired with a channel that the bastion opens to the server. A caller
 * enters first, which connects or reconnects when needed, and gets the port, the connection's
 * generation and a handle that lets the listener accept its socket. The handshake and the
 * forwarding loop run on the tunnel's single thread, so libssh is not used from two threads at
 * once. Callers and that thread share the state under a mutex, and a pipe stops the loop. A lost
 * connection leaves its reason under its generation.
 */
#include "connection/ssh_tunnel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "connection/connection_error.h"
#include "connection/local_peer.h"
#include "connection/session_settings.h"
#include "runtime/fair_mutex.h"
#include "runtime/run_blocking.h"

namespace vantora {
namespace {

// The most bytes moved by one read in either direction, and so the most a link holds per
// direction.
constexpr std::size_t kChunk = 32 * 1024;
// An idle SSH connection sends a keepalive this often, so a bastion that went away is found.
constexpr int kIdleKeepaliveMs = 10000;

// An IPv6 address is bracketed so that its colons stay apart from the port's: "::1" with 5432
// gives "[::1]:5432", while "db" gives "db:5432".
std::string endpoint_text(const std::string& host, std::uint16_t port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The text belongs to the session, so it is copied here and must be asked for before the session
// is freed.
std::string error_of(ssh_session session) {
  const char* text = ssh_get_error(session);
  return text && *text ? text : "no reason given";
}

// The SHA256 fingerprint of the bastion's key ("SHA256:..."), empty when it cannot be read.
std::string host_key_fingerprint(ssh_session session) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) return {};
  unsigned char* hash = nullptr;
  std::size_t length = 0;
  std::string fingerprint;
  // The hash, its text and the key are allocated by libssh, and each has its own release function.
  // A failure at any step leaves the fingerprint empty, which check_host_key refuses.
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
    if (char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length)) {
      fingerprint = text;
      ssh_string_free_char(text);
    }
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);
  return fingerprint;
}

// Binds to port 0, so the kernel picks a free port, and getsockname reads it back into `port`. The
// listener is on loopback only, and non-blocking so that accept_all can drain it. Returns -1 on
// failure and leaves `port` as it was.
int make_listener(std::uint16_t& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

// One PostgreSQL session's way through: its loopback socket and its channel.
struct Link {
  // Opening waits for the bastion's answer to the channel request. Done marks a link whose socket
  // and channel are released and which the loop erases at the end of the round.
  enum class Phase { Opening, Open, Done };
  int socket = -1;
  // Given to the bastion as the originating port of the channel.
  std::uint16_t peer_port = 0;
  ssh_channel channel = nullptr;
  Phase phase = Phase::Opening;
  std::string to_local;    // from the channel, not yet written to the socket
  std::string to_channel;  // from the socket, not yet taken by the channel
  // Nothing more comes from the channel, but bytes in to_local are still delivered before the
  // socket closes.
  bool channel_ended = false;
  // What the last poll reported for the socket, copied here by run; stays 0 for a link accepted in
  // the current round.
  short revents = 0;
};

// The forwarding loop of one SSH connection, run on the tunnel's thread; owns the session.
class Forwarder {
 public:
  // Takes over the session and the listener: both are released by the destructor. A failed
  // ssh_event_new is tolerated here and reported by run.
  Forwarder(ssh_session session, int listener, std::string target_host, std::uint16_t target_port,
            std::shared_ptr<std::atomic<int>> expected)
      : session_(session),
        event_(ssh_event_new()),
        listener_(listener),
        target_host_(std::move(target_host)),
        target_port_(target_port),
        expected_(std::move(expected)) {
    if (event_) ssh_event_add_session(event_, session_);
  }
  ~Forwarder() {
    // Channels go before the session, because ssh_free also releases the channels still belonging
    // to it and would leave the links with dangling pointers.
    for (auto& link : links_) finish(link);
    if (event_) {
      ssh_event_remove_session(event_, session_);
      ssh_event_free(event_);
    }
    ssh_disconnect(session_);
    ssh_free(session_);
    if (listener_ >= 0) ::close(listener_);
  }
  // A copy would free the same session and close the same listener twice.
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;

  // Forwards until `wake` becomes readable (nullopt) or the SSH connection ends (its reason).
  // `on_loss` runs before any session's socket is closed, so a session that ends by it can
  // already tell why.
  template <typename OnLoss>
  void run(int wake, OnLoss on_loss) {
    if (!event_) return on_loss("could not watch the SSH connection");
    for (;;) {
      // Built anew each round, since links come and go and the events wanted depend on what each
      // buffer holds.
      std::vector<pollfd> watched = watch_list(wake);
      const int ready = ::poll(watched.data(), watched.size(), kIdleKeepaliveMs);
      if (ready < 0 && errno != EINTR) return on_loss(std::string("poll failed: ") + std::strerror(errno));
      // Nothing moved for 10 s. The ignore message asks for no reply, but TCP must acknowledge it;
      // if that fails for kTcpUserTimeoutMs (20 s), the socket fails and the loss is noticed,
      // about 30 s after the link went silent.
      if (ready == 0) ssh_send_ignore(session_, "");
      // Checked before other work, and returns without on_loss, so a deliberate stop records no
      // loss. The byte is left in the pipe, so the stop stays in force.
      if (ready > 0 && (watched[0].revents & POLLIN)) return;  // stopped
      // Entries 0 to 2 are the pipe, the listener and the SSH socket, so links 0 and 1 are entries
      // 3 and 4. This must come before accept_all, which adds links that have no entry in
      // `watched`.
      for (std::size_t i = 0; i < links_.size(); ++i) links_[i].revents = ready > 0 ? watched[3 + i].revents : 0;
      if (ready > 0 && watched[1].revents & POLLIN) accept_all();
      // Timeout 0, because the poll above has done the waiting. This call reads the SSH packets,
      // which fills the channels' buffers and updates their windows.
      const int polled = ssh_event_dopoll(event_, 0);
      if (polled == SSH_ERROR || !alive()) {
        const char* text = ssh_get_error(session_);
        return on_loss(text && *text ? text : "the bastion closed the connection");
      }
      // Each link is stepped, even with no event on its own socket: its channel data, a larger
      // window or the answer to its opening arrives on the SSH socket.
      for (auto& link : links_) step(link);
      // Erased only after the loop, so that finish can mark a link while links_ is being walked.
      std::erase_if(links_, [](const Link& link) { return link.phase == Link::Phase::Done; });
    }
  }

 private:
  bool alive() const {
    return ssh_is_connected(session_) && !(ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR));
  }

  // The wake pipe, the listener, the SSH socket, then one entry per link, in links_ order.
  std::vector<pollfd> watch_list(int wake) const {
    std::vector<pollfd> watched;
    watched.push_back({wake, POLLIN, 0});
    watched.push_back({listener_, POLLIN, 0});
    short ssh_events = POLLIN;
    // Asked for only while libssh has output waiting; a socket that is merely writable would
    // otherwise make poll return at once in each round.
    if (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) ssh_events |= POLLOUT;
    watched.push_back({ssh_get_fd(session_), ssh_events, 0});
    for (const auto& link : links_) {
      short events = 0;
      // Back-pressure: the socket is read only when the previous chunk is gone and the channel's
      // window has room. Otherwise its bytes stay in the kernel's buffer, and polling for them
      // would spin. The same holds while the channel is still opening.
      if (link.phase == Link::Phase::Open && link.to_channel.empty() && !link.channel_ended &&
          ssh_channel_window_size(link.channel) > 0) {
        events |= POLLIN;
      }
      if (!link.to_local.empty()) events |= POLLOUT;
      watched.push_back({link.socket, events, 0});
    }
    return watched;
  }

  void accept_all() {
    // One wakeup may stand for several waiting connections, so it accepts until none is left.
    for (;;) {
      const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (socket < 0) return;
      // Only this process's own connects, and only while one is under way.
      if (expected_->load() <= 0 || !peer_is_this_process(socket)) {
        ::close(socket);
        continue;
      }
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length);
      Link link;
      link.socket = socket;
      link.peer_port = ntohs(peer.sin_port);
      // Only allocates the channel; step sends the request to open it.
      link.channel = ssh_channel_new(session_);
      if (!link.channel) {
        ::close(socket);
        continue;
      }
      links_.push_back(std::move(link));
    }
  }

  void step(Link& link) {
    if (link.phase == Link::Phase::Opening) {
      // The session is non-blocking, so this call returns SSH_AGAIN until the bastion has
      // answered, and is repeated in later rounds with the same arguments.
      const int opened =
          ssh_channel_open_forward(link.channel, target_host_.c_str(), target_port_, "127.0.0.1", link.peer_port);
      if (opened == SSH_AGAIN) return;
      if (opened != SSH_OK) return finish(link);  // libpq sees the session end at once
      link.phase = Link::Phase::Open;
    }
    if (link.phase != Link::Phase::Open) return;
    if ((link.revents & (POLLERR | POLLNVAL)) || !to_channel(link) || !to_local(link)) return finish(link);
    // The server ended the session: once its last bytes are out, so does the socket.
    if (link.channel_ended && link.to_local.empty()) finish(link);
  }

  // Socket to channel; false when the session is over on this side.
  bool to_channel(Link& link) {
    // Left-over bytes go first, which keeps the stream in order. While some remain, nothing new is
    // read.
    if (!link.to_channel.empty()) {
      if (!write_channel(link)) return false;
      if (!link.to_channel.empty()) return true;
    }
    // A hang-up is read too: bytes sent before it may still be waiting, and only a read of 0 marks
    // the end.
    if (!(link.revents & (POLLIN | POLLHUP)) || link.channel_ended) return true;
    // Never reads more than the channel may send now: a window of 10000 gives 10000 bytes, one of
    // 2000000 gives kChunk, 32768.
    const std::size_t room = std::min<std::size_t>(ssh_channel_window_size(link.channel), kChunk);
    if (room == 0) return true;
    char buffer[kChunk];
    const ssize_t got = ::read(link.socket, buffer, room);
    if (got == 0) return false;  // libpq closed the session
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    link.to_channel.assign(buffer, static_cast<std::size_t>(got));
    return write_channel(link);
  }

  bool write_channel(Link& link) {
    const std::size_t room = std::min<std::size_t>(ssh_channel_window_size(link.channel), link.to_channel.size());
    // A closed window is not an error: the bytes stay in to_channel until the server's side grants
    // more room.
    if (room == 0) return true;
    const int written = ssh_channel_write(link.channel, link.to_channel.data(), static_cast<std::uint32_t>(room));
    if (written == SSH_ERROR) return false;
    // The channel may take only a part; the rest is kept for the next round.
    if (written > 0) link.to_channel.erase(0, static_cast<std::size_t>(written));
    return true;
  }

  // Channel to socket, until the channel has nothing more or the socket is full; false when
  // the socket is gone.
  bool to_local(Link& link) {
    for (;;) {
      if (!link.to_local.empty()) {
        // MSG_NOSIGNAL turns a write to a closed socket into an error; without it SIGPIPE would by
        // default end the whole process.
        const ssize_t written = ::send(link.socket, link.to_local.data(), link.to_local.size(), MSG_NOSIGNAL);
        if (written < 0) return errno == EAGAIN || errno == EINTR;
        link.to_local.erase(0, static_cast<std::size_t>(written));
        // The socket is full. The channel is not read again until this chunk is out, so a slow
        // reader does not make the buffer grow.
        if (!link.to_local.empty()) return true;
      }
      if (link.channel_ended) return true;
      char buffer[kChunk];
      const int got = ssh_channel_read_nonblocking(link.channel, buffer, sizeof buffer, 0);
      // Reading 0 bytes alone only means nothing is there now; it is the end only when the channel
      // is also at EOF or closed. A read error counts as the end as well.
      if (got == SSH_ERROR || (got <= 0 && (ssh_channel_is_eof(link.channel) || ssh_channel_is_closed(link.channel)))) {
        link.channel_ended = true;
        return true;
      }
      if (got <= 0) return true;
      link.to_local.assign(buffer, static_cast<std::size_t>(got));
    }
  }

  // Releases both ends and resets the handles, so a second call on the same link does nothing.
  void finish(Link& link) {
    if (link.socket >= 0) ::close(link.socket);
    link.socket = -1;
    if (link.channel) {
      if (ssh_channel_is_open(link.channel)) ssh_channel_close(link.channel);
      ssh_channel_free(link.channel);
      link.channel = nullptr;
    }
    link.phase = Link::Phase::Done;
  }

  ssh_session session_;
  ssh_event event_;
  int listener_;
  std::string target_host_;
  std::uint16_t target_port_;
  // The number of live entrances, shared with the tunnel's state; accept_all turns a socket away
  // while it is 0.
  std::shared_ptr<std::atomic<int>> expected_;
  std::vector<Link> links_;
};

// What the handshake gives: a ready forwarder, or the failed step.
struct Handshake {
  // Null means that the handshake failed, and then `step` and `text` say where and why.
  std::shared_ptr<Forwarder> forwarder;
  std::uint16_t port = 0;
  std::string step;
  std::string text;
  // Set only when the bastion's key is unknown or has changed.
  std::optional<std::string> fingerprint;
};

Handshake failure(std::string step, std::string text, std::optional<std::string> fingerprint = std::nullopt) {
  Handshake result;
  result.step = std::move(step);
  result.text = std::move(text);
  result.fingerprint = std::move(fingerprint);
  return result;
}

}  // namespace

// With HOME=/home/u and XDG_DATA_HOME unset or empty, the lists are /home/u/.ssh/known_hosts and
// /home/u/.local/share/vantora/known_hosts.
KnownHostsFiles KnownHostsFiles::of_user() {
  const char* home = std::getenv("HOME");
  const std::string home_dir = home && *home ? home : "";
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string data_dir = data && *data ? data : home_dir + "/.local/share";
  return {home_dir + "/.ssh/known_hosts", data_dir + "/vantora/known_hosts"};
}

// Settings, target and files are filled in by the constructor before the thread has work, and only
// read afterwards, so they need no lock.
struct SshTunnel::State {
  SshTunnelSettings settings;
  std::string target_host;
  std::uint16_t target_port;
  KnownHostsFiles files;
  std::shared_ptr<std::atomic<int>> expected = std::make_shared<std::atomic<int>>(0);
  FairMutex opening;  // one opener at a time
  // The forwarder polls the read end; close() writes to the other.
  int wake[2] = {-1, -1};

  mutable std::mutex mutex;  // guards the members below
  bool closed = false;
  bool up = false;
  // The number of the current or latest connection, 0 before the first. It ties a session to the
  // connection that carried it.
  std::uint64_t generation = 0;
  std::uint16_t port = 0;
  // Kept by generation, so a session of an earlier connection can still learn why it ended after a
  // reconnect.
  std::map<std::uint64_t, std::string> losses;

  // With one thread, the handshake of a reconnect starts only after the previous forwarding loop
  // has returned and its forwarder is gone.
  asio::thread_pool thread{1};  // last: joined before the rest goes

  std::string bastion() const { return endpoint_text(settings.host, settings.port); }

  void lost(std::uint64_t of, const std::string& reason) {
    std::lock_guard hold(mutex);
    losses[of] = "SSH connection to the bastion " + bastion() + " lost: " + reason;
    // Only the current connection is marked down: a late report about generation 1 must not take
    // down generation 2.
    if (generation == of) up = false;
  }
  // Covers the end by close(), which records no loss; after lost() it changes nothing.
  void stopped(std::uint64_t of) {
    std::lock_guard hold(mutex);
    if (generation == of) up = false;
  }

  Handshake handshake() const;
  std::optional<Handshake> check_host_key(ssh_session session) const;
  std::optional<Handshake> authenticate(ssh_session session) const;
};

// Returns nullopt when the key is accepted, else the failure. It runs before authenticate, so that
// no credentials go to a bastion whose key was not accepted.
std::optional<Handshake> SshTunnel::State::check_host_key(ssh_session session) const {
  const std::string fingerprint = host_key_fingerprint(session);
  if (fingerprint.empty()) return failure("hostKey", "SSH: the bastion " + bastion() + " sent no usable host key");
  // The user's own list first, then the application's.
  std::vector<ssh_known_hosts_e> verdicts;
  // The order matters beyond the check: the last file set remains the session's option, and
  // ssh_session_update_known_hosts below writes to that one.
  for (const std::string* file : {&files.user, &files.application}) {
    ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, file->c_str());
    verdicts.push_back(ssh_session_is_known_server(session));
  }
  auto any = [&verdicts](ssh_known_hosts_e wanted) {
    return std::find(verdicts.begin(), verdicts.end(), wanted) != verdicts.end();
  };
  // A conflict in either list outweighs a match in the other: OK in the user's list and CHANGED in
  // the application's is still refused. OTHER means that a key of another type is on record.
  if (any(SSH_KNOWN_HOSTS_CHANGED) || any(SSH_KNOWN_HOSTS_OTHER)) {
    return failure("hostKeyChanged",
                   "SSH host key of the bastion " + bastion() + " has CHANGED (it is now " + fingerprint +
                       "): it is not the key recorded for it, so someone may be intercepting the connection. "
                       "Nothing was sent. If the key was changed on purpose, remove the old entry from " +
                       files.user + " or " + files.application,
                   fingerprint);
  }
  if (any(SSH_KNOWN_HOSTS_OK)) return std::nullopt;
  // The failure carries the fingerprint, so the caller can show it; a new attempt with exactly
  // that text in trusted_fingerprint passes.
  if (settings.trusted_fingerprint != fingerprint) {
    return failure("hostKeyUnknown",
                   "SSH host key of the bastion " + bastion() + " is not known yet: its fingerprint is " +
                       fingerprint,
                   fingerprint);
  }
  // Trusted by the user just now: remembered in the application's list (which stays the
  // KNOWNHOSTS option here).
  std::error_code ignored;
  // An error here needs no handling of its own: the write below then fails and is reported.
  std::filesystem::create_directories(std::filesystem::path(files.application).parent_path(), ignored);
  if (ssh_session_update_known_hosts(session) != SSH_OK) {
    return failure("hostKey", "SSH: could not remember the bastion's host key in " + files.application + ": " +
                                  error_of(session));
  }
  return std::nullopt;
}

// Tries the one configured method and no other; nullopt means that the bastion accepted it.
std::optional<Handshake> SshTunnel::State::authenticate(ssh_session session) const {
  const std::string who = settings.username + "@" + bastion();
  int status = SSH_AUTH_ERROR;
  switch (settings.auth) {
    case SshAuth::Agent: {
      const char* agent = std::getenv("SSH_AUTH_SOCK");
      if (!agent || !*agent) return failure("sshAuth", "SSH authentication failed: no SSH agent runs (SSH_AUTH_SOCK is not set)");
      status = ssh_userauth_agent(session, nullptr);
      if (status == SSH_AUTH_SUCCESS) return std::nullopt;
      return failure("sshAuth", "SSH authentication failed: the SSH agent holds no key that " + who + " accepts");
    }
    case SshAuth::KeyFile: {
      ssh_key key = nullptr;
      // An empty secret means no passphrase. As no callback is given either, an encrypted key then
      // fails to load instead of prompting.
      const char* passphrase = settings.secret.empty() ? nullptr : settings.secret.c_str();
      if (ssh_pki_import_privkey_file(settings.key_file.c_str(), passphrase, nullptr, nullptr, &key) != SSH_OK) {
        return failure("sshAuth", "SSH authentication failed: the private key " + settings.key_file +
                                      " could not be read (a missing file, or a wrong passphrase)");
      }
      status = ssh_userauth_publickey(session, nullptr, key);
      ssh_key_free(key);
      if (status == SSH_AUTH_SUCCESS) return std::nullopt;
      return failure("sshAuth", "SSH authentication failed: " + who + " does not accept the key " + settings.key_file);
    }
    case SshAuth::Password:
      status = ssh_userauth_password(session, nullptr, settings.secret.c_str());
      if (status == SSH_AUTH_SUCCESS) return std::nullopt;
      return failure("sshAuth", "SSH authentication failed: " + who + " refused the password");
  }
  return failure("sshAuth", "SSH authentication failed");
}

// Blocks, so it runs on the tunnel's thread. The steps are connect, host key, authentication, a
// trial channel and the listener; a failure at any of them releases the session and names the
// step.
Handshake SshTunnel::State::handshake() const {
  ssh_session session = ssh_new();
  if (!session) return failure("sshConnect", "SSH: out of memory");
  // Takes a finished result: its text, which may come from error_of, is built before the session
  // is freed here.
  auto fail = [&session](Handshake result) {
    ssh_disconnect(session);
    ssh_free(session);
    return result;
  };
  // libssh reads these options through pointers, so each variable must have the type it expects:
  // int for the port, long for the timeout in seconds.
  const int bastion_port = settings.port;
  const long timeout = kConnectDeadline.count();
  const bool no = false;
  ssh_options_set(session, SSH_OPTIONS_HOST, settings.host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &bastion_port);
  ssh_options_set(session, SSH_OPTIONS_USER, settings.username.c_str());
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);  // these settings alone, not ~/.ssh/config
  ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, files.user.c_str());
  if (ssh_connect(session) != SSH_OK) {
    return fail(failure("sshConnect", "SSH: could not reach the bastion " + bastion() + ": " + error_of(session)));
  }
  if (auto refused = check_host_key(session)) return fail(std::move(*refused));
  if (auto refused = authenticate(session)) return fail(std::move(*refused));

  // A first channel proves that the bastion forwards to the server.
  const std::string target = endpoint_text(target_host, target_port);
  ssh_channel probe = ssh_channel_new(session);
  if (!probe || ssh_channel_open_forward(probe, target_host.c_str(), target_port, "127.0.0.1", 0) != SSH_OK) {
    const std::string reason = error_of(session);
    if (probe) ssh_channel_free(probe);
    return fail(failure("forwarding", "SSH: the bastion " + bastion() + " did not open a channel to " + target + ": " + reason));
  }
  ssh_channel_close(probe);
  ssh_channel_free(probe);

  Handshake result;
  const int listener = make_listener(result.port);
  if (listener < 0) return fail(failure("forwarding", "SSH: could not open a loopback port for the tunnel"));
  // Unacknowledged data ends the SSH connection as it ends a direct session.
  const int user_timeout = kTcpUserTimeoutMs;
  ::setsockopt(ssh_get_fd(session), IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout, sizeof user_timeout);
  // Blocking mode suited the steps above. From here on one blocked call would hold up all links,
  // so the forwarder works without waiting.
  ssh_set_blocking(session, 0);
  // The session and the listener now belong to the forwarder; `fail` must not be used after this.
  result.forwarder = std::make_shared<Forwarder>(session, listener, target_host, target_port, expected);
  return result;
}

// ---------------------------------------------------------------- SshTunnel

SshTunnel::SshTunnel(SshTunnelSettings settings, std::string target_host, std::uint16_t target_port,
                     KnownHostsFiles files)
    : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
  state_->target_host = std::move(target_host);
  state_->target_port = target_port;
  state_->files = std::move(files);
  // Without the pipe a running loop could not be stopped, so -1 makes connect() refuse to start.
  if (::pipe2(state_->wake, O_CLOEXEC | O_NONBLOCK) != 0) state_->wake[0] = state_->wake[1] = -1;
}

SshTunnel::~SshTunnel() {
  // The order matters: close() makes the loop return, the join waits for that, and only then is
  // the pipe closed, so poll never watches a closed descriptor.
  close();
  state_->thread.join();
  for (int end : state_->wake) {
    if (end >= 0) ::close(end);
  }
}

asio::awaitable<std::shared_ptr<SshTunnel>> SshTunnel::open(SshTunnelSettings settings, std::string target_host,
                                                            std::uint16_t target_port, KnownHostsFiles files) {
  auto tunnel = std::make_shared<SshTunnel>(std::move(settings), std::move(target_host), target_port, std::move(files));
  // Held only until this function returns. The connection stays up afterwards, and each session
  // enters for itself.
  auto entrance = co_await tunnel->enter();  // the first connection
  co_return tunnel;
}

// Called by enter() with `opening` held, so two handshakes are never under way together.
asio::awaitable<void> SshTunnel::connect() {
  State* state = state_.get();  // outlived by the thread: the destructor joins it first
  if (state->wake[0] < 0) throw ConnectionError::tunnel_failed("sshConnect", "SSH: could not start the tunnel");
  auto handshake = co_await run_blocking(state->thread.get_executor(), [state] { return state->handshake(); });
  if (!handshake.forwarder) {
    throw ConnectionError::tunnel_failed(handshake.step, handshake.text, handshake.fingerprint);
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard hold(state->mutex);
    // close() does not interrupt a handshake, so it may have come meanwhile. Throwing drops the
    // new forwarder, which ends its SSH connection.
    if (state->closed) throw ConnectionError::tunnel_failed("sshConnect", "SSH: the tunnel was closed");
    // Generation, port and `up` change under one lock, so enter() never pairs the port of one
    // connection with the number of another.
    generation = ++state->generation;
    state->port = handshake.port;
    state->up = true;
  }
  // Occupies the thread for as long as the connection lives. The loss is recorded inside run,
  // before reset closes the sockets, so a session that sees its socket end can already find the
  // reason.
  asio::post(state->thread, [state, forwarder = std::move(handshake.forwarder), generation]() mutable {
    forwarder->run(state->wake[0], [&](const std::string& reason) { state->lost(generation, reason); });
    forwarder.reset();  // every socket of the connection closed
    state->stopped(generation);
  });
}

asio::awaitable<SshTunnel::Entrance> SshTunnel::enter() {
  // Held to the end, so callers arriving together share one connection: the first connects, the
  // next finds `up` set.
  auto opening = co_await state_->opening.lock();
  bool up = false;
  {
    std::lock_guard hold(state_->mutex);
    if (state_->closed) throw ConnectionError::tunnel_failed("sshConnect", "SSH: the tunnel was closed");
    up = state_->up;
  }
  if (!up) co_await connect();
  Entrance entrance;
  {
    // The connection may already be lost again here; the generation still leads the caller to the
    // reason through lost_text.
    std::lock_guard hold(state_->mutex);
    entrance.port = state_->port;
    entrance.generation = state_->generation;
  }
  auto expected = state_->expected;
  ++*expected;
  // The pointer is null, but the deleter still runs when the last copy goes. It holds the counter
  // itself, so the handle may outlive the tunnel. The count is checked when a socket is accepted,
  // so the handle must be kept until then.
  entrance.expected = std::shared_ptr<void>(nullptr, [expected](void*) { --*expected; });
  co_return entrance;
}

// Gives nullopt for a connection that is still up, was ended by close() or never existed.
std::optional<std::string> SshTunnel::lost_text(std::uint64_t generation) const {
  std::lock_guard hold(state_->mutex);
  auto found = state_->losses.find(generation);
  if (found == state_->losses.end()) return std::nullopt;
  return found->second;
}

std::uint64_t SshTunnel::connections_opened() const {
  std::lock_guard hold(state_->mutex);
  // Each successful handshake raises the generation by one, so it is also the count; failed
  // attempts are not included.
  return state_->generation;
}

// Only asks the loop to stop and does not wait for it; the destructor does. Later calls return
// early, so at most one byte is written, which an empty pipe has room for.
void SshTunnel::close() {
  {
    std::lock_guard hold(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
  }
  if (state_->wake[1] >= 0) {
    const char stop = 1;
    [[maybe_unused]] auto written = ::write(state_->wake[1], &stop, 1);
  }
}

}  // namespace vantora
