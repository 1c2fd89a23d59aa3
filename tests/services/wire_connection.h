#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "tests/support/connect_from.h"

namespace zm_services_test {

// One connection to the service, plain or over TLS, that sends bytes as they
// stand and reads answers one at a time.
class WireConnection {
 public:
  // `authority`: the PEM file to trust for a TLS connection; empty for plain.
  // `from`: the loopback address the client's machine sends from.
  explicit WireConnection(const std::string& origin, const std::string& authority = "", const char* from = "127.0.0.1") {
    fd_ = zm_test::ConnectFrom(from, std::stoi(origin.substr(origin.rfind(':') + 1)));
    if (fd_ < 0 || authority.empty()) return;
    context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(context_, authority.c_str(), nullptr);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    tls_ = SSL_new(context_);
    SSL_set_fd(tls_, fd_);
    SSL_set1_host(tls_, "127.0.0.1");
    if (SSL_connect(tls_) != 1) Close();
  }
  ~WireConnection() { Close(); }
  WireConnection(const WireConnection&) = delete;
  WireConnection& operator=(const WireConnection&) = delete;

  bool open() const { return fd_ >= 0; }
  // Ends the connection as a TLS library does when its client closes it:
  // the TLS session's end first, then the socket's.
  void Shutdown() {
    if (tls_ != nullptr) SSL_shutdown(tls_);
    Close();
  }
  // Says the client has sent all it will and goes on reading (plain only).
  void FinishSending() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
  }
  // Ends the connection with a reset, as a client that goes without a word.
  void Reset() {
    const linger abort{1, 0};
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Close();
  }
  void Close() {
    if (tls_ != nullptr) SSL_free(tls_);
    if (context_ != nullptr) SSL_CTX_free(context_);
    tls_ = nullptr;
    context_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
      const ssize_t n = tls_ != nullptr ? SSL_write(tls_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                        : ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
  }

  // The status of the next answer, its body in `body`; 0 when the connection
  // ended first.
  int Read(std::string* body = nullptr) {
    std::size_t end = std::string::npos;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return 0;
    }
    const std::string head = pending_.substr(0, end + 4);
    pending_.erase(0, end + 4);
    std::size_t length = 0;
    std::smatch found;
    if (std::regex_search(head, found, std::regex("Content-Length: ([0-9]+)", std::regex::icase))) {
      length = std::stoul(found[1].str());
    }
    while (pending_.size() < length) {
      if (!Fill()) return 0;
    }
    if (body != nullptr) *body = pending_.substr(0, length);
    pending_.erase(0, length);
    return head.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(head.substr(9, 3)) : -1;
  }

  // Everything the service sends until it ends the connection; empty when
  // it answered nothing more.
  std::string RestUntilClosed() {
    while (Fill()) {
    }
    return std::move(pending_);
  }

 private:
  // More bytes, waiting at most a generous while for a loaded machine.
  bool Fill() {
    if (fd_ < 0) return false;
    if (tls_ == nullptr || SSL_pending(tls_) == 0) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 60000) <= 0) return false;
    }
    char buffer[16384];
    const ssize_t n = tls_ != nullptr ? SSL_read(tls_, buffer, sizeof buffer) : ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* tls_ = nullptr;
  std::string pending_;
};

}  // namespace zm_services_test
