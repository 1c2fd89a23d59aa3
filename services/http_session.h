#pragma once

// One connection of the HTTP server, on its own strand: it waits for a
// request's head, reads its body, has it run on a worker, hands its answer
// to its held answer when the handler answers later, and writes it, then
// waits for the next. Requests of one connection are answered in the order
// they came. It speaks to admission only through its ticket, saying what it
// is doing at each step; asked to go, it closes when its ticket says it
// still may. How it reads a request is in http_session_read.h, how it
// writes an answer in http_session_write.h, and how an answer waits in
// held_answer.h.
//
// Its phases, one enum for every state a handler looks at:
//   Opened        before its first request (and a TLS one's handshake): the socket and a timer only
//   Idle          kept alive between requests: the socket and a timer only
//   Head          a head coming, under one deadline for all its bytes
//   Body          a body coming (a small one whole, or an upload a piece at a time)
//   Working       a worker has the request: its head check, handler or a body piece
//   Held          its held answer has it, in a state of its own
//   Writing       its answer going out, taken at the floor or faster
//   WritingSlow   a piece of it not taken for a second: it may be closed to make room
//   Lingering     the rest of a refused body read and dropped
//   Closed        nothing more: every completion that comes later does nothing
//
// Beside its phase, how much of the request's body was read (BodyRead):
//   Unread        some of it is still to come: the connection closes after the answer, dropping the rest
//   Broken        taken with its head, ahead of the head check, and found broken: refused once the check passes
//   Whole         all of it, or there was none
//
// and what follows the answer under way (Ending), which only ever moves down:
//   Next          the next request on the same connection
//   Last          nothing: the client asked, its head cannot be trusted, its body is unread, or it went
//   Stopping      nothing, as the server stops: held answers make their last attempt

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "services/admission.h"
#include "services/held_answer.h"
#include "services/http_server_core.h"
#include "services/http_server.h"

namespace services::sessions {

namespace http = beast::http;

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

template <class Stream>
class Session final : public Connection, private HeldAnswer::Owner {
 public:
  Session(HttpCore& server, Stream&& stream, std::string address, std::unique_ptr<Admission::Ticket> ticket)
      : server_(server),
        ticket_(std::move(ticket)),
        stream_(std::move(stream)),
        paceTimer_(stream_.get_executor()),
        deadlineTimer_(stream_.get_executor()),
        address_(std::move(address)),
        held_(server, *this, *this, Lowest().socket(), kTls ? HeldAnswer::Through::Stream : HeldAnswer::Through::Socket) {}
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

  // Asked to make room: admission knows what it is doing now. Bytes of a
  // request that came before their read did are heard first: a client that
  // sent them is no silent one, though the event loop has not read them yet.
  void MakeRoom() override {
    if (phase_ == Phase::Closed) return;
    const bool reading = phase_ == Phase::Opened || phase_ == Phase::Idle || phase_ == Phase::Head ||
                         (phase_ == Phase::Body && body_);
    beast::error_code error;
    if (reading && Lowest().socket().available(error) > 0) ticket_->Now(Admission::Doing::Coming);
    if (ticket_->Looked()) Close();
  }

  void Shutdown() override {
    ending_ = Ending::Stopping;
    switch (phase_) {
      case Phase::Opened:
      case Phase::Idle:
      case Phase::Head:
      case Phase::Lingering: return Close();
      case Phase::Held: return held_.Stop();
      default: return;  // the answer under way goes out, then the connection closes
    }
  }

 private:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
  // What a TLS session holds beside the request while it reads one: the
  // library's record buffers and the stream's own, some 17 KB each.
  static constexpr std::size_t kSessionBytes = kTls ? 64 * 1024 : 0;
  enum class Phase { Opened, Idle, Head, Body, Working, Held, Writing, WritingSlow, Lingering, Closed };
  enum class BodyRead { Unread, Broken, Whole };
  enum class Ending { Next, Last, Stopping };
  enum class Buffered { No, Taken, Broken };

  std::shared_ptr<Session> Self() { return std::static_pointer_cast<Session>(shared_from_this()); }
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }
  const HttpSettings& Settings() const { return server_.settings; }
  bool BodyUnread() const { return bodyRead_ != BodyRead::Whole; }
  // Nothing follows the answer under way but the connection's close.
  void Last() {
    if (ending_ == Ending::Next) ending_ = Ending::Last;
  }

  // Reading a request: http_session_read.h.
  void WaitRequest();
  void ReadHead();
  void ParseHead();
  void OnHead(beast::error_code error);
  void CheckHead();
  bool Streamed() const { return static_cast<bool>(route_->options.bodyPiece); }
  Buffered TakeBufferedBody();
  bool BodyBuffered() const;
  bool BodyArrived();
  void AfterHead();
  void ReadBody();
  void ReadSomeBody();
  void OnBody(beast::error_code error);
  void StreamBody();
  void ReadPiece();
  void OnPiece(beast::error_code error);
  void RunHandler();
  void Refuse(int status);
  void Hold();

  // Writing its answer: http_session_write.h.
  void Write();
  void NextPiece();
  void WatchPace(std::size_t bytes);
  void Taken();
  void Answered();
  void Linger();
  void Drain();

  // What its held answer asks of it.
  bool Stopping() const override { return ending_ == Ending::Stopping; }
  void Answer() override { Write(); }
  bool ReadStream([[maybe_unused]] std::function<void(beast::error_code)> done) override {
    if constexpr (kTls) {
      if (buffer_.size() > 0) return false;
      stream_.async_read_some(buffer_.prepare(kReadPiece),
                              [self = Self(), done = std::move(done)](beast::error_code error, std::size_t n) {
                                if (!error) self->buffer_.commit(n);
                                done(error);
                              });
      return true;
    } else {
      return false;
    }
  }
  void StreamRead(beast::error_code error) override {
    if (!error) {
      if (phase_ == Phase::Idle) ReadHead();  // the answer is out: this was the next request's wait
      return;
    }
    if (phase_ == Phase::Idle) return Close();
    Last();  // the answer under way is the last
  }

  // One timer for every deadline of the connection. It is armed again only
  // when a deadline comes earlier than the one it waits for; when it fires
  // early it waits on for the current one. Most requests end long before
  // their deadline, and a timer set and cancelled for each step of each
  // request would cost more than the request.
  void Deadline(SteadyClock::duration within) {
    deadline_ = SteadyClock::now() + within;
    if (armedFor_ && *armedFor_ <= deadline_) return;
    ArmDeadline();
  }
  void NoDeadline() { deadline_ = SteadyClock::time_point::max(); }
  void ArmDeadline() {
    armedFor_ = deadline_;
    deadlineTimer_.expires_at(deadline_);
    deadlineTimer_.async_wait([self = Self()](beast::error_code error) {
      if (error || self->phase_ == Phase::Closed) return;  // armed again, or closed
      self->armedFor_.reset();
      if (self->deadline_ == SteadyClock::time_point::max()) return;
      if (SteadyClock::now() >= self->deadline_) return self->Close();
      self->ArmDeadline();
    });
  }

  void Close() override {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    paceTimer_.cancel();
    deadlineTimer_.cancel();
    held_.Close();
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
    ticket_->Closed();
  }

  HttpCore& server_;
  const std::unique_ptr<Admission::Ticket> ticket_;
  Stream stream_;
  net::steady_timer paceTimer_;  // a piece of an answer not taken for a second
  net::steady_timer deadlineTimer_;
  SteadyClock::time_point deadline_ = SteadyClock::time_point::max();
  std::optional<SteadyClock::time_point> armedFor_;  // what the deadline timer waits for, while it waits
  const std::string address_;
  beast::flat_buffer buffer_;
  Phase phase_ = Phase::Opened;
  BodyRead bodyRead_ = BodyRead::Whole;
  Ending ending_ = Ending::Next;
  std::uint64_t piecesWritten_ = 0;
  std::size_t headBytes_ = 0;  // of the request's head
  std::size_t bodyCharge_ = 0;  // what a small body still coming holds
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  std::optional<http::request_parser<http::buffer_body>> streamed_;
  std::unique_ptr<Request> req_;
  std::unique_ptr<Response> res_;
  const Route* route_ = nullptr;
  std::size_t limit_ = 0;
  HeldAnswer held_;
  std::string out_;
  std::string piece_;
  std::size_t fileOffset_ = 0;
  std::size_t fileLength_ = 0;
  std::size_t fileSent_ = 0;
  SteadyClock::time_point lingerUntil_;
};

// Made once, in http_session.cpp. The members defined in the two files of
// its reading and writing are inline, as those defined in the class are, so
// the compiler weighs them for inlining as it did when they were one class.
extern template class Session<PlainStream>;
extern template class Session<TlsStream>;

}  // namespace services::sessions
