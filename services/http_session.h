#pragma once

// One connection of the HTTP server, on its own strand: it waits for a
// request's head, reads its body, has it run on a worker, holds its answer
// when the handler answers later, and writes it, then waits for the next.
// Requests of one connection are answered in the order they came. It speaks
// to admission only through its ticket, saying what it is doing at each
// step; asked to go, it closes when its ticket says it still may.
//
// Its phases, one enum for every state a handler looks at:
//   Idle          between requests, or before the first: the socket and a timer only
//   Head          a head coming, under one deadline for all its bytes
//   Body          a body coming (a small one whole, or an upload a piece at a time)
//   Working       a worker has the request: its head check, handler or a body piece
//   Held          its answer waits as a timer for what it waits for
//   Attempting    a worker makes an attempt at the held answer
//   AttemptWoken  and a wake came meanwhile: the next attempt is made at once
//   AttemptGone   and the client went meanwhile: the answer is given up after it
//   Writing       its answer going out, taken at the floor or faster
//   WritingSlow   a piece of it not taken for a second: it may be closed to make room
//   Lingering     the rest of a refused body read and dropped
//   Closed        nothing more: every completion that comes later does nothing

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/admission.h"
#include "services/http_rules.h"
#include "services/http_server.h"

namespace services::sessions {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// Bytes of a file answer read and sent at a time, and of a streamed body
// read and handed over at a time.
constexpr std::size_t kFilePiece = 64 * 1024;
// The first read of a TLS connection's request, and each read of a refused
// body that is thrown away.
constexpr std::size_t kReadPiece = 16 * 1024;
// Each read of a head at first; a longer head is read in pieces as long as
// what it has so far.
constexpr std::size_t kHeadRead = 4 * 1024;
// A refused upload is read and dropped for a while, so its client gets to
// read the refusal instead of a reset connection.
constexpr auto kLingerTotal = std::chrono::seconds(30);
constexpr auto kLingerQuiet = std::chrono::seconds(5);
// A piece of an answer (at most kFilePiece) not taken within this while is
// one taken slower than the floor of 64 KB a second: from then until it is
// taken, the connection may be closed to make room. Answers smaller than the
// socket's send buffer are taken at once and never looked at.
constexpr auto kSlowPiece = std::chrono::seconds(1);
constexpr std::size_t kSlowFrom = 64 * 1024;

struct Route {
  std::string method;
  std::regex pattern;
  Handler handler;
  RouteOptions options;
};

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

// What a session needs of its server: the routes, the workers, admission,
// and the list of live connections it leaves when it is destroyed.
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

template <class Stream>
class Session final : public Connection {
 public:
  Session(HttpCore& server, Stream&& stream, std::string address, std::unique_ptr<Admission::Ticket> ticket)
      : server_(server),
        ticket_(std::move(ticket)),
        stream_(std::move(stream)),
        timer_(stream_.get_executor()),
        probeTimer_(stream_.get_executor()),
        deadlineTimer_(stream_.get_executor()),
        address_(std::move(address)) {}
  ~Session() override { server_.Forget(this); }

  void OnStrand(std::function<void()> job) override { net::post(stream_.get_executor(), std::move(job)); }

  void Start() override {
    std::weak_ptr<Connection> weak = shared_from_this();
    ticket_->OnGo([weak] {
      if (const std::shared_ptr<Connection> connection = weak.lock()) {
        connection->OnStrand([connection] { connection->MakeRoom(); });
      }
    });
    // One let in after its client sent its request is no silent one.
    beast::error_code error;
    ticket_->Now(Lowest().socket().available(error) > 0 ? Admission::Doing::Coming : Admission::Doing::Fresh);
    if constexpr (kTls) {
      Deadline(server_.settings.headDeadline);
      stream_.async_handshake(net::ssl::stream_base::server, [self = Self()](beast::error_code error) {
        if (error) return self->Close();
        self->NoDeadline();
        self->WaitRequest();
      });
    } else {
      WaitRequest();
    }
  }

  // Asked to make room: admission knows what it is doing now.
  void MakeRoom() override {
    if (phase_ != Phase::Closed && ticket_->Looked()) Close();
  }

  void Shutdown() override {
    stopping_ = true;
    switch (phase_) {
      case Phase::Idle:
      case Phase::Head:
      case Phase::Lingering: return Close();
      case Phase::Held: timer_.cancel(); return;
      default: return;  // the answer under way goes out, then the connection closes
    }
  }

 private:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
  // What a TLS session holds beside the request while it reads one: the
  // library's record buffers and the stream's own, some 17 KB each.
  static constexpr std::size_t kSessionBytes = kTls ? 64 * 1024 : 0;
  enum class Phase {
    Idle,
    Head,
    Body,
    Working,
    Held,
    Attempting,
    AttemptWoken,
    AttemptGone,
    Writing,
    WritingSlow,
    Lingering,
    Closed,
  };

  std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
  const HttpSettings& Settings() const { return server_.settings; }

  // Between requests: no buffer and no thread, only the socket and a timer.
  void WaitRequest() {
    phase_ = Phase::Idle;
    if (stopping_) return Close();
    if (buffer_.size() > 0) return ReadHead();
    // A connection that has sent nothing yet costs what a trickled head does,
    // and is given no longer.
    const auto deadline = answered_ ? Settings().idleDeadline : Settings().headDeadline;
    if (answered_) ticket_->Now(Admission::Doing::Kept);
    if constexpr (kTls) {
      Deadline(deadline);
      // The read that watched a held answer's client goes on as this one.
      if (watching_) return;
      buffer_.shrink_to_fit();
      // Bytes of the next request may already sit decrypted in the stream.
      stream_.async_read_some(buffer_.prepare(kReadPiece), [self = Self()](beast::error_code error, std::size_t n) {
        if (error) return self->Close();
        self->buffer_.commit(n);
        self->ReadHead();
      });
    } else {
      buffer_.shrink_to_fit();
      Deadline(deadline);
      Lowest().socket().async_wait(tcp::socket::wait_read, [self = Self()](beast::error_code error) {
        if (self->phase_ != Phase::Idle) return;
        if (error) return self->Close();
        self->ReadHead();
      });
    }
  }

  // One deadline for the whole head, however its bytes trickle in. The
  // bytes are read here rather than by a composed read, so that what the
  // head holds is counted against the budget as it grows.
  void ReadHead() {
    phase_ = Phase::Head;
    head_.emplace();
    head_->header_limit(static_cast<std::uint32_t>(Settings().headLimit));
    // The body's length is weighed once the route is known.
    head_->body_limit(boost::none);
    Deadline(Settings().headDeadline);
    ParseHead();
  }

  void ParseHead() {
    beast::error_code error;
    if (buffer_.size() > 0) {
      const std::size_t used = head_->put(buffer_.data(), error);
      buffer_.consume(used);
      headBytes_ = used;
      if (error == http::error::need_more) error = {};
      if (error || head_->is_header_done()) {
        // A head read in many pieces may have grown the buffer well past
        // what is left in it.
        if (buffer_.capacity() > buffer_.size() + kReadPiece) buffer_.shrink_to_fit();
        return OnHead(error);
      }
    }
    // Past the limit by a byte at most, so that the parser finds the head
    // too long rather than the buffer growing on.
    const std::size_t room = Settings().headLimit + 1 > buffer_.size() ? Settings().headLimit + 1 - buffer_.size() : 1;
    const std::size_t want = std::min(room, std::max<std::size_t>(kHeadRead, buffer_.size()));
    // Grown by what is wanted, never doubled past the limit.
    if (buffer_.capacity() - buffer_.size() < want) buffer_.reserve(buffer_.size() + want);
    if (buffer_.size() > 0) ticket_->Now(Admission::Doing::Coming, kSessionBytes + buffer_.capacity());
    stream_.async_read_some(buffer_.prepare(want), [self = Self()](beast::error_code error, std::size_t n) {
      if (self->phase_ != Phase::Head) return;
      if (error) {
        // As a composed read finds it: an end before any byte is the
        // stream's, after some a broken head.
        if (error == net::error::eof) {
          error = http::error::end_of_stream;
          if (self->buffer_.size() > 0) self->head_->put_eof(error);
        }
        return self->OnHead(error);
      }
      self->buffer_.commit(n);
      self->ParseHead();
    });
  }

  void OnHead(beast::error_code error) {
    if (phase_ != Phase::Head) return;
    ticket_->Now(Admission::Doing::Busy, 0);
    req_ = std::make_unique<Request>();
    res_ = std::make_unique<Response>();
    bodyUnread_ = true;
    if (error == http::error::header_limit) return Refuse(431);
    if (error) {
      const bool quiet = error == http::error::end_of_stream || error == beast::error::timeout ||
                         error == net::error::operation_aborted || error == net::error::eof ||
                         error == net::error::connection_reset || buffer_.size() == 0;
      if (quiet) return Close();
      // The request line may have been read before the fields that broke
      // the head: its path tells whether the API's shape answers.
      const std::string target(head_->get().target());
      req_->path = httplib::detail::decode_url(target.substr(0, target.find('?')), false);
      return Refuse(400);
    }
    NoDeadline();
    const auto& message = head_->get();
    req_->method = std::string(message.method_string());
    req_->target = std::string(message.target());
    req_->version = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    for (const auto& field : message) {
      req_->headers.emplace(std::string(field.name_string()), std::string(field.value()));
    }
    req_->remote_addr = address_;
    const std::size_t query = req_->target.find('?');
    req_->path = httplib::detail::decode_url(req_->target.substr(0, query), false);
    if (query != std::string::npos) httplib::detail::parse_query_text(req_->target.substr(query + 1), req_->params);
    // Refused once its path is known, so that the API answers its own shape.
    const Framing framing = FramingOf(head_->get(), head_->chunked());
    if (framing == Framing::Unknown || framing == Framing::Unsupported) {
      // What follows the head is never taken as a request: it is dropped, and
      // the connection closes after the refusal.
      keepAlive_ = false;
      return Refuse(framing == Framing::Unknown ? 400 : 501);
    }
    keepAlive_ = message.keep_alive();
    bodyUnread_ = !head_->is_done();
    if (!HostIsSound(head_->get())) {
      keepAlive_ = false;
      return Refuse(400);
    }
    req_->ranges = ByteRanges(*req_);
    route_ = server_.Find(*req_);
    if (route_ == nullptr) return Refuse(404);
    limit_ = route_->options.bodyLimit != 0 ? route_->options.bodyLimit : Settings().bodyLimit;
    phase_ = Phase::Working;
    brokenBody_ = false;
    if (!route_->options.head) return AfterHead();
    if (route_->options.checkWithArrivedBody && !Streamed() && bodyUnread_ && BodyArrived()) {
      if (TakeBufferedBody() == Buffered::Taken) {
        server_.Work([self = Self()] { self->RunHandler(); });
        return;
      }
      // Refused as broken once the head check has passed, as any other.
      brokenBody_ = true;
    }
    server_.Work([self = Self()] { self->CheckHead(); });
  }

  // On a worker: the route's look at the head, before the body is read.
  void CheckHead() {
    bool pass = false;
    try {
      pass = route_->options.head(*req_, *res_);
    } catch (...) {
      server_.Failed(*req_, *res_, std::current_exception());
    }
    if (!pass) {
      server_.FillError(*req_, *res_);
      OnStrand([self = Self()] { self->Write(); });
      return;
    }
    // Nothing more to read: the handler runs in the same turn of this worker.
    // The stream is not in use while a worker has the request.
    const Buffered body = brokenBody_  ? Buffered::Broken
                          : !bodyUnread_ ? Buffered::Taken
                          : Streamed()   ? Buffered::No
                                         : TakeBufferedBody();
    if (body == Buffered::Taken) return RunHandler();
    if (body == Buffered::Broken) {
      res_->status = 400;
      server_.FillError(*req_, *res_);
      OnStrand([self = Self()] { self->Write(); });
      return;
    }
    OnStrand([self = Self()] { self->AfterHead(); });
  }

  enum class Buffered { No, Taken, Broken };

  bool Streamed() const { return static_cast<bool>(route_->options.bodyPiece); }

  // A small body most often came in with its head: it is taken from the
  // buffer at once rather than after another turn of the event loop.
  Buffered TakeBufferedBody() {
    if (!BodyBuffered()) return Buffered::No;
    http::request_parser<http::string_body> parser(std::move(*head_));
    parser.body_limit(limit_);
    beast::error_code error;
    std::size_t used = 0;
    while (!error && !parser.is_done()) {
      const std::size_t n = parser.put(net::buffer(buffer_.data() + used, buffer_.size() - used), error);
      if (n == 0) break;
      used += n;
    }
    head_.reset();
    if (error || !parser.is_done()) return Buffered::Broken;
    buffer_.consume(used);
    bodyUnread_ = false;
    req_->body = std::move(parser.get().body());
    return Buffered::Taken;
  }

  bool BodyBuffered() const {
    const auto length = head_->content_length();
    return length && *length <= limit_ && buffer_.size() >= *length && !req_->has_header("Expect");
  }

  // The whole body is in the buffer, or has come and waits in the socket,
  // so that taking it waits for nothing.
  bool BodyArrived() {
    if (BodyBuffered()) return true;
    if constexpr (kTls) {
      return false;
    } else {
      const auto length = head_->content_length();
      if (!length || *length > limit_ || req_->has_header("Expect")) return false;
      beast::error_code error;
      tcp::socket& socket = Lowest().socket();
      const std::size_t waiting = socket.available(error);
      if (error || buffer_.size() + waiting < *length) return false;
      const std::size_t n = socket.read_some(buffer_.prepare(*length - buffer_.size()), error);
      if (!error) buffer_.commit(n);
      return BodyBuffered();
    }
  }

  void AfterHead() {
    const Buffered body = !bodyUnread_ ? Buffered::Taken : Streamed() ? Buffered::No : TakeBufferedBody();
    if (body == Buffered::Broken) return Refuse(400);
    if (body == Buffered::Taken) {
      phase_ = Phase::Working;
      server_.Work([self = Self()] { self->RunHandler(); });
      return;
    }
    const auto length = head_->content_length();
    if (length && *length > limit_) return Refuse(413);
    if (SameText(req_->get_header_value("Expect"), "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      Deadline(Settings().writeDeadline);
      net::async_write(stream_, net::buffer(kContinue), [self = Self()](beast::error_code error, std::size_t) {
        if (self->phase_ == Phase::Closed) return;
        if (error) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (Streamed()) return StreamBody();
    phase_ = Phase::Body;
    // A small body still coming is no whole request yet, as a head still
    // coming is not; an upload streamed after its head check is one. It
    // holds its fields twice (the parser's and the request's), the read
    // buffer and at most its limit of body.
    const auto length = head_->content_length();
    const std::size_t bytes = buffer_.capacity() + 2 * headBytes_ + (length ? std::min<std::size_t>(*length, limit_) : limit_);
    bodyCharge_ = kSessionBytes + bytes;
    ticket_->Now(Admission::Doing::Coming, bodyCharge_);
    body_.emplace(std::move(*head_));
    head_.reset();
    body_->body_limit(limit_);
    Deadline(Settings().bodyDeadline);
    ReadSomeBody();
  }

  // A read at a time, so that admission hears each one: a body whose bytes
  // keep coming is a request no newcomer closes.
  void ReadSomeBody() {
    http::async_read_some(stream_, buffer_, *body_, [self = Self()](beast::error_code error, std::size_t) {
      if (self->phase_ != Phase::Body) return;
      if (!error && !self->body_->is_done()) {
        self->ticket_->Now(Admission::Doing::Coming, self->bodyCharge_);
        return self->ReadSomeBody();
      }
      self->OnBody(error);
    });
  }

  void OnBody(beast::error_code error) {
    if (phase_ != Phase::Body) return;
    ticket_->Now(Admission::Doing::Busy, 0);
    if (error == http::error::body_limit) return Refuse(413);
    if (error == beast::error::timeout || error == net::error::operation_aborted || error == http::error::end_of_stream ||
        error == net::error::eof) {
      return Close();
    }
    if (error) return Refuse(400);
    NoDeadline();
    bodyUnread_ = false;
    req_->body = std::move(body_->get().body());
    body_.reset();
    phase_ = Phase::Working;
    server_.Work([self = Self()] { self->RunHandler(); });
  }

  // A streamed body goes to the route a piece at a time, each written on a
  // worker before the next is read, so a connection holds one piece at most.
  // The body's one deadline runs on meanwhile.
  void StreamBody() {
    phase_ = Phase::Body;
    streamed_.emplace(std::move(*head_));
    head_.reset();
    streamed_->body_limit(limit_);
    piece_.resize(kFilePiece);
    Deadline(Settings().bodyDeadline);
    ReadPiece();
  }

  void ReadPiece() {
    phase_ = Phase::Body;
    auto& body = streamed_->get().body();
    body.data = piece_.data();
    body.size = piece_.size();
    http::async_read(stream_, buffer_, *streamed_, [self = Self()](beast::error_code error, std::size_t) {
      self->OnPiece(error);
    });
  }

  void OnPiece(beast::error_code error) {
    if (phase_ != Phase::Body) return;
    if (error == http::error::need_buffer) error = {};  // the piece is full
    if (error == http::error::body_limit) return Refuse(413);
    if (error == beast::error::timeout || error == net::error::operation_aborted || error == http::error::end_of_stream ||
        error == net::error::eof) {
      return Close();
    }
    if (error) return Refuse(400);
    const std::size_t size = piece_.size() - streamed_->get().body().size;
    const bool done = streamed_->is_done();
    if (size == 0 && !done) return ReadPiece();
    phase_ = Phase::Working;
    server_.Work([self = Self(), size, done] {
      bool taken = false;
      try {
        taken = self->route_->options.bodyPiece(*self->req_, *self->res_, std::string_view(self->piece_.data(), size));
      } catch (...) {
        self->server_.Failed(*self->req_, *self->res_, std::current_exception());
      }
      if (!taken) self->server_.FillError(*self->req_, *self->res_);
      self->OnStrand([self, taken, done] {
        if (self->phase_ == Phase::Closed) return;
        if (!taken) {
          self->bodyUnread_ = !done;  // the rest of the body is dropped
          return self->Write();
        }
        if (!done) return self->ReadPiece();
        self->NoDeadline();
        self->bodyUnread_ = false;
        self->streamed_.reset();
        self->piece_.clear();
        self->piece_.shrink_to_fit();
        self->server_.Work([self] { self->RunHandler(); });
      });
    });
  }

  // On a worker.
  void RunHandler() {
    try {
      route_->handler(*req_, *res_);
    } catch (...) {
      server_.Failed(*req_, *res_, std::current_exception());
    }
    if (res_->held) {
      OnStrand([self = Self()] { self->Hold(); });
      return;
    }
    server_.FillError(*req_, *res_);
    OnStrand([self = Self()] { self->Write(); });
  }

  // An answer refused from what was read so far; the connection closes after
  // it when the body was not read.
  void Refuse(int status) {
    res_->status = status;
    server_.FillError(*req_, *res_);
    Write();
  }

  // A held answer waits as a timer; each attempt runs on a worker.
  void Hold() {
    phase_ = Phase::Held;
    held_ = res_->held;
    std::weak_ptr<Connection> weak = shared_from_this();
    held_->Attach([weak] {
      if (const std::shared_ptr<Connection> connection = weak.lock()) {
        connection->OnStrand([connection] { static_cast<Session*>(connection.get())->WakeHeld(); });
      }
    });
    WatchGone(++holding_);
    ArmHold();
  }

  // A client that closes its connection while its answer waits gives the
  // answer up: what it waits for is undone and the connection closed. Only
  // an end of the stream tells it; bytes of a next request leave it waiting.
  void WatchGone(std::uint64_t holding) {
    if constexpr (kTls) {
      // A TLS client most often ends its session before its socket, and the
      // end of the session is bytes on the socket: it is read through the
      // session, into the buffer where a next request's bytes are kept.
      if (watching_ || buffer_.size() > 0) return;
      watching_ = true;
      stream_.async_read_some(buffer_.prepare(kReadPiece), [self = Self(), holding](beast::error_code error,
                                                                                     std::size_t n) {
        self->watching_ = false;
        if (self->phase_ == Phase::Closed) return;
        if (!error) {
          self->buffer_.commit(n);
          if (self->phase_ == Phase::Idle) self->ReadHead();  // the answer is out: this was the next request's wait
          return;
        }
        if (self->phase_ == Phase::Idle) return self->Close();
        if (self->holding_ == holding && self->held_) {
          if (self->phase_ != Phase::Held) {
            self->phase_ = Phase::AttemptGone;
            return;
          }
          return self->GiveUpHeld();
        }
        self->closing_ = true;  // the answer under way is the last
      });
      return;
    }
    Lowest().socket().async_wait(tcp::socket::wait_read, [self = Self(), holding](beast::error_code error) {
      if (self->holding_ != holding || self->phase_ == Phase::Closed || !self->held_) return;
      char byte = 0;
      const ssize_t n = error ? -1 : ::recv(self->Lowest().socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n > 0) return;
      if (n < 0 && !error && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return self->WatchGone(holding);
      if (n == 0 && self->req_->version == "HTTP/1.1") return self->ProbeHalfClosed(holding);
      self->Gone();
    });
  }

  // The end of a client's stream is also how it says it has sent all it
  // will (a half-close), and such a client still reads its answer; only a
  // write tells it from a client that closed its socket, which answers with
  // a reset. An HTTP/1.1 client reads past an interim answer of its
  // request, so it is sent "102 Processing" (none may go to an HTTP/1.0
  // client, whose end of stream stays its going), then looked at for the
  // reset at once and each second while its answer waits.
  void ProbeHalfClosed(std::uint64_t holding) {
    const int socket = Lowest().socket().native_handle();
    if (!probed_) {
      probed_ = true;
      constexpr std::string_view kInterim = "HTTP/1.1 102 Processing\r\n\r\n";
      if (::send(socket, kInterim.data(), kInterim.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
          static_cast<ssize_t>(kInterim.size())) {
        return Gone();
      }
    }
    // A reset does not show to reads once the stream's end was read, but it
    // closes the socket's TCP state.
    tcp_info state{};
    socklen_t size = sizeof state;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &state, &size) != 0 || state.tcpi_state == TCP_CLOSE) return Gone();
    probeTimer_.expires_after(std::chrono::seconds(1));
    probeTimer_.async_wait([self = Self(), holding](beast::error_code error) {
      if (error || self->holding_ != holding || self->phase_ == Phase::Closed || !self->held_) return;
      self->ProbeHalfClosed(holding);
    });
  }

  // The held answer's client went away.
  void Gone() {
    if (phase_ != Phase::Held) {
      // An attempt is under way: looked at again once it is back.
      phase_ = Phase::AttemptGone;
      return;
    }
    GiveUpHeld();
  }

  // On the strand, with no attempt under way.
  void GiveUpHeld() {
    std::shared_ptr<Held> held = std::move(held_);
    held->Detach();
    res_->held.reset();
    Close();
    server_.Work([held] {
      try {
        held->Gone();
      } catch (...) {
      }
    });
  }

  void WakeHeld() {
    if (phase_ == Phase::Held) {
      timer_.cancel();
    } else if (phase_ == Phase::Attempting) {
      phase_ = Phase::AttemptWoken;
    }
  }

  void ArmHold() {
    if (phase_ == Phase::Closed) return;
    if (phase_ == Phase::AttemptGone) return GiveUpHeld();
    if (stopping_ || phase_ == Phase::AttemptWoken) return TryHeld();
    phase_ = Phase::Held;
    timer_.expires_at(std::min(SteadyClock::now() + held_->step(), held_->until()));
    timer_.async_wait([self = Self()](beast::error_code) {
      if (self->phase_ == Phase::Held) self->TryHeld();
    });
  }

  void TryHeld() {
    const bool last = stopping_ || SteadyClock::now() >= held_->until();
    phase_ = Phase::Attempting;
    server_.Work([self = Self(), last] {
      bool answered = true;
      try {
        answered = self->held_->Attempt(*self->res_, last);
      } catch (...) {
        self->server_.Failed(*self->req_, *self->res_, std::current_exception());
      }
      if (!answered && !last) {
        self->OnStrand([self] { self->ArmHold(); });
        return;
      }
      self->res_->held.reset();
      self->server_.FillError(*self->req_, *self->res_);
      // The held answer is let go on the strand, where a wake looks at it.
      self->OnStrand([self] {
        if (self->phase_ == Phase::Closed) return;
        ++self->holding_;
        self->held_->Detach();
        self->held_.reset();
        self->Write();
      });
    });
  }

  void Write() {
    phase_ = Phase::Writing;
    Response& res = *res_;
    if (res.status == -1) res.status = 200;
    closing_ = stopping_ || bodyUnread_ || !keepAlive_;
    const bool head = req_->method == "HEAD";
    // A file answers whole, or its one range.
    fileOffset_ = 0;
    fileLength_ = 0;
    const bool file = static_cast<bool>(res.content_provider_);
    if (file) {
      fileLength_ = res.content_length_;
      const auto range = res.status == 200 ? FileRange(req_->ranges, res.content_length_) : std::nullopt;
      if (range) {
        const auto [begin, end] = *range;
        res.status = 206;
        fileOffset_ = begin;
        fileLength_ = end - begin + 1;
        res.set_header("Content-Range", "bytes " + std::to_string(begin) + "-" + std::to_string(end) + "/" +
                                            std::to_string(res.content_length_));
      }
    }
    std::string& out = out_;
    out.clear();
    out += "HTTP/1.1 " + std::to_string(res.status) + " ";
    out += std::string(http::obsolete_reason(static_cast<http::status>(res.status)));
    out += "\r\n";
    for (const auto& [name, value] : res.headers) {
      if (SameText(name, "Content-Length") || SameText(name, "Connection")) continue;
      out += name + ": " + value + "\r\n";
    }
    if (file) out += "Accept-Ranges: bytes\r\n";
    if (res.status >= 200 && res.status != 204 && res.status != 304) {
      out += "Content-Length: " + std::to_string(file ? fileLength_ : res.body.size()) + "\r\n";
    }
    out += closing_ ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    const bool withBody = !head && res.status != 204 && res.status != 304 && !file;
    if (!withBody) res.body.clear();
    if (head) fileLength_ = 0;
    fileSent_ = 0;
    const std::array<net::const_buffer, 2> pieces{net::buffer(out), net::buffer(res.body)};
    if (file && fileLength_ > 0) ticket_->HoldFile();
    Deadline(Settings().writeDeadline);
    WatchPace(out.size() + res.body.size());
    net::async_write(stream_, pieces, [self = Self(), file](beast::error_code error, std::size_t) {
      if (self->phase_ == Phase::Closed) return;
      if (error) return self->Close();
      self->Taken();
      file ? self->NextPiece() : self->Answered();
    });
  }

  // The next piece of a file answer, read on a worker.
  void NextPiece() {
    if (fileSent_ >= fileLength_) return Answered();
    const std::size_t length = std::min(kFilePiece, fileLength_ - fileSent_);
    server_.Work([self = Self(), length] {
      self->piece_.clear();
      httplib::DataSink sink;
      sink.write = [&](const char* data, std::size_t n) {
        self->piece_.append(data, n);
        return true;
      };
      sink.is_writable = [] { return true; };
      bool read = false;
      try {
        read = self->res_->content_provider_(self->fileOffset_ + self->fileSent_, length, sink);
      } catch (...) {
      }
      self->OnStrand([self, read] {
        if (self->phase_ == Phase::Closed) return;
        if (!read || self->piece_.empty() || self->stopping_) return self->Close();
        self->fileSent_ += std::min(self->piece_.size(), self->fileLength_ - self->fileSent_);
        self->Deadline(self->Settings().writeDeadline);
        self->WatchPace(self->piece_.size());
        net::async_write(self->stream_, net::buffer(self->piece_.data(), self->piece_.size()),
                         [self](beast::error_code error, std::size_t) {
                           if (self->phase_ == Phase::Closed) return;
                           if (error) return self->Close();
                           self->Taken();
                           self->NextPiece();
                         });
      });
    });
  }

  // A piece of an answer large enough to wait in the socket is watched: not
  // taken within a second, its connection may be closed to make room until
  // it is, as one with no request in hand may.
  void WatchPace(std::size_t bytes) {
    ++piecesWritten_;
    if (bytes < kSlowFrom || !ticket_->capped()) return;
    timer_.expires_after(kSlowPiece);
    timer_.async_wait([self = Self(), piece = piecesWritten_](beast::error_code error) {
      if (error || self->phase_ != Phase::Writing || self->piecesWritten_ != piece) return;
      self->phase_ = Phase::WritingSlow;
      self->ticket_->Now(Admission::Doing::Slow);
    });
  }
  void Taken() {
    ++piecesWritten_;  // the watch of the piece taken is over
    if (phase_ != Phase::WritingSlow) return;
    phase_ = Phase::Writing;
    ticket_->Now(Admission::Doing::Busy);
  }

  void Answered() {
    NoDeadline();
    if (closing_) return bodyUnread_ ? Linger() : Close();
    req_.reset();
    res_.reset();
    ticket_->LetFileGo();
    route_ = nullptr;
    head_.reset();
    body_.reset();
    streamed_.reset();
    out_.clear();
    out_.shrink_to_fit();
    piece_.clear();
    piece_.shrink_to_fit();
    answered_ = true;
    WaitRequest();
  }

  // The rest of a refused request is read and dropped, never kept.
  void Linger() {
    phase_ = Phase::Lingering;
    // What the route kept for the request (a streamed body's file) is let
    // go now rather than once the dropping ends.
    req_.reset();
    res_.reset();
    ticket_->LetFileGo();
    streamed_.reset();
    if (stopping_) return Close();
    // Its refusal is out: what is left may go first to make room. It reads
    // into a piece of buffer at a time.
    ticket_->Now(Admission::Doing::Dropping, kReadPiece);
    if constexpr (!kTls) {
      beast::error_code ignored;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
    lingerUntil_ = SteadyClock::now() + kLingerTotal;
    Drain();
  }

  void Drain() {
    buffer_.consume(buffer_.size());
    const auto now = SteadyClock::now();
    if (now >= lingerUntil_) return Close();
    Deadline(std::min<SteadyClock::duration>(kLingerQuiet, lingerUntil_ - now));
    stream_.async_read_some(buffer_.prepare(kReadPiece), [self = Self()](beast::error_code error, std::size_t n) {
      if (error || self->phase_ != Phase::Lingering) return self->Close();
      self->buffer_.commit(n);
      self->Drain();
    });
  }

  // One timer for every deadline of the connection. It is armed again only
  // when a deadline comes earlier than the one it waits for; when it fires
  // early it waits on for the current one. Most requests end long before
  // their deadline, and a timer set and cancelled for each step of each
  // request would cost more than the request.
  void Deadline(SteadyClock::duration within) {
    deadline_ = SteadyClock::now() + within;
    if (deadlineArmed_ && armedFor_ <= deadline_) return;
    ArmDeadline();
  }
  void NoDeadline() { deadline_ = SteadyClock::time_point::max(); }
  void ArmDeadline() {
    deadlineArmed_ = true;
    armedFor_ = deadline_;
    deadlineTimer_.expires_at(deadline_);
    deadlineTimer_.async_wait([self = Self()](beast::error_code error) {
      if (error || self->phase_ == Phase::Closed) return;  // armed again, or closed
      self->deadlineArmed_ = false;
      if (self->deadline_ == SteadyClock::time_point::max()) return;
      if (SteadyClock::now() >= self->deadline_) return self->Close();
      self->ArmDeadline();
    });
  }

  void Close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    timer_.cancel();
    probeTimer_.cancel();
    deadlineTimer_.cancel();
    if (held_) held_->Detach();
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
    ticket_->Closed();
  }

  HttpCore& server_;
  const std::unique_ptr<Admission::Ticket> ticket_;
  Stream stream_;
  net::steady_timer timer_;  // a held answer's steps
  net::steady_timer probeTimer_;  // looks for a half-closed client's reset
  net::steady_timer deadlineTimer_;
  SteadyClock::time_point deadline_ = SteadyClock::time_point::max();
  SteadyClock::time_point armedFor_;
  bool deadlineArmed_ = false;
  const std::string address_;
  beast::flat_buffer buffer_;
  Phase phase_ = Phase::Idle;
  bool stopping_ = false;
  bool keepAlive_ = true;
  bool bodyUnread_ = false;
  bool brokenBody_ = false;  // taken unchecked and found broken
  bool closing_ = false;
  bool answered_ = false;  // at least one request answered
  std::uint64_t piecesWritten_ = 0;
  std::size_t headBytes_ = 0;  // of the request's head
  std::size_t bodyCharge_ = 0;  // what a small body still coming holds
  bool watching_ = false;  // a read watches a held answer's TLS client
  bool probed_ = false;  // the interim answer went out
  std::uint64_t holding_ = 0;  // which held answer a watch for the client's going belongs to
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  std::optional<http::request_parser<http::buffer_body>> streamed_;
  std::unique_ptr<Request> req_;
  std::unique_ptr<Response> res_;
  const Route* route_ = nullptr;
  std::size_t limit_ = 0;
  std::shared_ptr<Held> held_;
  std::string out_;
  std::string piece_;
  std::size_t fileOffset_ = 0;
  std::size_t fileLength_ = 0;
  std::size_t fileSent_ = 0;
  SteadyClock::time_point lingerUntil_;
};

}  // namespace services::sessions
