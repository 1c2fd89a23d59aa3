// Play sessions with their heartbeats, join tickets and their redemption by
// the game server they were made for.

#include "infra/adapters/accounts/crypto.h"
#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/service_secret.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

using PlayTest = ServicesTest;

// Drives a running service over HTTP, once per database engine: a play session from opening
// through heartbeats to its close, and a join ticket from issue to redemption. Accounts and
// servers are registered with command-line verbs. Login then gives the bearer token for the
// player's requests, while a game server's requests carry the secret that AddServer returned.
// ProofHex does the ticket holder's part: it decodes the ticket's secret and makes a proof over
// the ticket id, the server id and the server's challenge.
std::string ProofHex(const json& ticket, const std::string& serverId, const infra::adapters::accounts::Digest256& challenge) {
  const auto secret = infra::adapters::accounts::DecodeSecret(ticket["ticketSecret"].get<std::string>());
  return infra::adapters::accounts::Hex(
      infra::adapters::accounts::CreateJoinProof(ticket["ticketId"], serverId, secret, challenge));
}

TEST_P(PlayTest, PlaySessionLivesByItsHeartbeatsUntilClosed) {
  AddPlayer("Alice");
  AddPlayer("Bob");
  Start();
  const std::string token = Login("Alice")["accessToken"];
  const json launch{{"launchId", "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b"}, {"version", "0.4.302"}};
  const Reply opened = Post("/v1/game/sessions", launch, token);
  // A fatal check, since the id below is read from a const body, where a missing key is not
  // created but is undefined behaviour.
  ASSERT_EQ(opened.status, 200) << opened.text;
  const std::string id = opened.body["id"];
  // The same launch asking again gets the same session.
  EXPECT_EQ(Post("/v1/game/sessions", launch, token).body["id"], id);
  const std::string path = "/v1/game/sessions/" + id;

  const Reply beat = Post(path + "/heartbeat", {{"sequence", 1}}, token);
  ASSERT_EQ(beat.status, 200) << beat.text;
  EXPECT_TRUE(beat.body["session"]["endedAt"].is_null());
  EXPECT_EQ(beat.body["player"]["displayName"], "Alice");
  EXPECT_EQ(Post(path + "/heartbeat", {{"sequence", 1}}, token).status, 200) << "a repeated beat is harmless";
  // Sequence 1 is already recorded. Sending 1 again passes, but 0 would go backwards and
  // conflicts.
  EXPECT_EQ(Post(path + "/heartbeat", {{"sequence", 0}}, token).status, 409);
  // Bob sends 2, the number Alice could validly send next, so only the ownership of the session
  // can refuse him. The close below then uses that same 2.
  EXPECT_EQ(Post(path + "/heartbeat", {{"sequence", 2}}, Login("Bob")["accessToken"]).status, 404)
      << "another player's session";

  const Reply closed = Post(path + "/close", {{"sequence", 2}}, token);
  ASSERT_EQ(closed.status, 200);
  EXPECT_TRUE(closed.body["session"]["endedAt"].is_string());
  // A late beat is not an error. The client learns that its session is over from endedAt being
  // set, not from the status, and the player part is left out.
  const Reply after = Post(path + "/heartbeat", {{"sequence", 3}}, token);
  EXPECT_EQ(after.status, 200);
  EXPECT_TRUE(after.body["session"]["endedAt"].is_string());
  EXPECT_FALSE(after.body.contains("player"));
}

TEST_P(PlayTest, JoinTicketIsRedeemedOnceByTheServerItWasMadeFor) {
  const std::string alice = AddPlayer("Alice");
  const std::string secret = AddServer(kServerId, kServerAddress);
  const std::string otherSecret = AddServer(kOtherServerId);
  Start();
  const std::string token = Login("Alice")["accessToken"];
  const Reply resolved = Get("/v1/game/servers/resolve?address=127.0.0.1%3A8303", token);
  ASSERT_EQ(resolved.status, 200) << resolved.text;
  EXPECT_EQ(resolved.body["serverId"], kServerId);
  EXPECT_EQ(resolved.body["managed"], false);

  const Reply issued = Post("/v1/game/join-tickets", {{"serverId", kServerId}}, token);
  ASSERT_EQ(issued.status, 200) << issued.text;
  const json& ticket = issued.body;
  // The challenge goes into the request and into the proof, so both must come from this one value.
  const infra::adapters::accounts::Digest256 challenge = infra::adapters::accounts::RandomBytes();
  const json redeem{{"ticketId", ticket["ticketId"]},
                    {"challengeHex", infra::adapters::accounts::Hex(challenge)},
                    {"proofHex", ProofHex(ticket, kServerId, challenge)}};
  const auto redeemAs = [&](const std::string& bearer, json body) {
    return Send(origin_, "POST", "/v1/server/tickets/redeem", body.dump(), bearer);
  };

  // A proof for another server, a wrong secret, the other server's own
  // secret: none of them spends the ticket.
  json wrongProof = redeem;
  // Only the server id inside the proof changes; the ticket, secret and challenge stay right.
  wrongProof["proofHex"] = ProofHex(ticket, kOtherServerId, challenge);
  EXPECT_EQ(redeemAs(secret, wrongProof).status, 422);
  EXPECT_EQ(redeemAs(std::string(43, 'A'), redeem).status, 401);
  // This secret belongs to a registered server, so the sender is known, unlike the 401 above. It
  // is the ticket that is not found for that server.
  EXPECT_EQ(redeemAs(otherSecret, redeem).status, 404);

  // The body is the one just refused twice. Its success shows that the refusals left the ticket
  // unspent, so this step must stay after them.
  const Reply admitted = redeemAs(secret, redeem);
  ASSERT_EQ(admitted.status, 200) << admitted.text;
  EXPECT_EQ(admitted.body["playerId"], alice);
  EXPECT_EQ(admitted.body["displayName"], "Alice");
  EXPECT_FALSE(admitted.body.contains("allocationId"));
  const Reply replayed = redeemAs(secret, redeem);
  EXPECT_EQ(replayed.status, 409);
  EXPECT_EQ(replayed.Code(), "ticket_used");

  // Both entries name Alice, and the answers are read by position. The second passes a server id
  // as its ticket id: well formed, but naming no ticket.
  const json check{{"players", json::array({{{"playerId", alice}, {"ticketId", ticket["ticketId"]}},
                                            {{"playerId", alice}, {"ticketId", kOtherServerId}}})}};
  const Reply checked = Send(origin_, "POST", "/v1/server/players/check", check.dump(), secret);
  ASSERT_EQ(checked.status, 200) << checked.text;
  ASSERT_EQ(checked.body["players"].size(), 2u);
  EXPECT_EQ(checked.body["players"][0]["allowed"], true);
  EXPECT_EQ(checked.body["players"][0]["displayName"], "Alice");
  EXPECT_EQ(checked.body["players"][1]["allowed"], false) << "a ticket that was never redeemed";
  EXPECT_EQ(Send(origin_, "POST", "/v1/server/players/check", check.dump(), otherSecret).body["players"][0]["allowed"],
            false)
      << "another server asking about a player it never admitted";

  // The verb works on the same database while the service keeps running, so the next check must
  // see the ban without a restart.
  ASSERT_EQ(Verb({"--ban", "Alice"}).code, 0);
  EXPECT_EQ(Send(origin_, "POST", "/v1/server/players/check", check.dump(), secret).body["players"][0]["allowed"], false);
}

TEST_P(PlayTest, TicketsAreMadeOnlyForRegisteredServers) {
  AddPlayer("Alice");
  Start();
  const std::string token = Login("Alice")["accessToken"];
  const Reply unknown = Post("/v1/game/join-tickets", {{"serverId", kServerId}}, token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.Code(), "unknown_server");
  EXPECT_EQ(Get("/v1/game/servers/resolve?address=10.0.0.1%3A8303", token).Code(), "unknown_server");
  // A seat of a managed match is asked for only with an assignment, and
  // none is handed out by this service.
  AddServer(kServerId);
  // The server is registered by now, so unknown_server can no longer be the reason for the
  // refusal. The other ids are borrowed constants that name no match or allocation.
  const Reply managed = Post("/v1/game/join-tickets",
                             {{"serverId", kServerId}, {"instanceId", kServerId}, {"matchId", kOtherServerId},
                              {"allocationId", kOtherServerId}, {"scope", "match:join"}},
                             token);
  EXPECT_EQ(managed.status, 409);
}

// SetUp compares the parameter with "postgresql" and takes SQLite for the other value. Without a
// PostgreSQL cluster those runs are skipped, not failed.
INSTANTIATE_TEST_SUITE_P(Engines, PlayTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
