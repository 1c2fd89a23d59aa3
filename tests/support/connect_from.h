#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

namespace zm_test {

// A TCP connection to 127.0.0.1:`port` from the loopback address `from`
// ("127.0.0.2" and so on), so one machine plays clients of many addresses;
// -1 when it could not be made within `limitMs`. Non-blocking when asked.
inline int ConnectFrom(const char* from, int port, bool nonBlocking = false, int limitMs = 5000) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  int error = 0;
  socklen_t length = sizeof error;
  pollfd wait{fd, POLLOUT, 0};
  const bool connected =
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 ||
       (errno == EINPROGRESS && ::poll(&wait, 1, limitMs) == 1 &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0));
  if (!connected) {
    ::close(fd);
    return -1;
  }
  if (!nonBlocking) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

// Binds the socket `sock` to the loopback address `from` before it
// connects, for an HTTP client's socket options; false when it could not.
inline bool BindFrom(int sock, const char* from) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  return inet_pton(AF_INET, from, &local.sin_addr) == 1 &&
         ::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

// Enough descriptors for this process's ends of many connections.
inline void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace zm_test
