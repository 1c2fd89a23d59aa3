/*
 * Keeps an HTTP answer pending without a thread: a strand timer paces attempts that run on
 * workers, until one writes the answer, the deadline passes or the client goes. Hold starts both
 * the timer loop (Arm, Attempt, back to Arm) and the watch on the client, while wakes are posted
 * to the strand, where they cut the timer short. There state_ decides what a late completion may
 * still do, and holding_ ties a watch to the answer it was started for.
 */
#include "services/held_answer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace services {

void Held::Wake() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wake_) {
      woken_ = true;
      return;
    }
    // Copied here and called after the lock is released, since a callback that came back to Attach
    // or Detach would deadlock on mutex_. A copy taken before Detach can still run after it, so
    // callbacks must bear a late call.
    wake = wake_;
  }
  wake();
}

void Held::Attach(std::function<void()> wake) {
  bool woken = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = wake;
    // A wake that came before the callback is passed on once, or work finished before Hold would
    // go unnoticed until the next step.
    woken = woken_;
    woken_ = false;
  }
  if (woken) wake();
}

void Held::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = nullptr;
}

}  // namespace services

namespace services::sessions {

HeldAnswer::HeldAnswer(HttpCore& server, Connection& connection, Owner& owner, tcp::socket& socket, Through through)
    : server_(server),
      connection_(connection),
      owner_(owner),
      socket_(socket),
      through_(through) {}

void HeldAnswer::Hold(const Request& req, Response& res) {
  if (!timers_) timers_ = std::make_unique<Timers>(socket_.get_executor());
  req_ = &req;
  res_ = &res;
  held_ = res.held;
  state_ = State::Waiting;
  // Weak, so that the callback kept in the held answer does not keep the connection alive.
  std::weak_ptr<Connection> weak = connection_.shared_from_this();
  held_->Attach([weak, this] {
    if (const std::shared_ptr<Connection> connection = weak.lock()) {
      connection->OnStrand([connection, this] { Wake(); });
    }
  });
  // The first Hold makes this 1 and its answer going out makes it 2, so a watch started with 1 is
  // stale from then on.
  Watch(++holding_);
  Arm();
}

void HeldAnswer::Stop() {
  if (state_ == State::Waiting) timers_->step.cancel();
}

void HeldAnswer::Close() {
  state_ = State::Closed;
  if (timers_) {
    timers_->step.cancel();
    timers_->probe.cancel();
  }
  // Only detached, not released: a worker may still be inside its Attempt.
  if (held_) held_->Detach();
}

void HeldAnswer::Wake() {
  if (state_ == State::Waiting) {
    timers_->step.cancel();
  } else if (state_ == State::Attempting) {
    // The running attempt may have looked too early to see what this wake announces, so Arm must
    // try again without a timer.
    state_ = State::Woken;
  }
}

void HeldAnswer::Arm() {
  if (state_ == State::Closed) return;
  if (state_ == State::Gone) return GiveUp();
  if (owner_.Stopping() || state_ == State::Woken) return Attempt();
  state_ = State::Waiting;
  // With a step of 5 seconds and 2 left, the timer fires after 2, and Attempt then finds the
  // deadline reached.
  timers_->step.expires_at(std::min(SteadyClock::now() + held_->step(), held_->until()));
  // The error is ignored because Stop and Wake cancel the timer to get an attempt at once; after
  // Close the state rules one out.
  timers_->step.async_wait([keep = connection_.shared_from_this(), this](beast::error_code) {
    if (state_ == State::Waiting) Attempt();
  });
}

void HeldAnswer::Attempt() {
  const bool last = owner_.Stopping() || SteadyClock::now() >= held_->until();
  state_ = State::Attempting;
  server_.Work([keep = connection_.shared_from_this(), this, last] {
    // Stays true if Attempt throws, so the failure ends the hold instead of being retried.
    bool answered = true;
    try {
      answered = held_->Attempt(*res_, last);
    } catch (...) {
      server_.Failed(*req_, *res_, std::current_exception());
    }
    if (!answered && !last) {
      connection_.OnStrand([keep, this] { Arm(); });
      return;
    }
    res_->held.reset();
    server_.FillError(*req_, *res_);
    // The held answer is let go on the strand, where a wake looks at it.
    connection_.OnStrand([keep, this] {
      // Gone is not checked: a client that went during an attempt is given up in Arm, which only
      // an unanswered attempt reaches.
      if (state_ == State::Closed) return;
      ++holding_;
      held_->Detach();
      held_.reset();
      state_ = State::Free;
      owner_.Answer();
    });
  });
}

void HeldAnswer::Watch(std::uint64_t holding) {
  if (through_ == Through::Socket) return WatchSocket(holding);
  if (client_ == Client::Reading) return;
  client_ = Client::Reading;
  const bool reading = owner_.ReadStream([keep = connection_.shared_from_this(), this, holding](beast::error_code error) {
    client_ = Client::Unwatched;
    if (state_ == State::Closed) return;
    if (error && holding_ == holding && Holding()) return Went();
    owner_.StreamRead(error);
  });
  if (!reading) client_ = Client::Unwatched;
}

void HeldAnswer::WatchSocket(std::uint64_t holding) {
  socket_.async_wait(tcp::socket::wait_read, [keep = connection_.shared_from_this(), this, holding](beast::error_code error) {
    // Comes before any use of req_, which belongs to the answer being held.
    if (holding_ != holding || !Holding()) return;
    char byte = 0;
    const ssize_t n = error ? -1 : ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // The peeked bytes stay unread for the next request; waiting again would fire at once on them,
    // so this watch ends here.
    if (n > 0) return;
    if (n < 0 && !error && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return WatchSocket(holding);
    if (n == 0 && req_->version == "HTTP/1.1") return ProbeHalfClosed(holding);
    Went();
  });
}

// Only a write tells a half-closed client from one that closed its socket,
// which answers with a reset. An HTTP/1.1 client reads past an interim
// answer of its request; none may go to an HTTP/1.0 client, whose end of
// stream stays its going.
void HeldAnswer::ProbeHalfClosed(std::uint64_t holding) {
  const int socket = socket_.native_handle();
  if (client_ != Client::HalfClosed) {
    client_ = Client::HalfClosed;
    constexpr std::string_view kInterim = "HTTP/1.1 102 Processing\r\n\r\n";
    // A short write counts as gone too, since part of the 27 bytes would garble whatever followed.
    if (::send(socket, kInterim.data(), kInterim.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(kInterim.size())) {
      return Went();
    }
  }
  // A reset does not show to reads once the stream's end was read, but it
  // closes the socket's TCP state.
  tcp_info state{};
  socklen_t size = sizeof state;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &state, &size) != 0 || state.tcpi_state == TCP_CLOSE) return Went();
  timers_->probe.expires_after(std::chrono::seconds(1));
  timers_->probe.async_wait([keep = connection_.shared_from_this(), this, holding](beast::error_code error) {
    if (error || holding_ != holding || !Holding()) return;
    ProbeHalfClosed(holding);
  });
}

// The client went: given up now, or once the attempt under way is back.
void HeldAnswer::Went() {
  if (state_ != State::Waiting) {
    // The worker still uses held_ and res_, so giving up waits for Arm.
    state_ = State::Gone;
    return;
  }
  GiveUp();
}

// With no attempt under way.
void HeldAnswer::GiveUp() {
  std::shared_ptr<Held> held = std::move(held_);
  held->Detach();
  res_->held.reset();
  owner_.Close();
  server_.Work([held] {
    try {
      // No answer is left to carry an error, so an exception ends here.
      held->Gone();
    } catch (...) {
    }
  });
}

}  // namespace services::sessions
