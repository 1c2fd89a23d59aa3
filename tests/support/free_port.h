#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

namespace zm_test {

namespace free_port_detail {

// Whether a loopback socket of that kind could bind `port` now; the port it
// got (the kernel's pick when `port` is 0), or 0.
inline uint16_t Bind(int type, uint16_t port) {
  const int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof(address);
  uint16_t bound = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    bound = ntohs(address.sin_port);
  }
  ::close(fd);
  return bound;
}

// The lowest port the kernel gives to sockets that bind none, such as the
// client end of every connection the tests open.
inline int FirstEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int first = 32768;
  range >> first;
  return first;
}

}  // namespace free_port_detail

// A loopback port of that kind (SOCK_STREAM or SOCK_DGRAM) that was free a
// moment ago, for programs that must be told one; 0 when none could be had.
// It lies below the kernel's range for unbound sockets: a port from that
// range can be given to a connection of a test running beside this one
// before the program binds it, or while the program is restarted on it.
inline uint16_t FreeLoopbackPort(int type = SOCK_STREAM) {
  constexpr int kFirst = 10000;
  const int last = free_port_detail::FirstEphemeralPort() - 1;
  if (last - kFirst >= 1000) {
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(kFirst, last);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto port = static_cast<uint16_t>(pick(random));
      if (free_port_detail::Bind(type, port) == port) return port;
    }
  }
  return free_port_detail::Bind(type, 0);
}

}  // namespace zm_test
