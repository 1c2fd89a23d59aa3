// The HTTP server's room for new connections past its cap, on loopback:
// clients that reset or close while they wait, by the thousand, leave the
// counts as they were, and a newcomer still waits for its place and is
// answered once one frees.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "services/http_server.h"
#include "tests/support/connect_from.h"
#include "tests/support/stand_in_game_backend.h"

namespace zm_services_test {
namespace {

// A GET of `path` on a new connection from `from`; -1 when none was made.
int Ask(const char* from, int port, const std::string& path) {
  const int fd = zm_test::ConnectFrom(from, port);
  const std::string head = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (fd >= 0) (void)!::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  return fd;
}

// The status of the answer on `fd`, 0 when it closed first.
int StatusOn(int fd) {
  std::string got;
  char buffer[4096];
  while (got.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return std::stoi(got.substr(9, 3));
}

TEST(ServicesWaitingRoom, ClientsThatGoWhileTheyWaitLeaveTheCountsAsTheyWere) {
  zm_test::RaiseDescriptorLimit();
  services::HttpSettings settings;
  settings.connectionLimit = 2;
  settings.workers = 2;
  services::HttpServer server(settings);
  // Held answers, each until the test lets it go: requests in hand, which
  // no newcomer closes.
  std::atomic<int> release{0};
  server.Get("/hold", [&](const services::Request&, services::Response& res) {
    res.held = std::make_shared<services::Held>(std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                                std::chrono::milliseconds(20), [&](services::Response& r, bool last) {
                                                  int want = release.load();
                                                  if (!last && (want == 0 || !release.compare_exchange_strong(want, want - 1))) {
                                                    return false;
                                                  }
                                                  r.status = 200;
                                                  return true;
                                                });
  });
  server.Get("/quick", [](const services::Request&, services::Response& res) { res.status = 200; });
  const int port = server.Listen("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  std::thread running([&] { server.Run(); });

  const int a = Ask("127.0.0.1", port, "/hold");
  const int b = Ask("127.0.0.2", port, "/hold");
  ASSERT_TRUE(zm_test::WaitUntil([&] { return server.admission().places == 2; }));
  const services::Admission::Counts before = server.admission();

  // Each from an address of its own, reset or closed while it waits.
  for (int i = 0; i < 3000; ++i) {
    const std::string from = "127.8." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
    const int fd = zm_test::ConnectFrom(from.c_str(), port);
    if (fd < 0) continue;
    if (i % 2 == 0) {
      const linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(fd);
  }
  services::Admission::Counts after;
  EXPECT_TRUE(zm_test::WaitUntil([&] {
    after = server.admission();
    return after.waiting == 0 && after.connections == before.connections && after.holders == before.holders;
  }))
      << after.waiting << " waiting, " << after.connections << " connections, " << after.holders << " holders";
  EXPECT_EQ(after.places, 2u);

  // A newcomer past the cap waits, and is answered once a place frees.
  const int late = Ask("127.0.0.3", port, "/quick");
  ASSERT_TRUE(zm_test::WaitUntil([&] { return server.admission().waiting == 1; }));
  release = 1;
  EXPECT_EQ(StatusOn(late), 200);
  release = 1;
  EXPECT_EQ(StatusOn(a) + StatusOn(b), 400);
  for (const int fd : {a, b, late}) ::close(fd);
  EXPECT_TRUE(zm_test::WaitUntil([&] {
    after = server.admission();
    return after.connections == 0 && after.places == 0 && after.holders == 0;
  }));
  server.Stop();
  running.join();
}

// Addresses that each keep one silent connection open on a thread of their
// own until the server closes it, then open another at once, and count
// those the server closed: the cap stays full of them.
class WideChurn {
 public:
  WideChurn(int port, std::vector<std::string> addresses)
      : thread_([this, port, addresses = std::move(addresses)] {
          std::vector<int> open(addresses.size(), -1);
          while (!stop_) {
            for (std::size_t a = 0; a < addresses.size() && !stop_; ++a) {
              if (open[a] >= 0) {
                char byte;
                const ssize_t got = ::recv(open[a], &byte, 1, MSG_DONTWAIT);
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                ++closed_;
                ::close(open[a]);
              }
              open[a] = zm_test::ConnectFrom(addresses[a].c_str(), port, true);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          for (const int fd : open) {
            if (fd >= 0) ::close(fd);
          }
        }) {}
  ~WideChurn() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t closed() const { return closed_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> closed_{0};
  std::thread thread_;
};

// Sends `bytes` on `fd` in `pieces`, one every `gap`.
bool Trickle(int fd, const std::string& bytes, int pieces, std::chrono::milliseconds gap) {
  const std::size_t each = (bytes.size() + pieces - 1) / pieces;
  for (std::size_t at = 0; at < bytes.size(); at += each) {
    const std::string piece = bytes.substr(at, each);
    if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) return false;
    std::this_thread::sleep_for(gap);
  }
  return true;
}

// With the cap full of a wide churn's silent connections, one an address in
// a few networks, the player's network among them or not, no request of a
// player goes: a page kept alive and asked again, requests whose head or
// body trickles in over seconds, and a plain one on a new connection, all
// while the churn goes on. The player holds more connections than any
// churning address, and still closes one of theirs. The cap is seen full
// from the server's own counts, so the verdict does not depend on how fast
// the machine accepts.
TEST(ServicesWaitingRoom, AWideChurnOfSilentConnectionsClosesNoPlayersRequest) {
  zm_test::RaiseDescriptorLimit();
  struct Case {
    const char* what;
    int elsewhere;  // churning addresses in other networks, 250 to a /24
    int beside;     // churning addresses in the player's own /24
  };
  const Case cases[] = {
      {"1,750 addresses in 7 networks", 1750, 0},
      {"253 addresses of the player's network and 1,500 others", 1500, 253},
  };
  const std::string body = "{\"login\":\"Alice\",\"password\":\"a long enough password\"}";
  const std::string post = "POST /sign-in HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
  const std::string get = "GET /page HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services::HttpSettings settings;
    settings.connectionLimit = 256;
    settings.workers = 4;
    services::HttpServer server(settings);
    server.Get("/page", [](const services::Request&, services::Response& res) { res.status = 200; });
    server.Post("/sign-in", [](const services::Request& req, services::Response& res) {
      res.status = req.body.empty() ? 400 : 200;
    });
    const int port = server.Listen("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread running([&] { server.Run(); });

    const char* player = "127.6.0.254";
    const int page = zm_test::ConnectFrom(player, port);
    ASSERT_GE(page, 0);
    ASSERT_TRUE(Trickle(page, get, 1, std::chrono::milliseconds(0)));
    EXPECT_EQ(StatusOn(page), 200);

    std::vector<std::string> churners;
    for (int i = 0; i < c.beside; ++i) churners.push_back("127.6.0." + std::to_string(1 + i));
    for (int i = 0; i < c.elsewhere; ++i) {
      churners.push_back("127.7." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250));
    }
    WideChurn churn(port, churners);
    // Full, with newcomers waiting, and the churn closed by the server: the
    // players come from here on.
    ASSERT_TRUE(zm_test::WaitUntil(
        [&] {
          const services::Admission::Counts now = server.admission();
          return now.places >= settings.connectionLimit && churn.closed() > 0;
        },
        std::chrono::seconds(300)))
        << server.admission().places << " places taken";

    const int byHead = zm_test::ConnectFrom(player, port);
    const int byBody = zm_test::ConnectFrom(player, port);
    ASSERT_GE(byHead, 0);
    ASSERT_GE(byBody, 0);
    std::thread slowBody([&] {
      EXPECT_TRUE(Trickle(byBody, post, 1, std::chrono::milliseconds(0)));
      EXPECT_TRUE(Trickle(byBody, body, 20, std::chrono::milliseconds(200)));
    });
    EXPECT_TRUE(Trickle(byHead, post + body, 20, std::chrono::milliseconds(200)));
    slowBody.join();
    ASSERT_TRUE(Trickle(page, get, 1, std::chrono::milliseconds(0)));
    EXPECT_EQ(StatusOn(page), 200) << "the page asked again";
    EXPECT_EQ(StatusOn(byHead), 200) << "the trickled head";
    EXPECT_EQ(StatusOn(byBody), 200) << "the trickled body";
    const int plain = zm_test::ConnectFrom(player, port);
    ASSERT_TRUE(Trickle(plain, post + body, 1, std::chrono::milliseconds(0)));
    EXPECT_EQ(StatusOn(plain), 200) << "a plain request on a new connection";
    const std::size_t closed = churn.closed();
    churn.Stop();
    EXPECT_GT(closed, 0u);
    for (const int fd : {page, byHead, byBody, plain}) ::close(fd);
    server.Stop();
    running.join();
  }
}

}  // namespace
}  // namespace zm_services_test
