// Password sign-ins against guessers with many addresses: the bounded queue
// of hashes and its order, the places an account knows, the turns of the
// addresses it does not know, and the grouping of IPv6 addresses.

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "services/address_group.h"
#include "services/store.h"
#include "tests/services/services_fixture.h"
#include "tests/services/wire_connection.h"
#include "tests/support/test_certificate_authority.h"
#include "tests/support/stand_in_game_backend.h"

namespace zm_services_test {
namespace {

using SignInLimitsTest = ServicesTest;

// What the service's hash queue holds at most: 8 waiting for each of its 4 hashes.
constexpr int kWaitingHashes = 32;

Reply LoginFrom(const std::string& origin, const std::string& from, const std::string& login,
                const std::string& password) {
  return ServicesTest::Send(origin, "POST", "/v1/game/password/login",
                            json{{"login", login}, {"password", password}}.dump(), "", "application/json", {}, from);
}

TEST_P(SignInLimitsTest, HashesWaitOffTheWorkersAndAFullQueueRefusesAtOnce) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  const std::string budget = (temp_.path() / "hash-budget").string();
  const auto allowHashes = [&](long long started) { std::ofstream(budget) << started; };
  allowHashes(1);
  // Fewer workers than waiting hashes on any machine of fewer than 31 cores.
  Start({"--threads", "1", "--hash-budget-file", budget});
  const std::string bob = Login("Bob")["accessToken"];
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto counted = [&] {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COUNT(*) FROM rate_limits WHERE key LIKE 'sign-in-address:127.0.9.%'").rows.at(0).Int(0);
  };

  // Guesses for unknown logins, one address each, that no hash may check yet;
  // each is sent once the one before has been counted, so they come one by one.
  // Written by the guessing threads while this one counts them.
  std::vector<std::atomic<int>> statuses(kWaitingHashes);
  const auto answered = [&](int status) {
    return std::count_if(statuses.begin(), statuses.end(), [status](const std::atomic<int>& s) { return s.load() == status; });
  };
  std::vector<std::thread> waiting;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < kWaitingHashes; ++i) {
    const std::string from = "127.0.9." + std::to_string(i + 1);
    waiting.emplace_back([&, i, from] { statuses[i] = LoginFrom(origin_, from, "nobody " + std::to_string(i), "guess").status; });
    while (counted() < i + 1 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The queue is full: more guesses are refused at once, and a signed-in
  // player's call is answered beside them.
  for (int i = 0; i < 4; ++i) {
    const Reply refused = LoginFrom(origin_, "127.0.10." + std::to_string(i + 1), "nobody else", "guess");
    EXPECT_EQ(refused.status, 429) << i;
    EXPECT_EQ(refused.Code(), "rate_limited");
  }
  EXPECT_EQ(Get("/v1/game/me", bob).status, 200);

  // A player from an address that has not failed pushes the newest guess
  // out, and its hash is the next one checked.
  std::thread alice([&] {
    const Reply signedIn = LoginFrom(origin_, "127.0.11.1", "Alice", kPassword);
    EXPECT_EQ(signedIn.status, 200) << signedIn.text;
  });
  while (answered(429) < 1 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(statuses.back().load(), 429) << "the newest guess gives its place up";
  allowHashes(2);
  alice.join();
  EXPECT_EQ(answered(401), 0) << "no guess was checked before the player";

  allowHashes(1000);
  for (std::thread& thread : waiting) thread.join();
  EXPECT_EQ(answered(401), kWaitingHashes - 1);
}

TEST_P(SignInLimitsTest, PlacesTheAccountKnowsAreCheckedOutsideTheStrangersTurns) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  Start();
  ASSERT_EQ(LoginFrom(origin_, "127.0.5.1", "Alice", kPassword).status, 200);
  Browser alicesBrowser(origin_, "127.0.5.2");
  alicesBrowser.Get("/signin");
  ASSERT_EQ(alicesBrowser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}).status, 303);
  ASSERT_FALSE(alicesBrowser.device.empty()) << "a browser that signs in is given a device cookie";
  Browser bobsBrowser(origin_, "127.0.5.3");
  bobsBrowser.Get("/signin");
  ASSERT_EQ(bobsBrowser.Submit("/signin", {{"login", "Bob"}, {"password", kPassword}}).status, 303);
  const std::string bobsDevice = bobsBrowser.device;
  bobsBrowser.Get("/signin");
  ASSERT_EQ(bobsBrowser.Submit("/signin", {{"login", "Bob"}, {"password", kPassword}}).status, 303);
  EXPECT_EQ(bobsBrowser.device, bobsDevice) << "a browser keeps its id for the account that knows it";
  // Bob's cookie planted in the browser Alice signs in with is not made
  // one of Alice's places: the browser is given an id of her own.
  Browser planted(origin_, "127.0.5.4");
  planted.device = bobsBrowser.device;
  planted.Get("/signin");
  ASSERT_EQ(planted.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}).status, 303);
  EXPECT_NE(planted.device, bobsBrowser.device);

  // Strangers reach the limit, and one more takes the turn of this second.
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(LoginFrom(origin_, "127.0.6." + std::to_string(i), "Alice", "guess").status, 401) << i;
  }
  // The clock turned back an hour: the next turn for the addresses Alice
  // does not know is an hour away, whatever time the test takes.
  SetClock(-3600);
  std::string forged = alicesBrowser.device;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  const struct {
    const char* what;
    std::string from;
    std::string password;
    std::string device;  // for the website; none: the API
    int status;
  } cases[] = {
      {"a stranger who has not failed", "127.0.6.12", "guess", "", 429},
      {"Alice from a new address", "127.0.7.1", kPassword, "", 429},
      {"Alice from a stranger's address", "127.0.6.1", kPassword, "", 429},
      {"Alice from an address she signed in from", "127.0.5.1", kPassword, "", 200},
      {"a new browser at an address Alice signed in from", "127.0.5.2", kPassword, "none", 303},
      {"Alice's browser from a new address", "127.0.7.2", kPassword, alicesBrowser.device, 303},
      {"Bob's browser from a new address", "127.0.7.3", kPassword, bobsBrowser.device, 429},
      {"the browser Bob's cookie was planted in, from a new address", "127.0.7.5", kPassword, planted.device, 303},
      {"a forged device cookie", "127.0.7.4", kPassword, forged, 429},
  };
  for (const auto& c : cases) {
    if (c.device.empty()) {
      const Reply reply = LoginFrom(origin_, c.from, "Alice", c.password);
      EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
      if (c.status == 429) { EXPECT_EQ(reply.Code(), "rate_limited") << c.what; }
      continue;
    }
    Browser browser(origin_, c.from);
    if (c.device != "none") browser.device = c.device;
    browser.Get("/signin");
    const Reply reply = browser.Submit("/signin", {{"login", "Alice"}, {"password", c.password}});
    EXPECT_EQ(reply.status, c.status) << c.what;
  }
}

TEST_P(SignInLimitsTest, AnAccountKeepsItsMostRecentPlacesAndFailuresKeepNone) {
  AddPlayer("Alice");
  Start({"--rate-limits", "1000,1000,100,100"});
  const auto places = [&] { return Rows()["known_places"]; };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginFrom(origin_, "127.0.8.1", "Alice", "guess").status, 401);
  EXPECT_EQ(places(), 0);
  for (int i = 1; i <= services::kKnownPlacesPerAccount + 8; ++i) {
    ASSERT_EQ(LoginFrom(origin_, "127.0.8." + std::to_string(i), "Alice", kPassword).status, 200) << i;
  }
  EXPECT_EQ(places(), services::kKnownPlacesPerAccount);
}

// The children of the service: its hash helpers, and those that ended and
// were not reaped.
struct ServiceChildren {
  std::vector<pid_t> helpers;
  int defunct = 0;
};

// The whole of a file under /proc, or nothing when its process ended while
// it was read (the read then fails with "No such process").
std::string ProcText(const std::filesystem::path& path) {
  try {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return {};
  }
}

ServiceChildren ChildrenOfService(pid_t service) {
  ServiceChildren children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ProcText(entry.path() / "stat");
    const std::size_t after = text.rfind(')');
    if (after == std::string::npos || after + 4 > text.size()) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + after + 2, "%c %d", &state, &parent) != 2 || parent != service) continue;
    if (state == 'Z') {
      ++children.defunct;
      continue;
    }
    const std::string command = ProcText(entry.path() / "cmdline");
    if (command.find("--hash-helper") != std::string::npos) children.helpers.push_back(std::stoi(name));
  }
  return children;
}

// Lets the service have started `started` hashes in all. The file is
// replaced whole: a hash thread reading it half written would find no bound.
void AllowHashes(const std::string& budget, long long started) {
  const std::string written = budget + ".new";
  std::ofstream(written) << started;
  std::filesystem::rename(written, budget);
}

// A client that has sent all it will (a half-close) still reads its answer,
// a sign-in waiting for its hash as well as a device code, which needs none;
// while a hash waits it is told the request is under way, as HTTP/1.1 lets
// a server tell.
TEST_P(SignInLimitsTest, AClientThatHasFinishedSendingIsStillAnswered) {
  AddPlayer("Alice");
  const std::string budget = (temp_.path() / "hash-budget").string();
  AllowHashes(budget, 0);
  Start({"--hash-budget-file", budget});
  const auto send = [&](WireConnection& connection, const std::string& path, const json& body) {
    const std::string text = body.dump();
    ASSERT_TRUE(connection.Send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text));
    connection.FinishSending();
  };
  std::string answer;
  WireConnection device(origin_);
  send(device, "/v1/game/device/start", {{"clientId", "zelmoran-native"}});
  EXPECT_EQ(device.Read(&answer), 200) << answer;
  EXPECT_NE(answer.find("deviceCode"), std::string::npos) << answer;

  WireConnection signIn(origin_);
  send(signIn, "/v1/game/password/login", {{"login", "Alice"}, {"password", kPassword}});
  EXPECT_EQ(signIn.Read(&answer), 102) << "the hash waits: " << answer;
  AllowHashes(budget, 1);
  EXPECT_EQ(signIn.Read(&answer), 200) << answer;
  EXPECT_NE(answer.find("accessToken"), std::string::npos) << answer;
  EXPECT_EQ(signIn.Read(), 0) << "then the connection ends";
}

// A half-closed client is looked at for its going while its answer waits:
// once it resets the connection, its sign-in is given up, its count given
// back, and its hash never runs.
TEST_P(SignInLimitsTest, AClientThatFinishedSendingAndThenResetsGivesItsSignInUp) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  const std::string budget = (temp_.path() / "hash-budget").string();
  AllowHashes(budget, 0);
  Start({"--hash-budget-file", budget});
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto counted = [&](const std::string& like) {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COALESCE(SUM(count), 0) FROM rate_limits WHERE key LIKE ?1", {like}).rows.at(0).Int(0);
  };
  const std::string body = json{{"login", "Alice"}, {"password", "guess"}}.dump();
  WireConnection guess(origin_, "", "127.0.19.1");
  ASSERT_TRUE(guess.Send("POST /v1/game/password/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  guess.FinishSending();
  EXPECT_EQ(guess.Read(), 102) << "the hash waits";
  EXPECT_EQ(counted("sign-in-address:%"), 1);
  guess.Reset();
  EXPECT_TRUE(zm_test::WaitUntil([&] { return counted("sign-in-address:%") == 0; })) << "it gives its count back";
  // The one hash allowed is Bob's, asked for behind it.
  std::thread signIn([&] {
    const Reply signedIn = LoginFrom(origin_, "127.0.19.2", "Bob", kPassword);
    EXPECT_EQ(signedIn.status, 200) << signedIn.text;
  });
  AllowHashes(budget, 1);
  signIn.join();
  EXPECT_EQ(counted("sign-in-failures%"), 0) << "the guess was never checked";
}

TEST_P(SignInLimitsTest, AHashWhoseHelperIsKilledIsNeitherAMatchNorAFailure) {
  // Hashes slow enough that a helper is killed while it runs one: each lasts
  // seconds, however slowly this test sees the new helper that runs it.
  const std::string slow = "12,262144";
  const zm_test::ServicesRun added =
      zm_test::RunServices(Args({"--argon2", slow, "--add-player", "Alice"}), std::string(kPassword) + "\n");
  ASSERT_EQ(added.code, 0) << added.err;
  Start({"--argon2", slow});
  const pid_t service = service_->pid();
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto failures = [&] {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COALESCE(SUM(count), 0) FROM rate_limits WHERE key LIKE 'sign-in-failures%'")
        .rows.at(0)
        .Int(0);
  };
  // Killed once, the hash runs again on a new helper; killed there too, the
  // sign-in is answered as an outage.
  const struct {
    int kills;
    int status;
  } cases[] = {{1, 200}, {2, 503}};
  for (const auto& c : cases) {
    // Helpers killed while idle are reaped, and the hash starts on a new one.
    for (const pid_t helper : ChildrenOfService(service).helpers) kill(helper, SIGKILL);
    EXPECT_TRUE(zm_test::WaitUntil([&] {
      const ServiceChildren children = ChildrenOfService(service);
      return children.helpers.empty() && children.defunct == 0;
    })) << "helpers that ended stay defunct";
    std::atomic<int> status{0};
    std::thread signIn([&] { status = LoginFrom(origin_, "127.0.12.1", "Alice", kPassword).status; });
    std::vector<pid_t> killed;
    for (int k = 0; k < c.kills; ++k) {
      pid_t running = 0;
      EXPECT_TRUE(zm_test::WaitUntil([&] {
        for (const pid_t helper : ChildrenOfService(service).helpers) {
          if (std::find(killed.begin(), killed.end(), helper) == killed.end()) running = helper;
        }
        return running != 0 || status != 0;
      }));
      if (running == 0) break;
      kill(running, SIGKILL);
      killed.push_back(running);
    }
    signIn.join();
    EXPECT_EQ(status.load(), c.status) << c.kills << " killed";
    EXPECT_EQ(failures(), 0) << c.kills << " killed";
  }
}

TEST_P(SignInLimitsTest, RequestsWhoseClientsWentAwayGiveTheirPlacesUpAndWriteNothing) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  const std::string budget = (temp_.path() / "hash-budget").string();
  const auto allowHashes = [&](long long started) { AllowHashes(budget, started); };
  allowHashes(0);
  Start({"--hash-budget-file", budget, "--rate-limits", "1000,1000,100,100"});
  const int port = std::stoi(origin_.substr(origin_.rfind(':') + 1));
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto counted = [&](const std::string& like) {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COALESCE(SUM(count), 0) FROM rate_limits WHERE key LIKE ?1", {like}).rows.at(0).Int(0);
  };
  // Twenty requests, each from an address of its own, sent whole and waiting
  // for a hash none may start; then their clients close their connections.
  const auto abandon = [&](const std::string& network, const std::string& countedAs,
                           const std::function<std::string(const std::string& from)>& request) {
    std::vector<int> sockets;
    for (int i = 1; i <= 20; ++i) {
      const std::string from = network + std::to_string(i);
      const std::string bytes = request(from);
      const int fd = zm_test::ConnectFrom(from.c_str(), port);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
      sockets.push_back(fd);
      // One by one, as the writers of one account's counts are few at once.
      EXPECT_TRUE(zm_test::WaitUntil([&] { return counted(countedAs) == i; })) << "request " << i << " waits for its hash";
    }
    for (const int fd : sockets) ::close(fd);
    EXPECT_TRUE(zm_test::WaitUntil([&] { return counted(countedAs) == 0; })) << "each gives its count back";
  };
  const std::map<std::string, long long> before = Rows();

  abandon("127.0.13.", "sign-up-address:%", [&](const std::string& from) {
    Browser browser(origin_, from);
    browser.Get("/signup");
    const std::string body = "displayName=Gone" + from.substr(from.rfind('.') + 1) +
                             "&password=correct+horse+battery&passwordRepeat=correct+horse+battery&csrf=" +
                             httplib::detail::encode_query_param(browser.csrf());
    return "POST /signup HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: zm_session=" + browser.cookie +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  });
  // The one hash allowed is an honest sign-up's, made behind them.
  std::thread signUp([&] {
    Browser browser(origin_, "127.0.15.1");
    browser.Get("/signup");
    const Reply made = browser.Submit("/signup", {{"displayName", "Carol"}, {"password", kPassword},
                                                  {"passwordRepeat", kPassword}});
    EXPECT_EQ(made.status, 303) << made.text;
  });
  allowHashes(1);
  signUp.join();
  const std::map<std::string, long long> after = Rows();
  EXPECT_EQ(after.at("accounts"), before.at("accounts") + 1) << "no abandoned sign-up made an account";
  EXPECT_EQ(after.at("web_sessions"), before.at("web_sessions") + 1);

  abandon("127.0.14.", "sign-in-address:%", [](const std::string&) {
    const std::string body = json{{"login", "Alice"}, {"password", "guess"}}.dump();
    return "POST /v1/game/password/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  });
  std::thread signIn([&] {
    const Reply signedIn = LoginFrom(origin_, "127.0.15.2", "Bob", kPassword);
    EXPECT_EQ(signedIn.status, 200) << signedIn.text;
  });
  allowHashes(2);
  signIn.join();
  EXPECT_EQ(counted("sign-in-failures%"), 0) << "no abandoned guess was checked";
}

// Over TLS a client's going is seen as over plain HTTP, whether its TLS
// library ends the session first or the socket just closes.
TEST_P(SignInLimitsTest, OverTlsSignInsWhoseClientsWentAwayGiveTheirPlacesUp) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  const std::string budget = (temp_.path() / "hash-budget").string();
  AllowHashes(budget, 0);
  const zm_test::TestCertificates certificates = zm_test::MakeTestCertificates(temp_.path());
  Start({"--hash-budget-file", budget, "--rate-limits", "1000,1000,100,100", "--tls-cert", certificates.certificateFile,
         "--tls-key", certificates.keyFile});
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto counted = [&] {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COALESCE(SUM(count), 0) FROM rate_limits WHERE key LIKE 'sign-in-address:%'")
        .rows.at(0)
        .Int(0);
  };
  const std::string body = json{{"login", "Alice"}, {"password", "guess"}}.dump();
  const std::string guess = "POST /v1/game/password/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<std::unique_ptr<WireConnection>> guesses;
  for (int i = 1; i <= 8; ++i) {
    const std::string from = "127.0.18." + std::to_string(i);
    guesses.push_back(std::make_unique<WireConnection>(origin_, certificates.authorityFile, from.c_str()));
    ASSERT_TRUE(guesses.back()->Send(guess)) << from;
    EXPECT_TRUE(zm_test::WaitUntil([&] { return counted() == i; })) << "guess " << i << " waits for its hash";
  }
  for (std::size_t i = 0; i < guesses.size(); ++i) {
    if (i % 2 == 0) {
      guesses[i]->Shutdown();
    } else {
      guesses[i]->Close();
    }
  }
  EXPECT_TRUE(zm_test::WaitUntil([&] { return counted() == 0; })) << "each gives its count back";
  // The one hash allowed is Bob's, asked for behind them.
  std::thread signIn([&] {
    WireConnection bob(origin_, certificates.authorityFile, "127.0.18.20");
    const std::string login = json{{"login", "Bob"}, {"password", kPassword}}.dump();
    EXPECT_TRUE(bob.Send("POST /v1/game/password/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                         "application/json\r\nContent-Length: " + std::to_string(login.size()) + "\r\n\r\n" + login));
    std::string answer;
    EXPECT_EQ(bob.Read(&answer), 200) << answer;
  });
  AllowHashes(budget, 1);
  signIn.join();
  const std::unique_ptr<services::Connection> connection = database->Connect();
  EXPECT_EQ(connection->Run("SELECT COALESCE(SUM(count), 0) FROM rate_limits WHERE key LIKE 'sign-in-failures%'")
                .rows.at(0)
                .Int(0),
            0)
      << "no abandoned guess was checked";
}

TEST_P(SignInLimitsTest, GuessesAtASlowedAccountAndSignUpsWaitBehindThePlayersOfAccounts) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  const std::string budget = (temp_.path() / "hash-budget").string();
  const auto allowHashes = [&](long long started) { AllowHashes(budget, started); };
  allowHashes(1000);
  Start({"--hash-budget-file", budget});
  // Alice's failure limit is reached, each guess from an address of its own.
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(LoginFrom(origin_, "127.0.16." + std::to_string(i), "Alice", "guess").status, 401) << i;
  }
  allowHashes(10);
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto counted = [&](const std::string& key) {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COALESCE(SUM(count), 0) FROM rate_limits WHERE key = ?1", {key}).rows.at(0).Int(0);
  };
  // Each waits for a hash, the worst placed first; listed in the order they
  // are checked.
  const struct {
    const char* what;
    const char* from;
    const char* login;  // none: a sign-up
    const char* password;
    int status;
  } waiting[] = {
      {"Bob from a new address", "127.0.17.4", "Bob", kPassword, 200},
      {"a new account", "127.0.17.3", nullptr, kPassword, 303},
      {"a login that finds no account", "127.0.17.2", "Nobody", "guess", 401},
      {"a stranger's guess at Alice", "127.0.17.1", "Alice", "guess", 401},
  };
  constexpr int kWaiting = sizeof waiting / sizeof waiting[0];
  std::vector<std::atomic<int>> statuses(kWaiting);
  std::vector<std::thread> threads;
  for (int i = kWaiting - 1; i >= 0; --i) {
    const auto& w = waiting[i];
    threads.emplace_back([&, i] {
      if (w.login) {
        statuses[i] = LoginFrom(origin_, w.from, w.login, w.password).status;
        return;
      }
      Browser browser(origin_, w.from);
      browser.Get("/signup");
      statuses[i] =
          browser.Submit("/signup", {{"displayName", "Carol"}, {"password", kPassword}, {"passwordRepeat", kPassword}})
              .status;
    });
    const std::string key = std::string(w.login ? "sign-in-address:" : "sign-up-address:") + w.from;
    EXPECT_TRUE(zm_test::WaitUntil([&] { return counted(key) == 1; })) << w.what;
  }
  for (int i = 0; i < kWaiting; ++i) {
    allowHashes(11 + i);
    EXPECT_TRUE(zm_test::WaitUntil([&] { return statuses[i] != 0; })) << waiting[i].what << " is checked next";
    EXPECT_EQ(statuses[i].load(), waiting[i].status) << waiting[i].what;
    for (int later = i + 1; later < kWaiting; ++later) EXPECT_EQ(statuses[later].load(), 0) << waiting[later].what;
  }
  allowHashes(1000);
  for (std::thread& thread : threads) thread.join();
}

// Guesses from new addresses of one network, one at each account, never
// reach an account's limit: once a few addresses of the network failed, or
// are being checked at once, the network's sign-ins rank as those of an
// address that failed, and wait as one address's.
TEST_P(SignInLimitsTest, ANetworkWhoseAddressesFailRanksAndWaitsAsOneAddress) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  const std::string budget = (temp_.path() / "hash-budget").string();
  const auto allowHashes = [&](long long started) { AllowHashes(budget, started); };
  allowHashes(1000);
  Start({"--hash-budget-file", budget});
  const std::unique_ptr<services::Database> database = OpenDatabase();
  const auto waiting = [&](const std::string& from) {
    const std::unique_ptr<services::Connection> connection = database->Connect();
    return connection->Run("SELECT COUNT(*) FROM rate_limits WHERE key = ?1", {"sign-in-address:" + from}).rows.at(0).Int(0) > 0;
  };
  std::vector<std::thread> threads;
  // Sent once the one before it waits for its hash.
  const auto signIn = [&](std::atomic<int>& status, const std::string& from, const std::string& login,
                          const std::string& password) {
    threads.emplace_back([&status, this, from, login, password] { status = LoginFrom(origin_, from, login, password).status; });
    EXPECT_TRUE(zm_test::WaitUntil([&] { return waiting(from) || status != 0; })) << from;
  };
  // Checked one at a time, in the order listed.
  struct Waiting {
    const char* what;
    std::string from;
    std::string login;
    std::string password;
    int status;
  };
  long long started = 0;
  const auto checkedInOrder = [&](const std::vector<Waiting>& sent, const std::vector<int>& order) {
    std::vector<std::atomic<int>> statuses(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) signIn(statuses[i], sent[i].from, sent[i].login, sent[i].password);
    for (std::size_t n = 0; n < order.size(); ++n) {
      const Waiting& next = sent[static_cast<std::size_t>(order[n])];
      allowHashes(++started);
      EXPECT_TRUE(zm_test::WaitUntil([&] { return statuses[static_cast<std::size_t>(order[n])] != 0; })) << next.what;
      EXPECT_EQ(statuses[static_cast<std::size_t>(order[n])].load(), next.status) << next.what;
      for (std::size_t later = n + 1; later < order.size(); ++later) {
        EXPECT_EQ(statuses[static_cast<std::size_t>(order[later])].load(), 0) << sent[static_cast<std::size_t>(order[later])].what;
      }
    }
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  };

  // One address's mistakes count once for its network: a guess from another
  // address of it still comes first.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(LoginFrom(origin_, "127.0.30.1", "Bob", "guess").status, 401) << i;
  started = 5;
  allowHashes(started);
  checkedInOrder({{"a guess from another address of the network", "127.0.30.2", "Bob", "guess", 401},
                  {"Alice from a network of her own", "127.0.31.1", "Alice", kPassword, 200}},
                 {0, 1});
  // Two addresses failed and two more are being checked: that is the
  // allowance, and a fifth address of the network waits behind Alice.
  checkedInOrder({{"the third address", "127.0.30.3", "Alice", "guess", 401},
                  {"the fourth address", "127.0.30.4", "Alice", "guess", 401},
                  {"the fifth address", "127.0.30.5", "Bob", "guess", 401},
                  {"Alice from a new address of her network", "127.0.31.2", "Alice", kPassword, 200}},
                 {0, 1, 3, 2});

  // Once half the queue waits, the network holds as many places as one
  // address does, however many addresses its guesses come from; an address
  // elsewhere still finds one.
  std::vector<std::atomic<int>> statuses(kWaitingHashes / 2 + 2);
  for (int i = 0; i < kWaitingHashes / 2 - 4; ++i) {
    const std::string from = "127.0.32." + std::to_string(i + 1);
    signIn(statuses[i], from, "nobody at " + from, "guess");
  }
  for (int i = 0; i < 4; ++i) {
    const std::string from = "127.0.30." + std::to_string(31 + i);
    signIn(statuses[kWaitingHashes / 2 - 4 + i], from, "nobody at " + from, "guess");
  }
  std::atomic<int>& fifth = statuses[kWaitingHashes / 2];
  signIn(fifth, "127.0.30.35", "nobody at 127.0.30.35", "guess");
  EXPECT_TRUE(zm_test::WaitUntil([&] { return fifth != 0; })) << "refused at once";
  EXPECT_EQ(fifth.load(), 429);
  std::atomic<int>& elsewhere = statuses[kWaitingHashes / 2 + 1];
  signIn(elsewhere, "127.0.33.1", "nobody at 127.0.33.1", "guess");
  EXPECT_EQ(elsewhere.load(), 0) << "waits for its hash";
  allowHashes(1000);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(elsewhere.load(), 401);
}

// Turns of one key come a second apart in the order they were taken; one
// that would come past the latest time the caller waits for is not taken.
TEST_P(SignInLimitsTest, TurnsComeInOrderUpToTheLatestTimeAsked) {
  services::Store store(OpenDatabase(), services::Clock(), services::Lifetimes{}, 1);
  store.Migrate();
  const struct {
    std::int64_t now;
    std::int64_t latest;
    std::optional<std::int64_t> turn;
  } cases[] = {
      {1000, 3000, 1000}, {1000, 3000, 2000}, {1000, 3000, 3000}, {1000, 3000, std::nullopt},
      {1500, 1500, std::nullopt},  // one who waits for no turn gets one only when none is waited for
      {4000, 4000, 4000},
      {4000, 6000, 5000},
      {9000, 9000, 9000},  // turns that passed unused are not kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.TakeTurn("turns", c.now, 1000, c.latest), c.turn) << c.now << " until " << c.latest;
  }
  EXPECT_EQ(store.TakeTurn("other turns", 4000, 1000, 4000), 4000) << "each key has turns of its own";
}

TEST(AddressGroupTest, IPv6AddressesAreCountedByTheirSlash64) {
  const struct {
    const char* address;
    const char* group;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(services::AddressGroup(c.address), c.group) << c.address;
}

TEST(AddressGroupTest, FailuresAreAlsoCountedByTheNetworksOfTheAddress) {
  const struct {
    const char* address;
    std::vector<std::string> networks;
  } cases[] = {
      {"203.0.113.7", {"203.0.113.0/24"}},
      {"2001:db8:1:2a4:aaaa:bbbb:cccc:dddd", {"2001:db8:1:200::/56", "2001:db8:1::/48"}},
      {"2001:db8:ffff:ffff::1", {"2001:db8:ffff:ff00::/56", "2001:db8:ffff::/48"}},
      {"not an address", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> networks;
    for (const services::AddressNetwork& network : services::AddressNetworks(c.address)) networks.push_back(network.text);
    EXPECT_EQ(networks, c.networks) << c.address;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, SignInLimitsTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
