// Every kind of bad request is answered with its 4xx and the code the game's
// clients know, and none of them writes anything.

#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/service_secret.h"
#include "infra/crypto/crypto.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

using BadRequestTest = ServicesTest;

// Builds one live set-up, with a signed-in player, a play session and a redeemed join ticket, then
// sends the service a table of requests that it must refuse. Each row carries its own expected
// status and code, and the rows are made from the tokens, ids and proof that the set-up produced.
// Order matters: the heartbeat and the first redemption come before the table, because the stale
// and replayed rows are only wrong after them. A snapshot of the stored rows is compared after the
// whole table, and a second one around the website forms that follow.
struct BadRequest {
  // Only printed when an expectation fails, to tell which row it was.
  std::string what;
  std::string method;
  std::string path;
  // Sent exactly as written, so a row can hold text that is not JSON, repeats a member or carries
  // bytes after the document.
  std::string body;
  // Empty where the row presents no credential; otherwise a player's token, the server's secret or
  // a deliberately wrong value.
  std::string bearer;
  int status;
  std::string code;
};

TEST_P(BadRequestTest, EachIsRefusedWithItsCodeAndWritesNothing) {
  const std::string alice = AddPlayer("Alice");
  const std::string serverSecret = AddServer(kServerId, kServerAddress);
  Start();
  // The whole answer is kept because both of its tokens are needed: the rows also offer the
  // refresh token as an access token, and the access token as a refresh token.
  const json signIn = Login("Alice");
  const std::string token = signIn["accessToken"];
  const std::string session = Post("/v1/game/sessions", {{"launchId", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"},
                                                         {"version", "1"}}, token).body["id"];
  // Moves the session to sequence 5, which is what makes the later row with sequence 4 stale (409)
  // rather than merely a low number.
  Post("/v1/game/sessions/" + session + "/heartbeat", {{"sequence", 5}}, token);
  const json ticket = Post("/v1/game/join-tickets", {{"serverId", kServerId}}, token).body;
  const infra::adapters::accounts::Digest256 challenge = infra::adapters::accounts::RandomBytes();
  // A fully valid redemption: the proof covers the ticket id, the server id and the challenge
  // under the ticket's secret. The rows reuse it unchanged, so a refusal there comes from the
  // replay or from the caller's credential, not from a bad proof.
  const json redeem{
      {"ticketId", ticket["ticketId"]},
      {"challengeHex", infra::adapters::accounts::Hex(challenge)},
      {"proofHex", infra::adapters::accounts::Hex(infra::adapters::accounts::CreateJoinProof(
                       ticket["ticketId"], kServerId,
                       infra::adapters::accounts::DecodeSecret(ticket["ticketSecret"]), challenge))}};
  // Spends the ticket. This must succeed, or the "replayed ticket" row would be a first use and
  // could not expect 409.
  ASSERT_EQ(Send(origin_, "POST", "/v1/server/tickets/redeem", redeem.dump(), serverSecret).status, 200);
  // Has the length of a real token, so it is refused as unknown and not as malformed: as a device
  // code its 43 characters give 404, while the row with 42 gives 400.
  const std::string unknownToken(43, 'A');
  // Padding that makes a body too large. In the login row it sits inside a JSON string, so the
  // body still parses but has no password; expecting 413 and not 400 shows that size is judged
  // before content.
  const std::string huge(20000, ' ');
  const std::string sessionPath = "/v1/game/sessions/" + session + "/heartbeat";
  // Differs from the good redemption in the challenge alone: 64 digits are the right length for 32
  // bytes, and only their case is wrong. The ticket is already spent, so 400 instead of 409 also
  // shows that the format is checked first.
  json upperChallenge = redeem;
  upperChallenge["challengeHex"] = std::string(64, 'A');
  json tooManyPlayers{{"players", json::array()}};
  for (int i = 0; i < 65; ++i) tooManyPlayers["players"].push_back({{"playerId", alice}, {"ticketId", ticket["ticketId"]}});
  // Used by two rows: without a secret it gives 401, with the secret 400, so the caller is checked
  // before the body is judged.
  const json repeatedPlayers{{"players", json::array({{{"playerId", alice}, {"ticketId", ticket["ticketId"]}},
                                                      {{"playerId", alice}, {"ticketId", ticket["ticketId"]}}})}};

  // The rows share one token and one session, so every refusal also protects the rows after it.
  // Were a malformed logout accepted, for instance, the sign-in would end and later rows expecting
  // 400 or 404 would get 401. The bounds are tight where it counts: 4294967296 is 2^32, one more
  // than an unsigned 32-bit number can hold.
  const std::vector<BadRequest> cases = {
      {"login body not JSON", "POST", "/v1/game/password/login", "login=Alice", "", 400, "invalid_request"},
      {"login body an array", "POST", "/v1/game/password/login", "[]", "", 400, "invalid_request"},
      {"login as a number", "POST", "/v1/game/password/login", R"({"login":5,"password":"x"})", "", 400, "invalid_request"},
      {"password missing", "POST", "/v1/game/password/login", R"({"login":"Alice"})", "", 400, "invalid_request"},
      {"empty password", "POST", "/v1/game/password/login", R"({"login":"Alice","password":""})", "", 400,
       "invalid_request"},
      {"password of 513 bytes", "POST", "/v1/game/password/login",
       json{{"login", "Alice"}, {"password", std::string(513, 'p')}}.dump(), "", 400, "invalid_request"},
      {"huge body", "POST", "/v1/game/password/login", "{\"login\":\"Alice\",\"x\":\"" + huge + "\"}", "", 413,
       "payload_too_large"},
      {"device start for another client", "POST", "/v1/game/device/start", R"({"clientId":"other"})", "", 400,
       "invalid_request"},
      {"device label with a control character", "POST", "/v1/game/device/start",
       R"({"clientId":"zelmoran-native","label":"a\u0007b"})", "", 400, "invalid_request"},
      {"device code of 42 characters", "POST", "/v1/game/device/poll",
       json{{"deviceCode", std::string(42, 'A')}}.dump(), "", 400, "invalid_request"},
      {"device code nobody issued", "POST", "/v1/game/device/poll", json{{"deviceCode", unknownToken}}.dump(), "", 404,
       "unknown_device"},
      {"refresh token padded", "POST", "/v1/game/refresh", json{{"refreshToken", std::string(42, 'A') + "="}}.dump(),
       "", 400, "invalid_request"},
      {"refresh token nobody issued", "POST", "/v1/game/refresh", json{{"refreshToken", unknownToken}}.dump(), "", 401,
       "invalid_refresh"},
      {"access token as refresh token", "POST", "/v1/game/refresh", json{{"refreshToken", token}}.dump(), "", 401,
       "invalid_refresh"},
      {"no token", "GET", "/v1/game/me", "", "", 401, "unauthorized"},
      {"malformed token", "GET", "/v1/game/me", "", "not-a-token", 401, "unauthorized"},
      {"token nobody issued", "GET", "/v1/game/me", "", unknownToken, 401, "unauthorized"},
      {"refresh token as access token", "GET", "/v1/game/me", "", signIn["refreshToken"], 401, "unauthorized"},
      {"logout without a token", "POST", "/v1/game/logout", "{}", "", 401, "unauthorized"},
      {"logout with a body that is no object", "POST", "/v1/game/logout", "[1]", token, 400, "invalid_request"},
      {"session without launch id", "POST", "/v1/game/sessions", R"({"version":"1"})", token, 400, "invalid_request"},
      {"session launch id not an identifier", "POST", "/v1/game/sessions", R"({"launchId":"x","version":"1"})", token,
       400, "invalid_request"},
      {"session without a token", "POST", "/v1/game/sessions",
       R"({"launchId":"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633c","version":"1"})", "", 401, "unauthorized"},
      {"negative sequence", "POST", sessionPath, R"({"sequence":-1})", token, 400, "invalid_request"},
      {"fractional sequence", "POST", sessionPath, R"({"sequence":1.5})", token, 400, "invalid_request"},
      {"sequence as text", "POST", sessionPath, R"({"sequence":"6"})", token, 400, "invalid_request"},
      {"sequence past 32 bits", "POST", sessionPath, R"({"sequence":4294967296})", token, 400, "invalid_request"},
      {"sequence gone back", "POST", sessionPath, R"({"sequence":4})", token, 409, "stale_sequence"},
      {"session id not an identifier", "POST", "/v1/game/sessions/x/heartbeat", R"({"sequence":6})", token, 404,
       "unknown_session"},
      {"session nobody opened", "POST", "/v1/game/sessions/" + std::string(kOtherServerId) + "/heartbeat",
       R"({"sequence":6})", token, 404, "unknown_session"},
      {"resolve without address", "GET", "/v1/game/servers/resolve", "", token, 400, "invalid_request"},
      {"resolve of an unknown address", "GET", "/v1/game/servers/resolve?address=10.1.1.1%3A1", "", token, 404,
       "unknown_server"},
      {"ticket for a server id that is no identifier", "POST", "/v1/game/join-tickets", R"({"serverId":"server-1"})",
       token, 400, "invalid_request"},
      {"ticket for an unregistered server", "POST", "/v1/game/join-tickets",
       json{{"serverId", kOtherServerId}}.dump(), token, 404, "unknown_server"},
      {"ticket without a token", "POST", "/v1/game/join-tickets", json{{"serverId", kServerId}}.dump(), "", 401,
       "unauthorized"},
      {"replayed ticket", "POST", "/v1/server/tickets/redeem", redeem.dump(), serverSecret, 409, "ticket_used"},
      {"redeem with a wrong server secret", "POST", "/v1/server/tickets/redeem", redeem.dump(), unknownToken, 401,
       "unauthorized"},
      {"redeem with a player's token", "POST", "/v1/server/tickets/redeem", redeem.dump(), token, 401, "unauthorized"},
      {"redeem with upper-case hex", "POST", "/v1/server/tickets/redeem", upperChallenge.dump(), serverSecret, 400,
       "invalid_request"},
      {"redeem of an unknown ticket", "POST", "/v1/server/tickets/redeem",
       json{{"ticketId", kOtherServerId}, {"challengeHex", std::string(64, '0')}, {"proofHex", std::string(64, '0')}}
           .dump(),
       serverSecret, 404, "invalid_ticket"},
      {"check without a secret", "POST", "/v1/server/players/check", repeatedPlayers.dump(), "", 401, "unauthorized"},
      {"check repeating a pair", "POST", "/v1/server/players/check", repeatedPlayers.dump(), serverSecret, 400,
       "invalid_request"},
      {"check of 65 players", "POST", "/v1/server/players/check", tooManyPlayers.dump(), serverSecret, 400,
       "invalid_request"},
      {"check with players an object", "POST", "/v1/server/players/check", R"({"players":{}})", serverSecret, 400,
       "invalid_request"},
      {"unknown path", "GET", "/v1/game/nothing", "", token, 404, "not_found"},
      // A reader that took another value than the one checked could be
      // talked past: one document, each member once, nothing after it.
      {"password given twice", "POST", "/v1/game/password/login",
       std::string(R"({"login":"Alice","password":"wrong","password":")") + kPassword + "\"}", "", 400,
       "invalid_request"},
      {"NUL after the document", "POST", "/v1/game/password/login",
       json{{"login", "Alice"}, {"password", kPassword}}.dump() + std::string(1, '\0'), "", 400, "invalid_request"},
      {"a second document after the first", "POST", "/v1/game/password/login",
       json{{"login", "Alice"}, {"password", kPassword}}.dump() + "{}", "", 400, "invalid_request"},
      {"a member twice inside a list", "POST", "/v1/server/players/check",
       R"({"players":[{"playerId":")" + alice + R"(","playerId":")" + alice + R"(","ticketId":")" +
           ticket["ticketId"].get<std::string>() + R"("}]})",
       serverSecret, 400, "invalid_request"},
      {"queue mode given twice", "POST", "/v1/multiplayer/queue",
       R"({"mode":"casual_duel","mode":"casual_duel","idempotencyKey":"k1"})", token, 400, "invalid_request"},
      {"NUL after an empty logout", "POST", "/v1/game/logout", std::string("{}") + '\0', token, 400,
       "invalid_request"},
  };
  // Taken after the set-up, whose own writes are therefore not held against the rows.
  const auto before = Rows();
  for (const BadRequest& c : cases) {
    const Reply reply = Send(origin_, c.method, c.path, c.body, c.bearer);
    // EXPECT and not ASSERT, so one wrong answer does not hide the results of the remaining rows.
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
    EXPECT_EQ(reply.Code(), c.code) << c.what;
  }
  // Compared once for the whole table: a difference says that some row wrote, not which one.
  EXPECT_EQ(Rows(), before);

  // Bad forms of the website: unreadable, or without their token.
  Browser browser(origin_);
  // Opening the page gives the browser the session cookie that the raw requests below present.
  browser.Get("/signin");
  // A fresh snapshot, so that whatever the page visit stored is not counted against the forms.
  const auto pages = Rows();
  httplib::Headers cookie{{"Cookie", "zm_session=" + browser.cookie}};
  // Z is no hexadecimal digit, so the escape cannot be decoded. The form has no token either, yet
  // 400 is expected and not 403: a form must be readable before its token is looked at.
  EXPECT_EQ(Send(origin_, "POST", "/signin", "login=%ZZ", "", "application/x-www-form-urlencoded", cookie).status, 400);
  // A field given twice is refused like a JSON member given twice, instead of one of the two
  // values being picked.
  EXPECT_EQ(Send(origin_, "POST", "/signin", "login=Alice&login=Bob", "", "application/x-www-form-urlencoded", cookie)
                .status,
            400);
  // The name and password are right, so the 403 can only come from the missing form token.
  EXPECT_EQ(browser.Submit("/signin", {{"login", "Alice"}, {"password", kPassword}}, false).status, 403);
  EXPECT_EQ(Send(origin_, "POST", "/signup", "x=" + huge, "", "application/x-www-form-urlencoded", cookie).status, 413);
  EXPECT_EQ(Rows(), pages);
}

// Runs the test once for each database engine, since the refusals and the unchanged rows must hold
// on both.
INSTANTIATE_TEST_SUITE_P(Engines, BadRequestTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
