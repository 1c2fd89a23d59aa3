// The service's connections as hostile and careless clients use them: many
// slow or idle connections from one address, held assignment polls, uploads
// without their token, requests sent back to back on one connection, and an
// address that opens more than its share.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/services/services_fixture.h"
#include "tests/support/connect_from.h"
#include "tests/support/stand_in_game_backend.h"

namespace zm_services_test {
namespace {

struct RawAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

// A plain TCP connection to the service from a chosen loopback address, to
// send what no well-behaved client library would.
class RawConnection {
 public:
  RawConnection(const std::string& origin, const char* from = "127.0.0.1") {
    fd_ = zm_test::ConnectFrom(from, std::stoi(origin.substr(origin.rfind(':') + 1)));
  }
  ~RawConnection() { Close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  bool Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
  }

  // The next answer on the connection; status 0 when it closed first.
  RawAnswer Read() {
    RawAnswer answer;
    std::size_t end = std::string::npos;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return answer;
    }
    answer.head = pending_.substr(0, end + 4);
    pending_.erase(0, end + 4);
    std::size_t length = 0;
    std::smatch found;
    if (std::regex_search(answer.head, found, std::regex("Content-Length: ([0-9]+)", std::regex::icase))) {
      length = std::stoul(found[1].str());
    }
    while (pending_.size() < length) {
      if (!Fill()) return answer;
    }
    answer.body = pending_.substr(0, length);
    pending_.erase(0, length);
    answer.status = std::stoi(answer.head.substr(9, 3));
    return answer;
  }

  // Closed with a reset, as a client that goes without a word.
  void Reset() {
    if (fd_ < 0) return;
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    Close();
  }

  // Sends nothing more: the service reads the end of the stream.
  void EndSending() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
  }

  // True once the service has closed the connection without answering;
  // false when it answered, or kept it open past the read's wait.
  bool ClosedByPeer() {
    while (Fill()) {
    }
    return pending_.empty() && !waitedOut_;
  }

  // Whether the service has closed the connection by now, without waiting.
  bool Ended() {
    if (fd_ < 0) return true;
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, 0) <= 0) return false;
    char byte = 0;
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }

 private:
  // More bytes, waiting at most a generous while for a loaded machine.
  bool Fill() {
    if (fd_ < 0) return false;
    pollfd wait{fd_, POLLIN, 0};
    if (::poll(&wait, 1, 60000) <= 0) {
      waitedOut_ = true;
      return false;
    }
    char buffer[16384];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string pending_;
  bool waitedOut_ = false;  // a read found the connection open and silent
};

std::string Head(const std::string& method, const std::string& path, const std::string& more = "") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more + "\r\n";
}

long FromStatus(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

class ConnectionsTest : public ServicesTest {
 protected:
  std::string SignedIn() {
    AddPlayer("Alice");
    return Login("Alice")["accessToken"];
  }
};

TEST_P(ConnectionsTest, SlowAndIdleConnectionsFromOneAddressLeaveOtherClientsServedWithoutAThreadEach) {
  zm_test::RaiseDescriptorLimit();
  Start({"--connections-per-address", "0"});
  const std::string token = SignedIn();
  // More connections than a thread for each would allow: half trickle a
  // head that never ends, half were answered once and stay open, idle.
  constexpr int kEach = 300;
  std::vector<std::unique_ptr<RawConnection>> slow;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < kEach; ++i) {
    slow.push_back(std::make_unique<RawConnection>(origin_, "127.0.0.2"));
    ASSERT_TRUE(slow.back()->Send("GET /v1/game/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")) << i;
    idle.push_back(std::make_unique<RawConnection>(origin_, "127.0.0.2"));
    ASSERT_TRUE(idle.back()->Send(Head("GET", "/v1/game/me", "Authorization: Bearer " + token + "\r\n"))) << i;
    ASSERT_EQ(idle.back()->Read().status, 200) << i;
  }
  for (int round = 0; round < 3; ++round) {
    for (auto& connection : slow) ASSERT_TRUE(connection->Send("x"));
    for (int i = 0; i < 10; ++i) {
      const Reply me = Get("/v1/game/me", token);
      EXPECT_EQ(me.status, 200) << me.text;
      EXPECT_EQ(me.body["displayName"], "Alice");
    }
  }
  const long threads = FromStatus(service_->pid(), "Threads");
  EXPECT_GT(threads, 0);
  EXPECT_LT(threads, kEach) << "the waiting connections hold no thread each";
  // The idle ones are still served when they speak again.
  for (int i = 0; i < kEach; i += 50) {
    ASSERT_TRUE(idle[i]->Send(Head("GET", "/v1/game/me", "Authorization: Bearer " + token + "\r\n")));
    EXPECT_EQ(idle[i]->Read().status, 200) << i;
  }
}

TEST_P(ConnectionsTest, HeldAssignmentPollsWaitWithoutAThreadEachAndAnswerWhenTheServiceStops) {
  zm_test::RaiseDescriptorLimit();
  const zm_test::ServicesRun added = Verb({"--add-instance", kInstanceId, "--address", "127.0.0.1:9001"});
  ASSERT_EQ(added.code, 0) << added.err;
  const std::size_t at = added.out.find("secret ");
  const std::string secret = added.out.substr(at + 7, added.out.find('\n', at) - at - 7);
  Start({"--connections-per-address", "0"});
  const std::string token = SignedIn();
  constexpr int kHeld = 300;
  std::vector<std::unique_ptr<RawConnection>> held;
  const std::string poll = Head("GET", std::string("/internal/v1/instances/") + kInstanceId + "/assignment?wait=25",
                                "Authorization: Bearer " + secret + "\r\n");
  for (int i = 0; i < kHeld; ++i) {
    held.push_back(std::make_unique<RawConnection>(origin_, "127.0.0.2"));
    ASSERT_TRUE(held.back()->Send(poll)) << i;
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Get("/v1/game/me", token).status, 200);
  EXPECT_LT(FromStatus(service_->pid(), "Threads"), kHeld);
  // Stopping gives every held poll its answer before the service ends.
  std::vector<int> statuses;
  std::thread reader([&] {
    for (auto& connection : held) statuses.push_back(connection->Read().status);
  });
  EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
  service_.reset();
  reader.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kHeld);
}

TEST_P(ConnectionsTest, ABodyForAPathThatNeedsACallerIsRefusedFromItsHeadWhenTheCallerIsUnknown) {
  const std::filesystem::path maps = temp_.path() / "maps";
  std::filesystem::create_directories(maps);
  std::ofstream(maps / "arena.zmmap") << "map";
  const zm_test::ServicesRun publisher = Verb({"--add-publisher", "Atelier"});
  ASSERT_EQ(publisher.code, 0) << publisher.err;
  const std::string publisherToken = publisher.out.substr(publisher.out.find("token ") + 6, 43);
  Start({"--maps-dir", maps.string()});
  const std::string token = SignedIn();
  const std::string stranger(43, 'A');
  constexpr std::size_t kUpload = 15 * 1024 * 1024;
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    std::string bearer;
    std::size_t length;
    int status;
  };
  const std::vector<Case> cases = {
      {"map without a token", "PUT", "/api/maps/arena.zmmap", "", kUpload, 401},
      {"map with a stranger's token", "PUT", "/api/maps/arena.zmmap", stranger, kUpload, 401},
      {"map with a player's token", "PUT", "/api/maps/arena.zmmap", token, kUpload, 401},
      {"map past its limit from its publisher", "PUT", "/api/maps/arena.zmmap", publisherToken, 16 * 1024 * 1024 + 1,
       413},
      {"session without a token", "POST", "/v1/game/sessions", "", kUpload, 401},
      {"session with a stranger's token", "POST", "/v1/game/sessions", stranger, 1000, 401},
      {"session past the limit from a player", "POST", "/v1/game/sessions", token, 20000, 413},
      {"queue join without a token", "POST", "/v1/multiplayer/queue", "", 1000, 401},
      {"preferences without a token", "PUT", "/v1/game/preferences", "", kUpload, 401},
      {"purchase without a token", "POST", "/v1/game/shop/purchase", "", 1000, 401},
      {"redeem without a server secret", "POST", "/v1/server/tickets/redeem", stranger, kUpload, 401},
      {"instance event without its secret", "POST",
       std::string("/internal/v1/instances/") + kInstanceId + "/events", "", kUpload, 401},
  };
  const long before = FromStatus(service_->pid(), "VmRSS");
  for (const Case& c : cases) {
    // The head alone: an answer proves the body was never waited for.
    RawConnection connection(origin_);
    std::string more = "Content-Type: application/json\r\nContent-Length: " + std::to_string(c.length) + "\r\n";
    if (!c.bearer.empty()) more += "Authorization: Bearer " + c.bearer + "\r\n";
    ASSERT_TRUE(connection.Send(Head(c.method, c.path, more))) << c.what;
    const RawAnswer answer = connection.Read();
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.head << answer.body;
    EXPECT_NE(answer.head.find("Connection: close"), std::string::npos) << c.what;
  }
  // Whole uploads sent by clients that read the answer after sending: each
  // refused, their bytes dropped rather than kept.
  constexpr int kUploads = 8;
  std::vector<int> statuses(kUploads);
  std::vector<std::thread> uploads;
  for (int i = 0; i < kUploads; ++i) {
    uploads.emplace_back([&, i] {
      httplib::Client client(origin_);
      client.set_read_timeout(60, 0);
      client.set_write_timeout(60, 0);
      const auto answer = client.Put("/api/maps/arena.zmmap", {{"Authorization", "Bearer " + stranger}},
                                     std::string(kUpload, 'm'), "application/octet-stream");
      statuses[i] = answer ? answer->status : 0;
    });
  }
  for (std::thread& upload : uploads) upload.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), kUploads);
  const long after = FromStatus(service_->pid(), "VmRSS");
  EXPECT_LT(after - before, 40 * 1024) << "kB of resident memory for " << kUploads << " refused uploads";
  std::ifstream map(maps / "arena.zmmap");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(map), {}), "map");
}

// A small body most often arrives with its head; the token is then checked
// with the work, and must be refused as it would be from the head alone.
TEST_P(ConnectionsTest, ATokenSentWithItsWholeBodyIsRefusedAsFromItsHeadAndWritesNothing) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  AddPlayer("Carol");
  AddPlayer("Dave");
  AddServer(kServerId);
  Start();
  const std::string alice = Login("Alice")["accessToken"];
  const std::string bob = Login("Bob")["accessToken"];
  const std::string carol = Login("Carol")["accessToken"];
  const std::string dave = Login("Dave")["accessToken"];
  const auto openSession = [&](const std::string& token, const char* launch) {
    return "/v1/game/sessions/" +
           Post("/v1/game/sessions", {{"launchId", launch}, {"version", "1"}}, token).body["id"].get<std::string>() +
           "/heartbeat";
  };
  const std::string aliceBeat = openSession(alice, "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b");
  const std::string bobBeat = openSession(bob, "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633c");
  ASSERT_EQ(Post("/v1/game/logout", json::object(), carol).status, 200);
  ASSERT_EQ(Verb({"--ban", "Bob"}).code, 0);
  const std::string stranger(43, 'A');
  const std::string ticket = json{{"serverId", kServerId}}.dump();
  // Head and body in one write, so that the body is there with its head.
  const auto send = [&](const std::string& path, const std::string& token, const std::string& body) {
    RawConnection connection(origin_);
    EXPECT_TRUE(connection.Send(Head("POST", path,
                                     "Authorization: Bearer " + token + "\r\nContent-Type: application/json\r\n"
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                                body));
    return connection.Read();
  };
  const auto code = [](const RawAnswer& answer) {
    const json body = json::parse(answer.body, nullptr, false);
    return body.is_object() ? body.value("code", "") : "";
  };
  struct Case {
    const char* what;
    std::string path;
    std::string token;
    std::string body;
    int status;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"beat with a stranger's token and a broken body", aliceBeat, stranger, "{", 401, "unauthorized"},
      {"beat after the sign-in ended", aliceBeat, carol, R"({"sequence":100})", 401, "unauthorized"},
      {"beat of a banned player", bobBeat, bob, R"({"sequence":100})", 403, "account_banned"},
      {"beat of another player's session", aliceBeat, dave, R"({"sequence":100})", 404, "unknown_session"},
      {"beat of a session id that is no identifier", "/v1/game/sessions/x/heartbeat", stranger, R"({"sequence":1})",
       401, "unauthorized"},
      {"ticket with a stranger's token and a broken body", "/v1/game/join-tickets", stranger, "{", 401,
       "unauthorized"},
      {"ticket after the sign-in ended", "/v1/game/join-tickets", carol, ticket, 401, "unauthorized"},
      {"ticket of a banned player", "/v1/game/join-tickets", bob, ticket, 403, "account_banned"},
      {"ticket for an unregistered server", "/v1/game/join-tickets", dave,
       json{{"serverId", kOtherServerId}}.dump(), 404, "unknown_server"},
  };
  const auto before = Rows();
  for (const Case& c : cases) {
    const RawAnswer answer = send(c.path, c.token, c.body);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.head << answer.body;
    EXPECT_EQ(code(answer), c.code) << c.what;
  }
  EXPECT_EQ(Rows(), before);
  // None of the refused beats moved Alice's sequence on.
  const RawAnswer beat = send(aliceBeat, alice, R"({"sequence":7})");
  ASSERT_EQ(beat.status, 200) << beat.body;
  const json beaten = json::parse(beat.body, nullptr, false);
  EXPECT_EQ(beaten["player"]["displayName"], "Alice") << beat.body;
  EXPECT_TRUE(beaten["session"]["endedAt"].is_null()) << beat.body;
  EXPECT_EQ(send(aliceBeat, alice, R"({"sequence":6})").status, 409);
  const RawAnswer made = send("/v1/game/join-tickets", alice, ticket);
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(json::parse(made.body, nullptr, false)["serverId"], kServerId);
  SetClock(901);
  for (const std::string& path : {aliceBeat, std::string("/v1/game/join-tickets")}) {
    const RawAnswer expired = send(path, alice, path == aliceBeat ? R"({"sequence":8})" : ticket);
    EXPECT_EQ(expired.status, 401) << path;
    EXPECT_EQ(code(expired), "token_expired") << path;
  }
}

TEST_P(ConnectionsTest, RequestsSentBackToBackOnOneConnectionAreAnsweredInOrder) {
  Start();
  const std::string token = SignedIn();
  const std::string login = R"({"login":"Alice"})";
  RawConnection connection(origin_);
  ASSERT_TRUE(connection.Send(
      Head("GET", "/v1/game/me", "Authorization: Bearer " + token + "\r\n") + Head("GET", "/v1/game/nothing") +
      Head("POST", "/v1/game/password/login",
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(login.size()) + "\r\n") +
      login + Head("GET", "/v1/game/me")));
  const RawAnswer me = connection.Read();
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(json::parse(me.body, nullptr, false)["displayName"], "Alice") << me.body;
  EXPECT_EQ(connection.Read().status, 404);
  EXPECT_EQ(connection.Read().status, 400);
  EXPECT_EQ(connection.Read().status, 401);
  // The connection stays open for the next one.
  ASSERT_TRUE(connection.Send(Head("GET", "/v1/game/me", "Authorization: Bearer " + token + "\r\n")));
  EXPECT_EQ(connection.Read().status, 200);
}

TEST_P(ConnectionsTest, AnAddressPastItsShareOfConnectionsIsTurnedAwayAndOthersAreNot) {
  Start({"--connections-per-address", "4"});
  const std::string token = SignedIn();
  const std::string me = Head("GET", "/v1/game/me", "Authorization: Bearer " + token + "\r\n");
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawConnection>(origin_, "127.0.0.3"));
    ASSERT_TRUE(held.back()->Send(me));
    ASSERT_EQ(held.back()->Read().status, 200) << i;
  }
  {
    RawConnection fifth(origin_, "127.0.0.3");
    fifth.Send(me);
    EXPECT_TRUE(fifth.ClosedByPeer());
  }
  EXPECT_EQ(Get("/v1/game/me", token).status, 200) << "another address is served";
  // A closed connection gives its place back.
  held.front().reset();
  EXPECT_TRUE(zm_test::WaitUntil([&] {
    RawConnection again(origin_, "127.0.0.3");
    return again.Send(me) && again.Read().status == 200;
  }));
}

// The service run with 128 descriptors against far more connections than
// that: the addresses holding the most make room, with those of their
// connections that sent no whole request first, then the kept-alive ones
// idle the longest, so a player who knows the service is answered; a new
// connection is turned away only when none may make room.
TEST_P(ConnectionsTest, PastItsDescriptorsConnectionsWithoutARequestInHandMakeRoomForPlayers) {
  zm_test::RaiseDescriptorLimit();
  AddPlayer("Alice");
  // Two hashes: the player's two sign-ins; those that come later wait.
  const std::string budget = (temp_.path() / "hash-budget").string();
  std::ofstream(budget) << 2;
  service_ = std::make_unique<zm_test::ServicesProcess>(
      Args({"--listen", "127.0.0.1:0", "--threads", "8", "--hash-budget-file", budget}), std::chrono::seconds(60),
      std::vector<std::string>{"prlimit", "--nofile=128", "--"});
  origin_ = service_->origin();
  const std::string said = service_->Errors();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(said, found, std::regex("descriptors: 128; at most ([0-9]+) connections held at once")))
      << said;
  const int cap = std::stoi(found[1].str());
  // The sign-ins that fill it below must all find room to wait for a hash.
  ASSERT_LE(cap, 32) << "room is kept for the database, the hash helpers and files";
  const std::string login = json{{"login", "Alice"}, {"password", kPassword}}.dump();
  const auto signIn = [&] {
    return Send(origin_, "POST", "/v1/game/password/login", login, "", "application/json", {}, "127.0.30.1");
  };
  const Reply first = signIn();
  ASSERT_EQ(first.status, 200) << first.text;
  const std::string me =
      Head("GET", "/v1/game/me", "Authorization: Bearer " + first.body["accessToken"].get<std::string>() + "\r\n");
  const auto keptAlive = [&](const char* from) {
    auto connection = std::make_unique<RawConnection>(origin_, from);
    EXPECT_TRUE(connection->Send(me));
    EXPECT_EQ(connection->Read().status, 200) << from;
    return connection;
  };
  // Each from an address of its own: none holds more than its share.
  std::vector<std::unique_ptr<RawConnection>> kept;
  for (int i = 0; i < 8; ++i) kept.push_back(keptAlive(("127.0.31." + std::to_string(i + 1)).c_str()));

  // Four times the descriptors in connections that send part of a body,
  // then nothing at all, each address under its share; the player's is the
  // newest.
  const std::string partBody =
      Head("POST", "/v1/game/password/login", "Content-Type: application/json\r\nContent-Length: 100\r\n") + "{";
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (int i = 0; i < 512; ++i) {
    const std::string from = "127.0.32." + std::to_string(1 + i / 250);
    flood.push_back(std::make_unique<RawConnection>(origin_, from.c_str()));
    ASSERT_TRUE(flood.back()->open()) << i;
    if (i < 150) {
      ASSERT_TRUE(flood.back()->Send(partBody)) << i;
    }
  }
  const Reply again = signIn();
  EXPECT_EQ(again.status, 200) << again.text;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_TRUE(kept[i]->Send(me));
    EXPECT_EQ(kept[i]->Read().status, 200) << "kept-alive " << i << " outlasts the flood";
  }
  flood.clear();

  // As many new kept-alive connections as the cap, each from a network of
  // its own: the older ones go, their network holding the most.
  std::vector<std::unique_ptr<RawConnection>> newer;
  for (int i = 0; i < cap; ++i) newer.push_back(keptAlive(("127.0." + std::to_string(40 + i) + ".1").c_str()));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Well before their idle minute is up.
    EXPECT_TRUE(zm_test::WaitUntil([&] { return kept[i]->Ended(); }, std::chrono::seconds(20))) << i;
  }
  for (int i = 0; i < cap; i += 16) {
    ASSERT_TRUE(newer[i]->Send(me));
    EXPECT_EQ(newer[i]->Read().status, 200) << i;
  }

  // Sign-ins waiting for their hash are requests in hand: once they fill
  // the cap, a new connection is closed at once, and gets in when one of
  // them ends.
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto waiting = [&] {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COALESCE(SUM(count), 0) FROM rate_limits WHERE key LIKE 'sign-in-address:127.0.36.%'")
        .rows.at(0)
        .Int(0);
  };
  std::vector<std::unique_ptr<RawConnection>> guesses;
  for (int i = 0; i < cap; ++i) {
    const std::string from = "127.0.36." + std::to_string(i + 1);
    const std::string guess = json{{"login", "nobody " + std::to_string(i)}, {"password", "guess"}}.dump();
    const std::string fields = "Content-Type: application/json\r\nContent-Length: " + std::to_string(guess.size()) + "\r\n";
    guesses.push_back(std::make_unique<RawConnection>(origin_, from.c_str()));
    ASSERT_TRUE(guesses.back()->Send(Head("POST", "/v1/game/password/login", fields) + guess)) << i;
    // Counted, so held, before the next comes.
    ASSERT_TRUE(zm_test::WaitUntil([&] { return waiting() == i + 1; })) << i;
  }
  {
    RawConnection refused(origin_, "127.0.35.1");
    refused.Send(me);
    EXPECT_TRUE(refused.ClosedByPeer());
  }
  guesses.front().reset();
  EXPECT_TRUE(zm_test::WaitUntil([&] {
    RawConnection later(origin_, "127.0.35.1");
    return later.Send(me) && later.Read().status == 200;
  }));
}

// A connection waiting for room whose client sent part of a request and
// then stopped sending takes no player's place: once its address holds
// nothing, it would otherwise close the oldest kept-alive page when let in,
// to find only the end of its stream.
TEST_P(ConnectionsTest, AClientThatStoppedSendingWhileWaitingForRoomClosesNoPlayersConnection) {
  zm_test::RaiseDescriptorLimit();
  AddPlayer("Alice");
  service_ = std::make_unique<zm_test::ServicesProcess>(Args({"--listen", "127.0.0.1:0"}), std::chrono::seconds(60),
                                                        std::vector<std::string>{"prlimit", "--nofile=128", "--"});
  origin_ = service_->origin();
  std::smatch found;
  const std::string said = service_->Errors();
  ASSERT_TRUE(std::regex_search(said, found, std::regex("at most ([0-9]+) connections held at once"))) << said;
  const int cap = std::stoi(found[1].str());
  const json signedIn = Login("Alice");
  const std::string me =
      Head("GET", "/v1/game/me", "Authorization: Bearer " + signedIn["accessToken"].get<std::string>() + "\r\n");
  const auto keptAlive = [&](const std::string& from) {
    auto connection = std::make_unique<RawConnection>(origin_, from.c_str());
    EXPECT_TRUE(connection->Send(me));
    EXPECT_EQ(connection->Read().status, 200) << from;
    return connection;
  };
  // The cap filled with kept-alive pages, each from a network of its own.
  const auto addressOf = [](int i) { return "127.0." + std::to_string(60 + i) + ".1"; };
  std::vector<std::unique_ptr<RawConnection>> pages;
  for (int i = 0; i < cap; ++i) pages.push_back(keptAlive(addressOf(i)));
  // Each page's address would hold two: none may make room for them, so
  // they wait, and each client sends a head and part of its body and stops.
  // The service goes by when it saw each page go idle, which the order the
  // answers were read in does not tell, so every page has one beside it.
  std::vector<std::unique_ptr<RawConnection>> leaving;
  for (int i = 0; i < cap; ++i) {
    leaving.push_back(std::make_unique<RawConnection>(origin_, addressOf(i).c_str()));
    ASSERT_TRUE(leaving.back()->Send(
        "POST /v1/game/password/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{"));
    leaving.back()->EndSending();
  }
  // A newcomer closes the page idle the longest, so that the address of the
  // one waiting beside it holds nothing any more and the cap is full again.
  const auto came = std::chrono::steady_clock::now();
  const auto since = [&] {
    return std::to_string(
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - came).count()) +
           " ms after the newcomer came";
  };
  const auto newcomer = keptAlive("127.0.99.1");
  const std::string answered = since();
  // Well within the kept-alive pages' idle deadline, which would close
  // them all the same.
  std::size_t closed = pages.size();
  EXPECT_TRUE(zm_test::WaitUntil(
      [&] {
        const auto ended = std::find_if(pages.begin(), pages.end(), [](const auto& page) { return page->Ended(); });
        closed = static_cast<std::size_t>(ended - pages.begin());
        return ended != pages.end();
      },
      std::chrono::seconds(20)))
      << "every page still open " << since() << ", answered " << answered << "\n" << service_->Errors();
  // Turned away once their wait is over, unanswered.
  for (std::size_t i = 0; i < leaving.size(); ++i) {
    EXPECT_TRUE(leaving[i]->ClosedByPeer()) << "beside page " << i << ", " << since() << ", answered " << answered;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i == closed) continue;
    ASSERT_TRUE(pages[i]->Send(me));
    EXPECT_EQ(pages[i]->Read().status, 200) << "page " << i << " kept its place; page " << closed << " made room";
  }
  ASSERT_TRUE(newcomer->Send(me));
  EXPECT_EQ(newcomer->Read().status, 200);
}

// A non-blocking connection from `from` that sends nothing, as a flood opens
// them by the thousand; -1 when it could not be made. Its port is picked at
// connect, so that many source addresses share the port range. A receive
// buffer, when given, is set before the connection is made.
int SilentConnection(const char* from, int port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (!zm_test::BindFrom(fd, from)) {
    ::close(fd);
    return -1;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  pollfd wait{fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  if ((::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 &&
       (errno != EINPROGRESS || ::poll(&wait, 1, 2000) != 1)) ||
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool EndedByPeer(int fd) {
  char byte = 0;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

int PortOf(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

// Addresses that open connections without end on a thread of their own,
// each keeping `keep` of its own open at most, and count the ones the
// service closed. `send` is written on each one as it opens.
class Churn {
 public:
  Churn(int port, std::vector<std::string> addresses, std::size_t keep, std::string send = "", int receiveBuffer = 0)
      : thread_([this, port, addresses = std::move(addresses), keep, send = std::move(send), receiveBuffer] {
          std::vector<std::deque<int>> open(addresses.size());
          while (!stop_) {
            for (std::size_t a = 0; a < addresses.size() && !stop_; ++a) {
              std::deque<int>& own = open[a];
              // Those the service closed are counted and let go first.
              for (auto fd = own.begin(); fd != own.end();) {
                if (!EndedByPeer(*fd)) {
                  ++fd;
                  continue;
                }
                ::close(*fd);
                fd = own.erase(fd);
                ++closed_;
              }
              const int fd = SilentConnection(addresses[a].c_str(), port, receiveBuffer);
              if (fd < 0) continue;
              ++opened_;
              if (!send.empty()) (void)!::send(fd, send.data(), send.size(), MSG_NOSIGNAL);
              own.push_back(fd);
              if (own.size() > keep) {
                ::close(own.front());
                own.pop_front();
              }
            }
            // Loopback's port range and a loaded machine bound the pace.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          for (const std::deque<int>& own : open) {
            for (const int fd : own) ::close(fd);
          }
        }) {}
  ~Churn() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t opened() const { return opened_; }
  std::size_t closed() const { return closed_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> opened_{0};
  std::atomic<std::size_t> closed_{0};
  std::thread thread_;
};

// `count` loopback addresses under `prefix` ("127.1."), two hundred to a /24.
std::vector<std::string> Addresses(int count, const char* prefix) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) {
    addresses.push_back(std::string(prefix) + std::to_string(i / 200) + "." + std::to_string(1 + i % 200));
  }
  return addresses;
}

// Sends `bytes` in `pieces` spread over `over`.
bool Trickle(RawConnection& connection, const std::string& bytes, int pieces, std::chrono::milliseconds over) {
  const std::size_t each = (bytes.size() + pieces - 1) / pieces;
  for (std::size_t at = 0; at < bytes.size(); at += each) {
    if (!connection.Send(bytes.substr(at, each))) return false;
    std::this_thread::sleep_for(over / pieces);
  }
  return true;
}

long ResidentKib(pid_t pid) { return FromStatus(pid, "VmRSS"); }

// Past the cap, a churn of silent connections from a few addresses closes
// only their own: a player whose sign-in trickles in over seconds, from its
// head or from its body, and a kept-alive page asked for again later are
// answered. At the shipped settings the per-address share lets seven
// addresses fill the cap of 2,048 descriptors and a hundred share the
// default's; both are scaled down here with the share and the limit.
TEST_P(ConnectionsTest, AChurnFromAFewAddressesClosesOnlyItsOwnConnections) {
  zm_test::RaiseDescriptorLimit();
  AddPlayer("Alice");
  struct Case {
    const char* what;
    int descriptors;
    const char* share;  // connections per address
    int churners;
  };
  const Case cases[] = {
      {"ten addresses, each a seventh of the cap", 256, "16", 10},
      {"a hundred addresses under the default share", 1024, "256", 100},
  };
  const std::string login = json{{"login", "Alice"}, {"password", kPassword}}.dump();
  const std::string loginFields =
      "Content-Type: application/json\r\nContent-Length: " + std::to_string(login.size()) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service_ = std::make_unique<zm_test::ServicesProcess>(
        Args({"--listen", "127.0.0.1:0", "--threads", "8", "--connections-per-address", c.share}),
        std::chrono::seconds(60),
        std::vector<std::string>{"prlimit", "--nofile=" + std::to_string(c.descriptors), "--"});
    origin_ = service_->origin();
    const Reply first = Send(origin_, "POST", "/v1/game/password/login", login, "", "application/json", {}, "127.0.9.1");
    ASSERT_EQ(first.status, 200) << first.text;
    const std::string me =
        Head("GET", "/v1/game/me", "Authorization: Bearer " + first.body["accessToken"].get<std::string>() + "\r\n");
    RawConnection page(origin_, "127.0.9.3");
    ASSERT_TRUE(page.Send(me));
    ASSERT_EQ(page.Read().status, 200);

    Churn churn(PortOf(origin_), Addresses(c.churners, "127.1."), 400);
    ASSERT_TRUE(zm_test::WaitUntil([&] { return churn.closed() > 0; })) << "the churn fills the cap";
    RawConnection byHead(origin_, "127.0.9.1");
    RawConnection byBody(origin_, "127.0.9.2");
    std::thread body([&] {
      EXPECT_TRUE(byBody.Send(Head("POST", "/v1/game/password/login", loginFields)));
      EXPECT_TRUE(Trickle(byBody, login, 20, std::chrono::milliseconds(4000)));
    });
    EXPECT_TRUE(Trickle(byHead, Head("POST", "/v1/game/password/login", loginFields) + login, 20,
                        std::chrono::milliseconds(4000)));
    body.join();
    // The page's second request, four seconds after its first.
    ASSERT_TRUE(page.Send(me));
    const RawAnswer pageAgain = page.Read();
    const RawAnswer headAnswer = byHead.Read();
    const RawAnswer bodyAnswer = byBody.Read();
    const std::size_t closed = churn.closed();
    churn.Stop();
    EXPECT_EQ(headAnswer.status, 200) << headAnswer.head << headAnswer.body;
    EXPECT_EQ(bodyAnswer.status, 200) << bodyAnswer.head << bodyAnswer.body;
    EXPECT_EQ(pageAgain.status, 200) << pageAgain.head;
    // The churn went on past the cap all along: the room was made of its own.
    EXPECT_GT(closed, static_cast<std::size_t>(c.descriptors)) << churn.opened() << " opened";
    EXPECT_EQ(service_->Stop(SIGTERM), 0) << service_->Errors();
    service_.reset();
  }
}

// Readers of a large download that take nothing fill the cap with answers
// being written, in waves; such an answer may make room once a piece of it
// has waited a second, so a player who signed in from here before signs in
// again through every wave, and an honest reader's download completes.
TEST_P(ConnectionsTest, SlowReadersOfADownloadMakeRoomForPlayersAndHonestDownloads) {
  zm_test::RaiseDescriptorLimit();
  AddPlayer("Alice");
  const std::filesystem::path content = temp_.path() / "content";
  std::filesystem::create_directories(content);
  const std::string hash(64, 'c');
  constexpr std::size_t kBlob = 8 * 1024 * 1024;
  {
    std::ofstream blob(content / (hash + ".blob"), std::ios::binary);
    std::string block(1024 * 1024, 'z');
    for (std::size_t i = 0; i < kBlob / block.size(); ++i) blob << block;
  }
  service_ = std::make_unique<zm_test::ServicesProcess>(
      Args({"--listen", "127.0.0.1:0", "--threads", "8", "--connections-per-address", "48", "--content-dir",
            content.string()}),
      std::chrono::seconds(60), std::vector<std::string>{"prlimit", "--nofile=512", "--"});
  origin_ = service_->origin();
  const std::string login = json{{"login", "Alice"}, {"password", kPassword}}.dump();
  const auto signIn = [&] {
    return Send(origin_, "POST", "/v1/game/password/login", login, "", "application/json", {}, "127.0.9.1");
  };
  ASSERT_EQ(signIn().status, 200) << "the place is known from now on";
  const std::string download = Head("GET", "/api/map-content/blobs/" + hash);
  // Eight addresses, each past the cap's eighth, that never read: were each
  // download's file not counted beside its socket, they would take every
  // descriptor the database and the hashes need.
  const std::vector<std::string> readers = Addresses(8, "127.2.");
  std::vector<int> statuses;
  std::size_t honest = 0;
  std::thread honestReader([&] {
    httplib::Client client(origin_);
    client.set_socket_options([](socket_t sock) { zm_test::BindFrom(sock, "127.0.9.5"); });
    client.set_read_timeout(60, 0);
    // Once the waves have filled the cap.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto got = client.Get(("/api/map-content/blobs/" + hash).c_str());
    if (got && got->status == 200) honest = got->body.size();
  });
  for (int wave = 0; wave < 3; ++wave) {
    std::vector<int> held;
    for (int i = 0; i < 8 * 48; ++i) {
      const int fd = SilentConnection(readers[i % readers.size()].c_str(), PortOf(origin_), 4096);
      if (fd < 0) continue;
      (void)!::send(fd, download.data(), download.size(), MSG_NOSIGNAL);
      held.push_back(fd);
    }
    for (int i = 0; i < 5; ++i) {
      statuses.push_back(signIn().status);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (const int fd : held) ::close(fd);
  }
  honestReader.join();
  std::string said;
  for (const int status : statuses) said += " " + std::to_string(status);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), static_cast<long>(statuses.size())) << said;
  EXPECT_EQ(honest, kBlob);
}

// The cap full of held polls, which no newcomer closes, and every waiting
// place taken by the addresses of one network: a player of another network
// waits in the place of the newest of theirs, rather than being closed at
// once, and signs in once the polls end.
TEST_P(ConnectionsTest, APlayerWaitsForRoomWhenTheAddressesOfOneNetworkTakeTheWaitingPlaces) {
  zm_test::RaiseDescriptorLimit();
  AddPlayer("Alice");
  const zm_test::ServicesRun added = Verb({"--add-instance", kInstanceId, "--address", "127.0.0.1:9001"});
  ASSERT_EQ(added.code, 0) << added.err;
  const std::size_t at = added.out.find("secret ");
  const std::string secret = added.out.substr(at + 7, added.out.find('\n', at) - at - 7);
  service_ = std::make_unique<zm_test::ServicesProcess>(
      Args({"--listen", "127.0.0.1:0", "--threads", "8", "--connections-per-address", "0"}), std::chrono::seconds(60),
      std::vector<std::string>{"prlimit", "--nofile=256", "--"});
  origin_ = service_->origin();
  const std::string said = service_->Errors();
  std::smatch found;
  ASSERT_TRUE(std::regex_search(said, found, std::regex("at most ([0-9]+) connections held at once"))) << said;
  const int cap = std::stoi(found[1].str());
  // Each poll's client has sent all it will: the interim answer says that
  // its request is held.
  const std::string poll = Head("GET", std::string("/internal/v1/instances/") + kInstanceId + "/assignment?wait=25",
                                "Authorization: Bearer " + secret + "\r\n");
  std::vector<std::unique_ptr<RawConnection>> polls;
  for (int i = 0; i < cap; ++i) {
    polls.push_back(std::make_unique<RawConnection>(origin_, "127.0.8.1"));
    ASSERT_TRUE(polls.back()->Send(poll)) << i;
    polls.back()->EndSending();
  }
  for (auto& held : polls) ASSERT_EQ(held->Read().status, 102);
  // Two silent connections from each of forty addresses of one /24: as
  // many as there are waiting places wait, the others are closed.
  constexpr std::size_t kPlaces = 32;
  std::vector<int> flood;
  for (const std::string& from : Addresses(40, "127.4.")) {
    for (int i = 0; i < 2; ++i) {
      const int fd = SilentConnection(from.c_str(), PortOf(origin_));
      ASSERT_GE(fd, 0);
      flood.push_back(fd);
    }
  }
  const auto closed = [&] {
    return static_cast<std::size_t>(std::count_if(flood.begin(), flood.end(), EndedByPeer));
  };
  ASSERT_TRUE(zm_test::WaitUntil([&] { return closed() >= flood.size() - kPlaces; })) << closed();
  const std::string login = json{{"login", "Alice"}, {"password", kPassword}}.dump();
  std::atomic<bool> answered{false};
  Reply signIn;
  std::thread player([&] {
    signIn = Send(origin_, "POST", "/v1/game/password/login", login, "", "application/json", {}, "127.0.9.1");
    answered = true;
  });
  // The player waits (one of the network's waiters was closed for it), or
  // was closed at once: the polls end either way.
  EXPECT_TRUE(zm_test::WaitUntil([&] { return answered || closed() > flood.size() - kPlaces; }));
  for (auto& held : polls) held->Reset();
  player.join();
  EXPECT_EQ(signIn.status, 200) << signIn.text;
  for (const int fd : flood) ::close(fd);
}

// Many connections each hold a whole head and part of a body, far more
// bytes than the budget for incomplete requests: the connections of the
// addresses holding the most are closed to keep within it, a player still
// signs in, and the memory is given back once the connections are gone.
// The race build's allocator keeps what it was given and shadows every page
// several times over: the resident size tells nothing of the budget there.
// The address sanitizer's keeps its pages too, but adds a bounded share.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZM_RESIDENT_SIZE_UNTOLD
#endif
#if __has_feature(address_sanitizer)
#define ZM_RESIDENT_SIZE_KEPT
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZM_RESIDENT_SIZE_UNTOLD
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZM_RESIDENT_SIZE_KEPT
#endif

TEST_P(ConnectionsTest, IncompleteRequestsStayWithinTheirMemoryBudgetAndGiveItBack) {
  zm_test::RaiseDescriptorLimit();
  AddPlayer("Alice");
  constexpr int kBudgetMib = 8;
  // The sanitizer's allocator would keep freed memory aside for a while.
  service_ = std::make_unique<zm_test::ServicesProcess>(
      Args({"--listen", "127.0.0.1:0", "--threads", "8", "--request-memory", std::to_string(kBudgetMib)}),
      std::chrono::seconds(60),
      std::vector<std::string>{"env", "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=0",
                               "prlimit", "--nofile=2048", "--"});
  origin_ = service_->origin();
  const std::string login = json{{"login", "Alice"}, {"password", kPassword}}.dump();
  const auto signIn = [&] {
    return Send(origin_, "POST", "/v1/game/password/login", login, "", "application/json", {}, "127.0.9.1");
  };
  ASSERT_EQ(signIn().status, 200);
  // Settle what the first requests allocate once for good.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(signIn().status, 200);
  const long start = ResidentKib(service_->pid());
  // A head just under its limit, and most of a body of the largest size.
  const std::string head = Head("POST", "/v1/game/password/login",
                                "Content-Type: application/json\r\nContent-Length: 16384\r\nX-Pad: " +
                                    std::string(16 * 1024 - 200, 'p') + "\r\n");
  const std::string partBody = "{" + std::string(16 * 1024 - 100, ' ');
  const std::vector<std::string> from = Addresses(70, "127.3.");
  std::vector<std::unique_ptr<RawConnection>> load;
  long most = start;
  for (int i = 0; i < 1400; ++i) {
    load.push_back(std::make_unique<RawConnection>(origin_, from[i % from.size()].c_str()));
    load.back()->Send(head + partBody);
    if (i % 200 == 199) {
      EXPECT_EQ(signIn().status, 200) << i;
      most = std::max(most, ResidentKib(service_->pid()));
    }
  }
  std::size_t closed = 0;
  for (auto& connection : load) closed += connection->Ended() ? 1 : 0;
  most = std::max(most, ResidentKib(service_->pid()));
  // Held whole, these take some 90 MiB, and 120 MiB under the sanitizer,
  // whose allocator adds some 20 MiB of its own to what the budget holds.
#ifndef ZM_RESIDENT_SIZE_UNTOLD
  EXPECT_LT(most - start, 4 * kBudgetMib * 1024) << "kB more than at the start";
#endif
  EXPECT_GT(closed, 1000u) << "of " << load.size();
  EXPECT_EQ(signIn().status, 200);
  load.clear();
#if !defined(ZM_RESIDENT_SIZE_UNTOLD) && !defined(ZM_RESIDENT_SIZE_KEPT)
  // The sanitizer's allocator keeps the pages it was given; glibc's gives
  // them back when asked.
  long now = 0;
  EXPECT_TRUE(zm_test::WaitUntil(
      [&] {
        now = ResidentKib(service_->pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return now - start < kBudgetMib * 1024 / 2;
      },
      std::chrono::seconds(30)))
      << now - start << " kB more than at the start, " << most - start << " at most";
#endif
  EXPECT_EQ(signIn().status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionsTest, ::testing::Values("sqlite", "postgresql"), EngineName);

// A connection that sends nothing is given the time a head has, not the
// minute of a kept-alive one between requests; the database plays no part.
TEST(ServicesConnections, AConnectionThatSendsNothingIsClosedBeforeAnIdleKeptAliveOne) {
  zm_test::TempDir folder;
  zm_test::ServicesProcess service({"--state", folder.path().string(), "--listen", "127.0.0.1:0", "--threads", "2"});
  const std::string nothing = Head("GET", "/v1/game/nothing");
  RawConnection kept(service.origin());
  ASSERT_TRUE(kept.Send(nothing));
  ASSERT_EQ(kept.Read().status, 404);
  // Idle since after the kept-alive one.
  RawConnection silent(service.origin());
  ASSERT_TRUE(silent.open());
  EXPECT_TRUE(silent.ClosedByPeer());
  EXPECT_FALSE(kept.Ended());
  ASSERT_TRUE(kept.Send(nothing));
  EXPECT_EQ(kept.Read().status, 404);
  EXPECT_EQ(service.Stop(SIGTERM), 0) << service.Errors();
}

}  // namespace
}  // namespace zm_services_test
