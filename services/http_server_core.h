#pragma once

// What a connection of the HTTP server needs of its server: the routes, the
// workers, admission, and the list of live connections it leaves when it is
// destroyed. A connection (services/http_session.h) and its held answer
// (services/held_answer.h) speak to the server through this alone.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/admission.h"
#include "services/http_server.h"

namespace services::sessions {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

struct Route {
  std::string method;
  std::regex pattern;
  Handler handler;
  RouteOptions options;
};

// A connection as the server sees it: started, stopped and asked to make room.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  virtual ~Connection() = default;
  // On the connection's own strand.
  virtual void Start() = 0;
  virtual void Shutdown() = 0;
  // Closes the connection to make room for another, unless it has taken a
  // request in hand since it was chosen.
  virtual void MakeRoom() = 0;
  virtual void OnStrand(std::function<void()> job) = 0;
};

// The server's side of every connection; its Impl adds accepting.
struct HttpCore {
  HttpCore(HttpSettings s, std::function<void()> shrunk)
      : settings(std::move(s)),
        admission(LimitsOf(settings), SteadyClock::now, std::move(shrunk)),
        io(static_cast<int>(std::max<std::size_t>(settings.eventThreads, 1))),
        workers(std::max<std::size_t>(settings.workers, 1)) {}

  static Admission::Limits LimitsOf(const HttpSettings& settings) {
    Admission::Limits limits;
    limits.connections = settings.connectionLimit;
    limits.perAddress = settings.connectionsPerAddress;
    limits.memory = settings.requestMemory;
    limits.waiting = HttpServer::kWaitingForRoom;
    return limits;
  }

  const Route* Find(Request& req) const {
    const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
    for (const Route& route : routes) {
      if (route.method == method && std::regex_match(req.path, req.matches, route.pattern)) return &route;
    }
    return nullptr;
  }

  // A handler's exception, as the exception handler answers it.
  void Failed(const Request& req, Response& res, std::exception_ptr failure) const {
    res = Response();
    if (exceptionHandler) {
      try {
        exceptionHandler(req, res, failure);
        return;
      } catch (...) {
      }
    }
    res.status = 500;
  }

  void FillError(const Request& req, Response& res) const {
    if (res.status < 400 || !res.body.empty() || res.content_provider_ || !errorHandler) return;
    try {
      errorHandler(req, res);
    } catch (...) {
    }
  }

  // Runs `job` on a worker; the event loop keeps running until it is done.
  void Work(std::function<void()> job) {
    net::post(workers, [guard = net::make_work_guard(io), job = std::move(job)] { job(); });
  }

  void Forget(Connection* connection) {
    std::lock_guard<std::mutex> lock(liveMutex);
    live.erase(connection);
  }

  HttpSettings settings;
  // Outlives the connections, whose tickets it holds.
  Admission admission;
  net::io_context io;
  net::thread_pool workers;
  std::vector<Route> routes;
  Handler errorHandler;
  ExceptionHandler exceptionHandler;
  std::mutex liveMutex;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> live;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

}  // namespace services::sessions
