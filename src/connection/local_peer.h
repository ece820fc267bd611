// Who is at the other end of a loopback TCP connection: the kernel's socket table
// (/proc/net/tcp) names the peer's socket, and this process's open descriptors (/proc/self/fd)
// show whether that socket is one of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantora {

// The inode of the socket whose local end is 127.0.0.1:`local_port` and whose remote end is
// 127.0.0.1:`remote_port`, read from `table` (the text of /proc/net/tcp).
std::optional<std::uint64_t> loopback_socket_inode(std::string_view table, std::uint16_t local_port,
                                                   std::uint16_t remote_port);

// Whether the connection accepted as `accepted` (a socket listening on 127.0.0.1) comes from a
// socket this process holds open.
bool peer_is_this_process(int accepted);

}  // namespace vantora
