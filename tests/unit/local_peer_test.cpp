// The tunnel's listener takes only this process's own connections: the peer's socket is found
// in the kernel's table and must be one of this process's descriptors.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "connection/local_peer.h"

namespace vantora {
namespace {

TEST(LocalPeer, FindsTheSocketWithBothEndsInTheTable) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 111 1\n"
      "   1: 0100007F:1F90 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 222 1\n"
      "   2: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000     0        0 333 1\n"
      "   3: 0200007F:C351 0100007F:1F90 01 00000000:00000000 00:00000000 00000000     0        0 444 1\n";
  EXPECT_EQ(loopback_socket_inode(table, 0xC350, 0x1F90), 333u);  // the client's end
  EXPECT_EQ(loopback_socket_inode(table, 0x1F90, 0xC350), 222u);  // the accepted end
  EXPECT_EQ(loopback_socket_inode(table, 0xC351, 0x1F90), std::nullopt) << "127.0.0.2 is not 127.0.0.1";
  EXPECT_EQ(loopback_socket_inode("", 1, 2), std::nullopt);
}

class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listener");
    }
    address_ = address;
  }
  ~Listener() { ::close(fd_); }
  int connect_to() const {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) return -1;
    return client;
  }
  int accept_one() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_;
  sockaddr_in address_{};
};

TEST(LocalPeer, TellsThisProcessFromAnother) {
  Listener listener;
  const int own = listener.connect_to();
  ASSERT_GE(own, 0);
  const int accepted_own = listener.accept_one();
  EXPECT_TRUE(peer_is_this_process(accepted_own));

  // Another process connects and waits until told to go.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(own);
    const int theirs = listener.connect_to();
    char byte;
    [[maybe_unused]] auto got = ::read(go[0], &byte, 1);
    ::_exit(theirs >= 0 ? 0 : 1);
  }
  const int accepted_other = listener.accept_one();
  EXPECT_FALSE(peer_is_this_process(accepted_other));
  [[maybe_unused]] auto written = ::write(go[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {own, accepted_own, accepted_other, go[0], go[1]}) ::close(fd);
}

}  // namespace
}  // namespace vantora
