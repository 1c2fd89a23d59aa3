// Lifetimes, with the service's clock moved forward instead of waiting.

#include "infra/adapters/accounts/crypto.h"
#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/service_secret.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

using ExpiryTest = ServicesTest;

// Checks that access tokens, refresh tokens, device codes, join tickets, play sessions and sign-in
// limits end on time, once per database engine. Each test adds its accounts, starts the service,
// obtains something with a lifetime at offset 0, then calls SetClock and asks again. SetClock
// takes seconds from the start, not from the previous call, so offsets within a test must grow.
// The limits are probed just past their edge, as with 899 and 901 around a 900 s access token.
TEST_P(ExpiryTest, AccessTokenExpiresAndTheRefreshTokenRenewsIt) {
  AddPlayer("Alice");
  Start();
  const json signIn = Login("Alice");
  SetClock(899);
  EXPECT_EQ(Get("/v1/game/me", signIn["accessToken"]).status, 200);
  SetClock(901);
  const Reply expired = Get("/v1/game/me", signIn["accessToken"]);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.Code(), "token_expired");
  const Reply renewed = Post("/v1/game/refresh", {{"refreshToken", signIn["refreshToken"]}});
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  EXPECT_EQ(Get("/v1/game/me", renewed.body["accessToken"]).status, 200);

  // A refresh token unused for 30 days is gone.
  SetClock(901 + 30LL * 24 * 3600 + 1);
  // The renewed token was issued at offset 901, so its 30 days (2592000 s) end at 2592901; the
  // clock now stands at 2592902.
  EXPECT_EQ(Post("/v1/game/refresh", {{"refreshToken", renewed.body["refreshToken"]}}).status, 401);
}

TEST_P(ExpiryTest, DeviceCodeExpiresUnapproved) {
  AddPlayer("Alice");
  Start();
  const json device = Post("/v1/game/device/start", {{"clientId", "zelmoran-native"}}).body;
  EXPECT_EQ(device["expiresIn"], 600);
  SetClock(601);
  EXPECT_EQ(Post("/v1/game/device/poll", {{"deviceCode", device["deviceCode"]}}).body["status"], "expired");
  // Approval from the command line must fail too, not just the device's poll.
  EXPECT_EQ(Verb({"--approve", device["userCode"], "--player", "Alice"}).code, 1);
  Browser browser(origin_);
  browser.Get("/signin");
  // Signing in first makes the 410 below speak of the expired code, not of a missing sign-in.
  ASSERT_EQ(browser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}).status, 303);
  const Reply page = browser.Get("/game/link?code=" + device["userCode"].get<std::string>());
  EXPECT_EQ(page.status, 410);
  EXPECT_NE(page.text.find("id=\"link-error\""), std::string::npos);
}

TEST_P(ExpiryTest, JoinTicketExpiresUnredeemed) {
  AddPlayer("Alice");
  const std::string secret = AddServer(kServerId);
  Start();
  const json ticket = Post("/v1/game/join-tickets", {{"serverId", kServerId}}, Login("Alice")["accessToken"]).body;
  EXPECT_EQ(ticket["expiresIn"], 60);
  const infra::adapters::accounts::Digest256 challenge = infra::adapters::accounts::RandomBytes();
  // The proof is made from the ticket's real secret, server and challenge, so age is the only
  // ground left for refusing it.
  const json redeem{
      {"ticketId", ticket["ticketId"]},
      {"challengeHex", infra::adapters::accounts::Hex(challenge)},
      {"proofHex", infra::adapters::accounts::Hex(infra::adapters::accounts::CreateJoinProof(
                       ticket["ticketId"], kServerId,
                       infra::adapters::accounts::DecodeSecret(ticket["ticketSecret"]), challenge))}};
  SetClock(61);
  const Reply late = Send(origin_, "POST", "/v1/server/tickets/redeem", redeem.dump(), secret);
  EXPECT_EQ(late.status, 410);
  EXPECT_EQ(late.Code(), "ticket_expired");
}

TEST_P(ExpiryTest, SilentPlaySessionEndsWhenLastHeard) {
  AddPlayer("Alice");
  Start();
  const json signIn = Login("Alice");
  const std::string token = signIn["accessToken"];
  const std::string id =
      Post("/v1/game/sessions", {{"launchId", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"}, {"version", "1"}}, token).body["id"];
  SetClock(100);
  EXPECT_TRUE(Post("/v1/game/sessions/" + id + "/heartbeat", {{"sequence", 1}}, token).body["session"]["endedAt"].is_null());
  SetClock(300);  // 200 s of silence
  const std::string fresh = Post("/v1/game/refresh", {{"refreshToken", signIn["refreshToken"]}}).body["accessToken"];
  // The late heartbeat is still answered 200, but its body reports the session as ended.
  const Reply late = Post("/v1/game/sessions/" + id + "/heartbeat", {{"sequence", 2}}, fresh);
  ASSERT_EQ(late.status, 200);
  EXPECT_TRUE(late.body["session"]["endedAt"].is_string());
  // Only 0 to 100 counts; the 200 s of silence up to 300 are not added.
  EXPECT_EQ(Get("/v1/game/me", fresh).body["totalSeconds"], 100) << "played until the last heartbeat";
}

TEST_P(ExpiryTest, SignInLimitLiftsWhenItsWindowPasses) {
  AddPlayer("Alice");
  Start({"--rate-limits", "100,2,100,100"});
  // Two wrong guesses use up the limit of 2, so even the right password gets 429 next.
  for (int i = 0; i < 2; ++i) Post("/v1/game/password/login", {{"login", "Alice"}, {"password", "guess"}});
  EXPECT_EQ(Post("/v1/game/password/login", {{"login", "Alice"}, {"password", kPassword}}).status, 429);
  // 901 s is one second past the 15-minute window.
  SetClock(15 * 60 + 1);
  EXPECT_EQ(Post("/v1/game/password/login", {{"login", "Alice"}, {"password", kPassword}}).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, ExpiryTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
