#pragma once

// The held answer of one connection: an answer its handler gives later (a
// long poll, a sign-in waiting for its hash), which waits on the
// connection's strand as a timer rather than on a thread. Each attempt at it
// runs on a worker: at every step, at once when it is woken, and a last time
// at its deadline or when the server stops; the answer an attempt wrote goes
// back to the connection to be written.
//
// Meanwhile its client is watched for its going, which gives the answer up:
// what it waited for is undone on a worker, and the connection closes. Only
// the end of the client's stream tells; bytes of a next request leave it
// waiting. An end of the stream is also how a client says it has sent all it
// will (a half-close), and such a client still reads its answer: an HTTP/1.1
// one is told "102 Processing" once, then looked at for a reset each second.
// A TLS client is watched through its session, by a read the connection
// makes for it, which goes on as the wait for its next request once the
// answer is out.
//
// The connection speaks to it through Hold, Stop and Close; it answers
// through the connection's Owner side. All of it runs on the connection's
// strand but the attempts, which never run beside a step of its own.
//
// Its states:
//   Free        no answer held: the connection reads or writes
//   Waiting     a timer waits for the next step, a wake or the deadline
//   Attempting  a worker makes an attempt
//   Woken       and a wake came meanwhile: the next attempt is made at once
//   Gone        and the client went meanwhile: the answer is given up after it
//   Closed      the connection closed: every completion that comes later does nothing
//
// How its client is watched, apart, as that outlives one answer:
//   Unwatched   by no read of its own (a plain socket's wait belongs to one answer)
//   Reading     by a read through its TLS session, into the buffer of its next request
//   HalfClosed  its stream ended and it was told 102: looked at for a reset each second

#include <cstdint>
#include <functional>
#include <memory>

#include "services/http_server_core.h"

namespace services::sessions {

class HeldAnswer {
 public:
  // What the held answer asks of its connection, on the connection's strand.
  class Owner {
   public:
    virtual bool Stopping() const = 0;  // the server stops: the next attempt is the last
    virtual void Answer() = 0;          // an attempt wrote the answer: it goes out
    virtual void Close() = 0;           // the client went: the connection closes
    // A TLS client's going is read through its session, into the buffer its
    // next request's bytes go to: false when bytes of it wait there already.
    virtual bool ReadStream(std::function<void(beast::error_code)> done) = 0;
    // What that read found, unless it was the held client's going: bytes
    // of a next request, or the client's going once its answer is out.
    virtual void StreamRead(beast::error_code error) = 0;

   protected:
    ~Owner() = default;  // owned by its connection, never through this
  };

  // Where the client's going is seen: the end of its socket's stream, or
  // its TLS session's end read through the connection's stream.
  enum class Through { Socket, Stream };

  // `socket`: the connection's, whose strand the held answer runs on.
  HeldAnswer(HttpCore& server, Connection& connection, Owner& owner, tcp::socket& socket, Through through);

  // The handler of `req` set `res.held`: the answer waits for it.
  void Hold(const Request& req, Response& res);
  // The server stops: a waiting answer makes its last attempt at once.
  void Stop();
  // The connection closes: no wake, step or watch of it does anything more.
  void Close();
  // A read through the TLS session watches the client.
  bool reading() const { return client_ == Client::Reading; }

 private:
  enum class State { Free, Waiting, Attempting, Woken, Gone, Closed };
  enum class Client { Unwatched, Reading, HalfClosed };
  // Made for the first answer held: most connections hold none, and pay
  // for no timer of it.
  struct Timers {
    explicit Timers(const tcp::socket::executor_type& strand) : step(strand), probe(strand) {}
    net::steady_timer step;   // the answer's steps
    net::steady_timer probe;  // looks for a half-closed client's reset
  };

  bool Holding() const { return state_ != State::Free && state_ != State::Closed; }
  void Arm();
  void Attempt();
  void Wake();
  void Watch(std::uint64_t holding);
  void WatchSocket(std::uint64_t holding);
  void ProbeHalfClosed(std::uint64_t holding);
  void Went();
  void GiveUp();

  HttpCore& server_;
  Connection& connection_;
  Owner& owner_;
  tcp::socket& socket_;
  const Through through_;
  std::unique_ptr<Timers> timers_;  // from the first answer held
  State state_ = State::Free;
  Client client_ = Client::Unwatched;
  std::uint64_t holding_ = 0;  // which held answer a watch of the client's going belongs to
  std::shared_ptr<Held> held_;
  const Request* req_ = nullptr;
  Response* res_ = nullptr;
};

}  // namespace services::sessions
