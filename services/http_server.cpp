#include "services/http_server.h"

#include <openssl/ssl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "services/http_session.h"

namespace services {

using namespace sessions;

namespace {

// New connections past the cap wait for room so long, and look for a
// request gone silent so often meanwhile.
constexpr auto kRoomWait = std::chrono::seconds(5);
constexpr auto kRoomLook = std::chrono::milliseconds(50);
constexpr auto kTrimDelay = std::chrono::milliseconds(500);

// A new connection waiting in admission's queue: unread, its socket watched
// for its client's going, on the strand it was accepted on.
struct Waiting {
  Waiting(tcp::socket s, std::string from)
      : socket(std::move(s)), address(std::move(from)), timer(socket.get_executor()) {}
  tcp::socket socket;
  const std::string address;
  net::steady_timer timer;
  std::uint64_t number = 0;
  SteadyClock::time_point until;
  bool over = false;  // let in, or dropped
};

// Whether the client of `socket` has stopped sending (closed, or reset the
// stream), and whether it is gone: stopped without a byte to read.
struct Stopped {
  bool ended = false;
  bool gone = false;
};
Stopped StoppedOf(tcp::socket& socket) {
  Stopped stopped;
  pollfd look{socket.native_handle(), POLLIN | POLLRDHUP, 0};
  stopped.ended = ::poll(&look, 1, 0) == 1 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  if (stopped.ended) {
    char byte = 0;
    const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    stopped.gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
  return stopped;
}

}  // namespace

struct HttpServer::Impl : HttpCore {
  explicit Impl(HttpSettings s)
      : HttpCore(std::move(s), [this] { TrimSoon(); }),
        acceptor(io),
        acceptPause(io),
        trimTimer(io) {
    if (settings.tlsCert.empty()) return;
    tls = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    try {
      tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                       net::ssl::context::no_sslv3 | net::ssl::context::single_dh_use);
      SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
      // A session's record buffers are let go between reads and writes, so
      // that a connection waiting for its client holds none.
      SSL_CTX_set_mode(tls->native_handle(), SSL_MODE_RELEASE_BUFFERS);
      tls->use_certificate_chain_file(settings.tlsCert);
      tls->use_private_key_file(settings.tlsKey, net::ssl::context::pem);
      tlsValid = SSL_CTX_check_private_key(tls->native_handle()) == 1;
    } catch (const boost::system::system_error&) {
      tlsValid = false;
    }
  }

  void Accept();
  void Open(tcp::socket socket);
  void Wait(const std::shared_ptr<Waiting>& waiting);
  void Look(const std::shared_ptr<Waiting>& waiting);
  void WatchWaiting(const std::shared_ptr<Waiting>& waiting);
  void Drop(const std::shared_ptr<Waiting>& waiting);
  void Begin(tcp::socket socket, const std::string& address, std::unique_ptr<Admission::Ticket> ticket);

  bool Stopping() {
    std::lock_guard<std::mutex> lock(liveMutex);
    return stopping;
  }

  // Memory the allocator keeps in its arenas once many connections are
  // gone is handed back to the system, on a worker, a moment later, once
  // the connections closed meanwhile are freed too.
  void TrimSoon() {
    std::lock_guard<std::mutex> lock(liveMutex);
    if (trimming || stopping) return;
    trimming = true;
    trimTimer.expires_after(kTrimDelay);
    trimTimer.async_wait([this](beast::error_code error) {
      {
        std::lock_guard<std::mutex> lock(liveMutex);
        trimming = false;
      }
      if (!error) Work([] { malloc_trim(0); });
    });
  }

  std::unique_ptr<net::ssl::context> tls;
  bool tlsValid = true;
  tcp::acceptor acceptor;
  net::steady_timer acceptPause;
  net::steady_timer trimTimer;
  bool stopping = false;  // under liveMutex
  bool trimming = false;
};

void HttpServer::Impl::Accept() {
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
    if (Stopping()) return;
    if (error) {
      // Out of descriptors, most often: one is freed if a connection may
      // make room, else it is tried again shortly rather than in a loop.
      const bool room = (error == net::error::no_descriptors ||
                         error == boost::system::errc::too_many_files_open_in_system) &&
                        admission.MakeRoom();
      acceptPause.expires_after(room ? std::chrono::milliseconds(1) : std::chrono::milliseconds(100));
      acceptPause.async_wait([this](beast::error_code paused) {
        if (!paused) Accept();
      });
      return;
    }
    // The next is taken while this one is looked at.
    Accept();
    Open(std::move(socket));
  });
}

void HttpServer::Impl::Open(tcp::socket socket) {
  beast::error_code error;
  const tcp::endpoint remote = socket.remote_endpoint(error);
  if (error) return;
  net::ip::address from = remote.address();
  if (from.is_v6() && from.to_v6().is_v4_mapped()) from = from.to_v6().to_v4();
  std::string address = from.to_string();
  // A client that has stopped sending before it is let in (it closed, or
  // reset the stream) makes no room: let in, it would hold a place until its
  // first read found the end, and a player's connection would have been
  // closed for it. One that sent nothing is dropped; one that sent bytes
  // first may have sent a whole request and be waiting for its answer, so
  // it takes a place only when one is free.
  const Stopped stopped = admission.capped() ? StoppedOf(socket) : Stopped{};
  if (stopped.gone || Stopping()) return;
  auto waiting = std::make_shared<Waiting>(std::move(socket), std::move(address));
  Admission::Entry entry = admission.Enter(
      waiting->address, stopped.ended ? Admission::Arrival::Ended : Admission::Arrival::Open,
      [this, waiting](std::unique_ptr<Admission::Ticket> ticket) {
        net::post(waiting->socket.get_executor(), [this, waiting, ticket = std::move(ticket)]() mutable {
          if (waiting->over) return;
          waiting->over = true;
          waiting->timer.cancel();
          beast::error_code ignored;
          waiting->socket.cancel(ignored);
          // Turned away for a newcomer of a network waiting less, or gone
          // while it waited: its place goes to the next at once.
          if (!ticket || StoppedOf(waiting->socket).gone) {
            waiting->socket.close(ignored);
            return;
          }
          Begin(std::move(waiting->socket), waiting->address, std::move(ticket));
        });
      },
      // Looked at from any thread, but only while it waits, when nothing
      // else uses the socket.
      [native = waiting->socket.native_handle()] {
        pollfd look{native, POLLIN | POLLRDHUP, 0};
        return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
      });
  if (entry.ticket) return Begin(std::move(waiting->socket), waiting->address, std::move(entry.ticket));
  if (entry.waiting == 0) return;  // refused: closed at once
  waiting->number = entry.waiting;
  net::post(waiting->socket.get_executor(), [this, waiting] { Wait(waiting); });
}

// On the waiter's strand: its wait has an end, and its client's going
// frees its place in the queue at once.
void HttpServer::Impl::Wait(const std::shared_ptr<Waiting>& waiting) {
  if (waiting->over) return;
  waiting->until = SteadyClock::now() + kRoomWait;
  Look(waiting);
  WatchWaiting(waiting);
}

void HttpServer::Impl::Look(const std::shared_ptr<Waiting>& waiting) {
  waiting->timer.expires_at(std::min(waiting->until, SteadyClock::now() + kRoomLook));
  waiting->timer.async_wait([this, waiting](beast::error_code error) {
    if (error || waiting->over) return;
    const Stopped stopped = StoppedOf(waiting->socket);
    if (!stopped.gone && SteadyClock::now() < waiting->until) {
      if (stopped.ended) admission.Ended(waiting->number);
      admission.Retry();
      return Look(waiting);
    }
    Drop(waiting);
  });
}

void HttpServer::Impl::Drop(const std::shared_ptr<Waiting>& waiting) {
  if (!admission.Abandon(waiting->number)) return;
  waiting->over = true;
  waiting->timer.cancel();
  beast::error_code ignored;
  waiting->socket.close(ignored);
}

void HttpServer::Impl::WatchWaiting(const std::shared_ptr<Waiting>& waiting) {
  waiting->socket.async_wait(tcp::socket::wait_read, [this, waiting](beast::error_code error) {
    if (error || waiting->over) return;
    // Bytes of a request: it waits on, unread, for its place, and is looked
    // at again as it waits.
    const Stopped stopped = StoppedOf(waiting->socket);
    if (stopped.gone) return Drop(waiting);
    if (stopped.ended) admission.Ended(waiting->number);
  });
}

void HttpServer::Impl::Begin(tcp::socket socket, const std::string& address, std::unique_ptr<Admission::Ticket> ticket) {
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  std::shared_ptr<Connection> connection;
  if (tls) {
    connection = std::make_shared<Session<TlsStream>>(*this, TlsStream(std::move(socket), *tls), address,
                                                      std::move(ticket));
  } else {
    connection = std::make_shared<Session<PlainStream>>(*this, PlainStream(std::move(socket)), address,
                                                        std::move(ticket));
  }
  bool stop = false;
  {
    std::lock_guard<std::mutex> lock(liveMutex);
    stop = stopping;
    if (!stop) live.emplace(connection.get(), connection);
  }
  if (stop) return;
  connection->OnStrand([connection] { connection->Start(); });
}

HttpServer::HttpServer(HttpSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

HttpServer::~HttpServer() {
  impl_->workers.join();
}

bool HttpServer::valid() const { return impl_->tlsValid; }

Admission::Counts HttpServer::admission() const { return impl_->admission.counts(); }

void HttpServer::Add(const char* method, const std::string& pattern, Handler handler, RouteOptions options) {
  impl_->routes.push_back(Route{method, std::regex(pattern), std::move(handler), std::move(options)});
}

void HttpServer::Get(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("GET", pattern, std::move(handler), std::move(options));
}
void HttpServer::Post(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("POST", pattern, std::move(handler), std::move(options));
}
void HttpServer::Put(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("PUT", pattern, std::move(handler), std::move(options));
}
void HttpServer::Delete(const std::string& pattern, Handler handler, RouteOptions options) {
  Add("DELETE", pattern, std::move(handler), std::move(options));
}
void HttpServer::SetErrorHandler(Handler handler) { impl_->errorHandler = std::move(handler); }
void HttpServer::SetExceptionHandler(ExceptionHandler handler) { impl_->exceptionHandler = std::move(handler); }

int HttpServer::Listen(const std::string& host, int port) {
  beast::error_code error;
  tcp::endpoint endpoint;
  const net::ip::address address = net::ip::make_address(host, error);
  if (!error) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(host, std::to_string(port), error);
    if (error || found.empty()) return -1;
    endpoint = found.begin()->endpoint();
  }
  tcp::acceptor& acceptor = impl_->acceptor;
  // Exclusive: a second service on the same port is refused, never shares it.
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return -1;
  }
  return acceptor.local_endpoint(error).port();
}

bool HttpServer::Run() {
  if (!impl_->acceptor.is_open()) return false;
  impl_->Accept();
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->settings.eventThreads; ++i) threads.emplace_back([this] { impl_->io.run(); });
  impl_->io.run();
  for (std::thread& thread : threads) thread.join();
  impl_->workers.join();
  return true;
}

void HttpServer::Stop() {
  Impl* impl = impl_.get();
  net::post(impl->io, [impl] {
    std::vector<std::shared_ptr<Connection>> connections;
    {
      std::lock_guard<std::mutex> lock(impl->liveMutex);
      impl->stopping = true;
      impl->trimTimer.cancel();
      for (const auto& [pointer, weak] : impl->live) {
        if (std::shared_ptr<Connection> connection = weak.lock()) connections.push_back(std::move(connection));
      }
    }
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    impl->acceptPause.cancel();
    for (const std::shared_ptr<Connection>& connection : connections) {
      connection->OnStrand([connection] { connection->Shutdown(); });
    }
  });
}

}  // namespace services
