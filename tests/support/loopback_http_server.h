#pragma once

// A real HTTP server on 127.0.0.1 with a port chosen by the system, standing in
// for outside web services in tests. Routes are installed by the caller before
// Start; the destructor stops the server and joins its thread.

#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace zm_test {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() : server_(std::make_unique<httplib::Server>()) {}
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // https with the given PEM certificate and key files.
  LoopbackHttpServer(const std::string& certificateFile, const std::string& keyFile)
      : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())), secure_(true) {
    if (!server_->is_valid()) throw std::runtime_error("loopback server: certificate not usable");
  }
#endif

  httplib::Server& server() { return *server_; }

  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("loopback server: bind failed");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("loopback server: not running");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  ~LoopbackHttpServer() { Stop(); }

  int port() const { return port_; }
  std::string origin() const { return (secure_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_); }

 private:
  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace zm_test
