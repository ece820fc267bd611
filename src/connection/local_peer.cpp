/*
 * Decides whether an accepted IPv4 loopback connection was opened by this same process. The
 * accepted socket's two ports pick the peer's row out of the kernel's table, the row gives an
 * inode, and the inode is then sought among the process's open descriptors. A step that fails
 * yields false, so false can also mean that the question could not be settled.
 */
#include "connection/local_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace vantora {
namespace {

// "0100007F:1F90": 127.0.0.1 (in the kernel's byte order) and the port in hex.
std::string loopback_address_text(std::uint16_t port) {
  char text[16];
  // Upper case and zero padding match the kernel's own text, since rows are compared as strings:
  // port 80 becomes "0050".
  std::snprintf(text, sizeof text, "0100007F:%04X", port);
  return text;
}

std::optional<std::uint16_t> local_port_of(int socket, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int status = peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length);
  if (status != 0 || address.sin_family != AF_INET || address.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
    return std::nullopt;
  }
  return ntohs(address.sin_port);
}

bool this_process_holds(std::uint64_t inode) {
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc/self/fd"), ::closedir);
  if (!folder) return false;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminator and cuts long targets. The wanted text has at most 29
    // characters, so a cut target cannot match.
    char target[64];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == wanted) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> loopback_socket_inode(std::string_view table, std::uint16_t local_port,
                                                   std::uint16_t remote_port) {
  const std::string local = loopback_address_text(local_port);
  const std::string remote = loopback_address_text(remote_port);
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    if (local_address != local || remote_address != remote) continue;
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(inode.data(), inode.data() + inode.size(), number);
    // Inode 0 means the row has no socket behind it, as in TIME_WAIT, so the search goes on.
    if (error == std::errc{} && end == inode.data() + inode.size() && number != 0) return number;
  }
  return std::nullopt;
}

bool peer_is_this_process(int accepted) {
  const auto listener_port = local_port_of(accepted, false);
  const auto peer_port = local_port_of(accepted, true);
  if (!listener_port || !peer_port) return false;
  std::ifstream file("/proc/net/tcp");
  const std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The ports are swapped because the peer's row sees the connection from its own end; unswapped,
  // they would find the accepted socket itself.
  const auto inode = loopback_socket_inode(table, *peer_port, *listener_port);
  return inode && this_process_holds(*inode);
}

}  // namespace vantora
