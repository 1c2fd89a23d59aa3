#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "infra/adapters/accounts/client/device_label.h"
#include "tests/accounts/account_service_fixture.h"

namespace {

using namespace zm_account_test;

using AccountSignIn = AccountServiceTest;

TEST_F(AccountSignIn, ADeviceSignInPollsUntilTheWebsiteApproves) {
  Open().BeginLogin();
  const AccountStatus shown = NextStatus();
  EXPECT_EQ(shown.phase, AccountPhase::AwaitingDevice);
  EXPECT_EQ(shown.userCode, "WDJB-MJHT");
  EXPECT_EQ(shown.verificationLink, std::string(kStandInWebsite) + "/game/link?code=WDJB-MJHT");
  EXPECT_EQ(shown.message, "Authorize this device on the Zelmoran website.");
  EXPECT_FALSE(shown.profile);
  // Compared as parsed JSON, so the order of the keys does not matter, but an extra or absent
  // field fails.
  const nlohmann::json start = nlohmann::json::parse(service_.Calls().at(0).body);
  EXPECT_EQ(start, (nlohmann::json{{"clientId", "zelmoran-native"}, {"label", "Zelmoran"}}));

  // The first poll is due at exactly 5000 ms: there is none at 4999 ms, and one more millisecond
  // brings it.
  Advance(std::chrono::milliseconds(4999));
  Settle();
  EXPECT_EQ(service_.CallsTo("/v1/game/device/poll"), 0u);
  Advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(Eventually([&] { return service_.CallsTo("/v1/game/device/poll") == 1; }));
  // Approval is given only once the first poll has been counted, so the sign-in needs a second
  // poll, five seconds later, to complete.
  service_.SetApproved(true);
  Advance(std::chrono::seconds(5));
  const AccountStatus signedIn = StatusOf(AccountPhase::SignedIn);
  ASSERT_TRUE(signedIn.profile);
  EXPECT_EQ(signedIn.profile->id, kStandInPlayerId);
  EXPECT_EQ(Stored().value()["player"]["displayName"], kStandInDisplayName);
  EXPECT_EQ(service_.CallsTo("/v1/game/device/poll"), 2u);
}

// The label the program signs in with is the computer's host name, as the
// service takes it (1 to 64 bytes), whole characters only.
TEST(AccountDeviceLabel, IsTheHostNameTheServiceTakes) {
  const std::string e = "\xC3\xA9";  // one two-byte character
  // A cut at 64 bytes must not split a character. 63 c's and the two-byte character make 65 bytes,
  // and byte 64 would be half of it, so the label stops at 63. 62 d's and the same character fill
  // exactly 64, so only the x goes.
  const struct {
    std::string host, label;
  } cases[] = {
      {"atelier-3", "atelier-3"},
      {"", "Zelmoran"},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(66, 'b'), std::string(64, 'b')},
      {std::string(63, 'c') + e, std::string(63, 'c')},
      {std::string(62, 'd') + e + "x", std::string(62, 'd') + e},
  };
  for (const auto& c : cases) EXPECT_EQ(infra::adapters::DeviceLabel(c.host), c.label) << c.host;
  // The zeroed buffer and the size less one keep a final null even when the name is cut short,
  // where POSIX does not promise one.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(infra::adapters::ThisComputersLabel(), infra::adapters::DeviceLabel(host));
}

// An interval of 2 is raised to 5 seconds, 120 is lowered to 60, and 12 is used as it is.
TEST_F(AccountSignIn, TheServicesPollIntervalIsHeldBetweenFiveAndSixtySeconds) {
  const struct {
    int interval;
    int heldSeconds;
  } cases[] = {{2, 5}, {120, 60}, {12, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    Open().BeginLogin();
    NextStatus();
    service_.Script("POST /v1/game/device/poll", {{200, nlohmann::json{{"status", "slow_down"}, {"interval", c.interval}}.dump()}});
    const std::size_t polls = service_.CallsTo("/v1/game/device/poll");
    // The first poll still comes after the starting five seconds; the interval in its answer sets
    // the wait for the second. With 12, that one is due at 17 s: none at 16.999 s, one a
    // millisecond later.
    Advance(std::chrono::seconds(5));
    ASSERT_TRUE(Eventually([&] { return service_.CallsTo("/v1/game/device/poll") == polls + 1; }));
    Advance(std::chrono::seconds(c.heldSeconds) - std::chrono::milliseconds(1));
    Settle();
    EXPECT_EQ(service_.CallsTo("/v1/game/device/poll"), polls + 1);
    Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(Eventually([&] { return service_.CallsTo("/v1/game/device/poll") == polls + 2; }));
    Close();
  }
}

TEST_F(AccountSignIn, ACodeLivesAtMostTenMinutesAndOutagesDoNotEndItSooner) {
  service_.Script("POST /v1/game/device/start",
                  {{200, nlohmann::json{{"deviceCode", SecretText(infra::adapters::accounts::RandomBytes())},
                                        {"verificationUriComplete", std::string(kStandInWebsite) + "/game/link?code=AB"},
                                        {"userCode", "AB"},
                                        {"expiresIn", 3600}}
                             .dump()}});
  service_.Script("POST /v1/game/device/poll", {{500, "{}"}, {500, "{}"}});
  Open().BeginLogin();
  EXPECT_EQ(NextStatus().phase, AccountPhase::AwaitingDevice);
  Advance(std::chrono::seconds(5));
  ASSERT_TRUE(Eventually([&] { return service_.CallsTo("/v1/game/device/poll") == 1; }));
  Advance(std::chrono::seconds(5));
  ASSERT_TRUE(Eventually([&] { return service_.CallsTo("/v1/game/device/poll") == 2; }));
  Settle();
  // The one status is the AwaitingDevice already read, so neither 500 answer added another.
  EXPECT_EQ(StatusCount(), 1u) << "server errors keep the sign-in waiting";
  // 5 + 5 + 590 makes 600 seconds, the ten-minute limit, although the service offered 3600.
  Advance(std::chrono::seconds(590));
  const AccountStatus expired = NextStatus();
  EXPECT_EQ(expired.phase, AccountPhase::SignedOut);
  EXPECT_EQ(expired.message, "The code has expired. Start sign-in again.");
  // The leap also passed the time of a third poll, yet the count stays at 2: expiry ends the
  // sign-in before another poll goes out.
  EXPECT_EQ(service_.CallsTo("/v1/game/device/poll"), 2u);
}

TEST_F(AccountSignIn, ADeviceStartThatCannotBeShownEndsTheAttempt) {
  const std::string site = kStandInWebsite;
  const auto start = [](const std::string& link, const std::string& code) {
    return nlohmann::json{{"deviceCode", SecretText(infra::adapters::accounts::RandomBytes())},
                          {"verificationUriComplete", link},
                          {"userCode", code},
                          {"expiresIn", 600}}
        .dump();
  };
  // The path and query before the code are 16 bytes, so the whole link comes to 256 + 1 = 257
  // bytes whatever the length of the site.
  const std::string longLink = site + "/game/link?code=" + std::string(256 - site.size() - 16 + 1, 'A');
  // Only the 503 gives DeviceStartFailed, with a message to try again. A 200 whose content is
  // refused signs the player out and asks for a new link.
  const struct {
    const char* what;
    StandInReply reply;
    AccountPhase phase;
    const char* message;
  } cases[] = {
      {"service error", {503, "{}"}, AccountPhase::DeviceStartFailed, "Could not start sign-in. Try again."},
      {"link on another host", {200, start("https://evil.example.com/game/link?code=AB", "AB")}, AccountPhase::SignedOut,
       "Link Zelmoran to your account again."},
      {"link of 257 bytes", {200, start(longLink, "AB")}, AccountPhase::SignedOut, "Link Zelmoran to your account again."},
      {"user code of 17 bytes", {200, start(site + "/game/link?code=AB", std::string(17, 'C'))}, AccountPhase::SignedOut,
       "Link Zelmoran to your account again."},
      {"malformed answer", {200, "{\"deviceCode\":"}, AccountPhase::SignedOut, "Link Zelmoran to your account again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service_.Script("POST /v1/game/device/start", {c.reply});
    Open().BeginLogin();
    const AccountStatus status = NextStatus();
    EXPECT_EQ(status.phase, c.phase);
    EXPECT_EQ(status.message, c.message);
    // Five seconds is when a waiting sign-in would first poll, so a count of zero shows that the
    // attempt has ended.
    Advance(std::chrono::seconds(5));
    Settle();
    EXPECT_EQ(service_.CallsTo("/v1/game/device/poll"), 0u);
    Close();
  }
}

TEST_F(AccountSignIn, PasswordAnswersBecomeTheirMessages) {
  // The code in the body can decide where the status alone cannot: 401 means a ban or a wrong
  // password, and 403 means an unfinished account or an outage. Without a readable code the status
  // decides, as with the 400 whose body is not JSON.
  const struct {
    const char* what;
    StandInReply reply;
    AccountPhase phase;
    const char* message;
  } cases[] = {
      {"banned, whatever the status", {401, R"({"code":"account_banned"})"}, AccountPhase::Blocked,
       "This account has been suspended."},
      {"no display name yet", {403, R"({"code":"onboarding_required"})"}, AccountPhase::SignedOut,
       "Choose a display name on the website to finish setting up your account."},
      {"too many", {429, "{}"}, AccountPhase::SignedOut, "Too many attempts. Wait a minute before trying again."},
      {"wrong password", {401, R"({"code":"invalid_credentials"})"}, AccountPhase::SignedOut,
       "Incorrect username or password."},
      {"bad request", {400, "not json"}, AccountPhase::SignedOut, "Incorrect username or password."},
      {"forbidden", {403, "{}"}, AccountPhase::SignedOut, "Sign-in is unavailable. Try again in a moment."},
      {"outage", {502, ""}, AccountPhase::SignedOut, "Sign-in is unavailable. Try again in a moment."},
      {"no refresh token", {200, R"({"accessToken":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","expiresIn":60,)"
                                 R"("player":{"id":"2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d","displayName":"Rin"}})"},
       AccountPhase::SignedOut, "Link Zelmoran to your account again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service_.Script("POST /v1/game/password/login", {c.reply});
    Open().BeginPasswordLogin(kStandInLogin, kStandInPassword);
    EXPECT_EQ(NextStatus().phase, AccountPhase::SigningIn);
    const AccountStatus status = NextStatus();
    EXPECT_EQ(status.phase, c.phase);
    EXPECT_EQ(status.message, c.message);
    EXPECT_FALSE(Stored());
    Close();
  }
}

TEST_F(AccountSignIn, ALoginOrPasswordOutsideItsLengthIsNeverSent) {
  // Both sides of each limit: a login of 128 bytes goes out and 129 does not, a password of 512
  // goes out and 513 does not, and neither may be empty.
  const struct {
    std::string login;
    std::string password;
    bool sent;
  } cases[] = {
      {std::string(128, 'l'), "p", true},
      {std::string(129, 'l'), "p", false},
      {"", "p", false},
      {"l", "", false},
      {"l", std::string(512, 'p'), true},
      {"l", std::string(513, 'p'), false},
  };
  for (const auto& c : cases) {
    // Both lengths in one number: 129001 is a login of 129 bytes with a password of 1.
    SCOPED_TRACE(c.login.size() * 1000 + c.password.size());
    const std::size_t before = service_.CallsTo("/v1/game/password/login");
    Open().BeginPasswordLogin(c.login, c.password);
    const AccountStatus status = NextStatus();
    if (c.sent) {
      EXPECT_EQ(status.phase, AccountPhase::SigningIn);
      EXPECT_EQ(NextStatus().message, "Incorrect username or password.");
    } else {
      EXPECT_EQ(status.phase, AccountPhase::SignedOut);
      EXPECT_EQ(status.message, "Enter your username and password.");
    }
    EXPECT_EQ(service_.CallsTo("/v1/game/password/login") - before, c.sent ? 1u : 0u);
    Close();
  }
}

}  // namespace
