#pragma once

// The HTTP server of the services. Connections wait as sockets, buffers and
// timers on a few event threads, so an idle, slow or held connection costs
// no thread; the handlers run on a pool of workers. A request's head has one
// deadline for all its bytes and a bounded size; a route that takes a body
// looks at the head first (the caller's token) and refuses before the body
// is read. Requests of one connection are answered in the order they came.
// The connections held at once are capped below the descriptors the process
// may open; past the cap a new connection makes room by closing one that has
// no request in hand, of the address holding the most. What incomplete
// requests hold in all is bounded the same way.

#include <httplib.h>

#include <any>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "services/admission.h"

namespace services {

// The fields and helpers of a request are the ones of cpp-httplib's, so the
// routes read them as they always did.
struct Request : httplib::Request {
  // What the route's head check found (the caller's identity), handed to
  // the handler so it does not look it up again.
  mutable std::any fromHead;
};

class Held;

struct Response : httplib::Response {
  // Set by a handler that answers later; the request then waits as a timer.
  std::shared_ptr<Held> held;
};

using Handler = std::function<void(const Request&, Response&)>;
// Runs once the head is read, before any byte of the body: true to read the
// body and run the handler, false with the refusal written.
using HeadCheck = std::function<bool(const Request&, Response&)>;
// Takes one piece of a streamed body, in order, on a worker: false stops the
// request with the refusal written.
using BodyPiece = std::function<bool(const Request&, Response&, std::string_view piece)>;
using ExceptionHandler = std::function<void(const Request&, Response&, std::exception_ptr)>;

// An answer that waits for something to happen, up to a deadline. Its
// attempt runs on a worker at every step, at once when woken, and a last
// time at the deadline or when the server stops; it returns true once it has
// written the answer (it must on the last attempt).
class Held {
 public:
  using Try = std::function<bool(Response& res, bool last)>;
  Held(std::chrono::steady_clock::time_point until, std::chrono::milliseconds step, Try attempt)
      : until_(until), step_(step), attempt_(std::move(attempt)) {}

  // For whoever made what the request waits for happen; any thread.
  void Wake();

  std::chrono::steady_clock::time_point until() const { return until_; }
  std::chrono::milliseconds step() const { return step_; }
  bool Attempt(Response& res, bool last) { return attempt_(res, last); }
  // The server's way to be woken; a wake that came before runs it at once.
  void Attach(std::function<void()> wake);
  void Detach();
  // What to undo when the client goes away while the answer waits: called
  // once, on a worker, never beside an attempt, and no attempt follows it.
  void OnGone(std::function<void()> gone) { gone_ = std::move(gone); }
  void Gone() {
    if (gone_) std::exchange(gone_, nullptr)();
  }

 private:
  const std::chrono::steady_clock::time_point until_;
  const std::chrono::milliseconds step_;
  Try attempt_;
  std::function<void()> gone_;
  std::mutex mutex_;
  std::function<void()> wake_;
  bool woken_ = false;
};

struct RouteOptions {
  HeadCheck head;
  std::size_t bodyLimit = 0;  // 0: the server's
  // A body already in whole when its head is read goes to the handler
  // without the head check, which the handler then makes itself (it finds
  // nothing in fromHead): with the body at hand it can check the caller and
  // do the work in one trip to the database. A body still to come is never
  // waited for before the head check.
  bool checkWithArrivedBody = false;
  // Set: the body is never held whole. Once the head check has passed, each
  // piece goes here as it is read, and the handler runs after the last one
  // with an empty body. What the head check keeps in fromHead for the body
  // lives as long as the request, which ends early when the client goes.
  BodyPiece bodyPiece = nullptr;
};

struct HttpSettings {
  std::size_t workers = 8;
  std::size_t eventThreads = 2;
  std::size_t bodyLimit = 16 * 1024;
  std::size_t headLimit = 16 * 1024;
  // From the first byte of a head to its end, and from its start for a
  // connection that has sent nothing yet.
  std::chrono::milliseconds headDeadline{10000};
  std::chrono::milliseconds idleDeadline{60000};  // a kept-alive connection without a request
  std::chrono::milliseconds bodyDeadline{60000};
  std::chrono::milliseconds writeDeadline{10000};  // for each piece of an answer
  std::size_t connectionsPerAddress = 256;
  // Connections held open at once; 0 for no cap. A connection past it closes
  // one of the address group holding the most connections (among groups
  // holding as many, of the network holding the most, as the sign-in counts
  // group them): the oldest one that has sent no whole request yet (nothing,
  // a head or a body still coming, but for a streamed upload, or the rest of
  // a refused body), else the kept-alive one idle the longest, else an answer
  // whose piece has not been taken for a second; past the silent ones, only
  // from a group that holds at least as many as the new one's will. With
  // none, the new one waits unread up to 5 s for one, then is closed.
  std::size_t connectionLimit = 0;
  // Bytes that heads and small bodies still coming may hold in all; 0 for
  // no bound. Past it, the same choice closes such connections.
  std::size_t requestMemory = 0;
  std::string tlsCert;  // both set: served over TLS
  std::string tlsKey;
};

class HttpServer {
 public:
  // New connections past the cap that may wait for room at once, each a
  // descriptor beside the cap.
  static constexpr std::size_t kWaitingForRoom = 32;

  explicit HttpServer(HttpSettings settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // False when the certificate or its key cannot be used.
  bool valid() const;

  // Routes match the whole decoded path; the first one added wins.
  void Get(const std::string& pattern, Handler handler, RouteOptions options = {});
  void Post(const std::string& pattern, Handler handler, RouteOptions options = {});
  void Put(const std::string& pattern, Handler handler, RouteOptions options = {});
  void Delete(const std::string& pattern, Handler handler, RouteOptions options = {});
  // Fills the body of an answer of 400 or more that has none.
  void SetErrorHandler(Handler handler);
  void SetExceptionHandler(ExceptionHandler handler);

  // The port now listened on (exclusively), or -1.
  int Listen(const std::string& host, int port);
  // Serves until Stop; false when it could not.
  bool Run();
  // What admission holds now: the connections, the waiters and the
  // address groups and networks it knows.
  Admission::Counts admission() const;

  // Any thread: stops taking connections, gives held requests their last
  // attempt, lets answers under way finish and closes the rest.
  void Stop();

  struct Impl;

 private:
  void Add(const char* method, const std::string& pattern, Handler handler, RouteOptions options);
  std::unique_ptr<Impl> impl_;
};

}  // namespace services
