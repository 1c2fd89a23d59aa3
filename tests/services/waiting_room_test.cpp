// The HTTP server's room for new connections past its cap, on loopback:
// clients that reset or close while they wait, by the thousand, leave the
// counts as they were, and a newcomer still waits for its place and is
// answered once one frees.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

}  // namespace
}  // namespace zm_services_test
