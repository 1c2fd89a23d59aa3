#pragma once

// How a session reads a request (services/http_session.h): the wait for it,
// its head under one deadline and a bounded size, the route's look at the
// head before any byte of the body, the body whole or a piece at a time, and
// the handler on a worker. Made with the session in http_session.cpp.

#include <algorithm>
#include <exception>
#include <string_view>

#include "services/http_rules.h"
#include "services/http_session.h"

namespace services::sessions {

// Between requests: no buffer and no thread, only the socket and a timer.
template <class Stream>
inline void Session<Stream>::WaitRequest() {
  if (phase_ != Phase::Opened) phase_ = Phase::Idle;
  if (ending_ == Ending::Stopping) return Close();
  if (buffer_.size() > 0) return ReadHead();
  // A connection that has sent nothing yet costs what a trickled head does,
  // and is given no longer.
  const bool kept = phase_ == Phase::Idle;
  const auto deadline = kept ? Settings().idleDeadline : Settings().headDeadline;
  if (kept) ticket_->Now(Admission::Doing::Kept);
  if constexpr (kTls) {
    Deadline(deadline);
    // The read that watched a held answer's client goes on as this one.
    if (held_.reading()) return;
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
      if (self->phase_ != Phase::Idle && self->phase_ != Phase::Opened) return;
      if (error) return self->Close();
      self->ReadHead();
    });
  }
}

// One deadline for the whole head, however its bytes trickle in. The
// bytes are read here rather than by a composed read, so that what the
// head holds is counted against the budget as it grows.
template <class Stream>
inline void Session<Stream>::ReadHead() {
  phase_ = Phase::Head;
  head_.emplace();
  head_->header_limit(static_cast<std::uint32_t>(Settings().headLimit));
  // The body's length is weighed once the route is known.
  head_->body_limit(boost::none);
  Deadline(Settings().headDeadline);
  ParseHead();
}

template <class Stream>
inline void Session<Stream>::ParseHead() {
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

template <class Stream>
inline void Session<Stream>::OnHead(beast::error_code error) {
  if (phase_ != Phase::Head) return;
  ticket_->Now(Admission::Doing::Busy, 0);
  req_ = std::make_unique<Request>();
  res_ = std::make_unique<Response>();
  bodyRead_ = BodyRead::Unread;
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
    Last();
    return Refuse(framing == Framing::Unknown ? 400 : 501);
  }
  if (ending_ != Ending::Stopping) ending_ = message.keep_alive() ? Ending::Next : Ending::Last;
  if (head_->is_done()) bodyRead_ = BodyRead::Whole;
  if (!HostIsSound(head_->get())) {
    Last();
    return Refuse(400);
  }
  req_->ranges = ByteRanges(*req_);
  route_ = server_.Find(*req_);
  if (route_ == nullptr) return Refuse(404);
  limit_ = route_->options.bodyLimit != 0 ? route_->options.bodyLimit : Settings().bodyLimit;
  phase_ = Phase::Working;
  if (!route_->options.head) return AfterHead();
  if (route_->options.checkWithArrivedBody && !Streamed() && BodyUnread() && BodyArrived()) {
    if (TakeBufferedBody() == Buffered::Taken) {
      server_.Work([self = Self()] { self->RunHandler(); });
      return;
    }
    // Refused as broken once the head check has passed, as any other.
    bodyRead_ = BodyRead::Broken;
  }
  server_.Work([self = Self()] { self->CheckHead(); });
}

// On a worker: the route's look at the head, before the body is read.
template <class Stream>
inline void Session<Stream>::CheckHead() {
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
  const Buffered body = bodyRead_ == BodyRead::Broken  ? Buffered::Broken
                        : bodyRead_ == BodyRead::Whole ? Buffered::Taken
                        : Streamed()                   ? Buffered::No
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

// A small body most often came in with its head: it is taken from the
// buffer at once rather than after another turn of the event loop.
template <class Stream>
inline typename Session<Stream>::Buffered Session<Stream>::TakeBufferedBody() {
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
  bodyRead_ = BodyRead::Whole;
  req_->body = std::move(parser.get().body());
  return Buffered::Taken;
}

template <class Stream>
inline bool Session<Stream>::BodyBuffered() const {
  const auto length = head_->content_length();
  return length && *length <= limit_ && buffer_.size() >= *length && !req_->has_header("Expect");
}

// The whole body is in the buffer, or has come and waits in the socket,
// so that taking it waits for nothing.
template <class Stream>
inline bool Session<Stream>::BodyArrived() {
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

template <class Stream>
inline void Session<Stream>::AfterHead() {
  const Buffered body = !BodyUnread() ? Buffered::Taken : Streamed() ? Buffered::No : TakeBufferedBody();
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

template <class Stream>
inline void Session<Stream>::ReadBody() {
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
template <class Stream>
inline void Session<Stream>::ReadSomeBody() {
  http::async_read_some(stream_, buffer_, *body_, [self = Self()](beast::error_code error, std::size_t) {
    if (self->phase_ != Phase::Body) return;
    if (!error && !self->body_->is_done()) {
      self->ticket_->Now(Admission::Doing::Coming, self->bodyCharge_);
      return self->ReadSomeBody();
    }
    self->OnBody(error);
  });
}

template <class Stream>
inline void Session<Stream>::OnBody(beast::error_code error) {
  if (phase_ != Phase::Body) return;
  ticket_->Now(Admission::Doing::Busy, 0);
  if (error == http::error::body_limit) return Refuse(413);
  if (error == beast::error::timeout || error == net::error::operation_aborted || error == http::error::end_of_stream ||
      error == net::error::eof) {
    return Close();
  }
  if (error) return Refuse(400);
  NoDeadline();
  bodyRead_ = BodyRead::Whole;
  req_->body = std::move(body_->get().body());
  body_.reset();
  phase_ = Phase::Working;
  server_.Work([self = Self()] { self->RunHandler(); });
}

// A streamed body goes to the route a piece at a time, each written on a
// worker before the next is read, so a connection holds one piece at most.
// The body's one deadline runs on meanwhile.
template <class Stream>
inline void Session<Stream>::StreamBody() {
  phase_ = Phase::Body;
  streamed_.emplace(std::move(*head_));
  head_.reset();
  streamed_->body_limit(limit_);
  piece_.resize(kFilePiece);
  Deadline(Settings().bodyDeadline);
  ReadPiece();
}

template <class Stream>
inline void Session<Stream>::ReadPiece() {
  phase_ = Phase::Body;
  auto& body = streamed_->get().body();
  body.data = piece_.data();
  body.size = piece_.size();
  http::async_read(stream_, buffer_, *streamed_, [self = Self()](beast::error_code error, std::size_t) {
    self->OnPiece(error);
  });
}

template <class Stream>
inline void Session<Stream>::OnPiece(beast::error_code error) {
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
        // The rest of the body is dropped.
        self->bodyRead_ = done ? BodyRead::Whole : BodyRead::Unread;
        return self->Write();
      }
      if (!done) return self->ReadPiece();
      self->NoDeadline();
      self->bodyRead_ = BodyRead::Whole;
      self->streamed_.reset();
      self->piece_.clear();
      self->piece_.shrink_to_fit();
      self->server_.Work([self] { self->RunHandler(); });
    });
  });
}

// On a worker.
template <class Stream>
inline void Session<Stream>::RunHandler() {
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
template <class Stream>
inline void Session<Stream>::Refuse(int status) {
  res_->status = status;
  server_.FillError(*req_, *res_);
  Write();
}

// A held answer waits as a timer; each attempt runs on a worker.
template <class Stream>
inline void Session<Stream>::Hold() {
  phase_ = Phase::Held;
  held_.Hold(*req_, *res_);
}

}  // namespace services::sessions
