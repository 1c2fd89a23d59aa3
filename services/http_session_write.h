#pragma once

// How a session writes an answer (services/http_session.h): its head and
// body, or a file a piece at a time, each piece under its deadline and
// watched for its pace; then the next request, or the close, or the rest of
// a refused body read and dropped. Made with the session in
// http_session.cpp.

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "services/http_rules.h"
#include "services/http_session.h"

namespace services::sessions {

template <class Stream>
inline void Session<Stream>::Write() {
  phase_ = Phase::Writing;
  Response& res = *res_;
  if (res.status == -1) res.status = 200;
  if (BodyUnread()) Last();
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
  out += ending_ != Ending::Next ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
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
template <class Stream>
inline void Session<Stream>::NextPiece() {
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
      if (!read || self->piece_.empty() || self->Stopping()) return self->Close();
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
template <class Stream>
inline void Session<Stream>::WatchPace(std::size_t bytes) {
  ++piecesWritten_;
  if (bytes < kSlowFrom || !ticket_->capped()) return;
  paceTimer_.expires_after(kSlowPiece);
  paceTimer_.async_wait([self = Self(), piece = piecesWritten_](beast::error_code error) {
    if (error || self->phase_ != Phase::Writing || self->piecesWritten_ != piece) return;
    self->phase_ = Phase::WritingSlow;
    self->ticket_->Now(Admission::Doing::Slow);
  });
}

template <class Stream>
inline void Session<Stream>::Taken() {
  ++piecesWritten_;  // the watch of the piece taken is over
  if (phase_ != Phase::WritingSlow) return;
  phase_ = Phase::Writing;
  ticket_->Now(Admission::Doing::Busy);
}

template <class Stream>
inline void Session<Stream>::Answered() {
  NoDeadline();
  if (ending_ != Ending::Next) return BodyUnread() ? Linger() : Close();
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
  WaitRequest();
}

// The rest of a refused request is read and dropped, never kept.
template <class Stream>
inline void Session<Stream>::Linger() {
  phase_ = Phase::Lingering;
  // What the route kept for the request (a streamed body's file) is let
  // go now rather than once the dropping ends.
  req_.reset();
  res_.reset();
  ticket_->LetFileGo();
  streamed_.reset();
  if (Stopping()) return Close();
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

template <class Stream>
inline void Session<Stream>::Drain() {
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

}  // namespace services::sessions
