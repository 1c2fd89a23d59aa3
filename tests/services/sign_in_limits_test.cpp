// Password sign-ins against guessers with many addresses: the bounded queue
// of hashes and its order, the places an account knows, the turns of the
// addresses it does not know, and the grouping of IPv6 addresses.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "services/address_group.h"
#include "services/store.h"
#include "tests/services/services_fixture.h"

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

INSTANTIATE_TEST_SUITE_P(Engines, SignInLimitsTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
