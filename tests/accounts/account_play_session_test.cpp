#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infra/adapters/account_admission_adapter.h"
#include "tests/accounts/account_service_fixture.h"
#include "tests/support/stand_in_account_service.h"

namespace {

using namespace zm_account_test;
using application::client::JoinFailed;
using application::client::JoinProofReady;
using application::client::JoinTicketReady;
using application::client::PlaySessionExpired;
using application::client::PlaySessionReady;

using AccountPlaySession = AccountServiceTest;

// Searches from the newest call backwards and matches `path` as a prefix. "/v1/game/sessions"
// therefore also matches the heartbeats below it, while a trailing slash leaves out the call that
// opens the session. No matching call gives a JSON null, and a body that does not parse gives a
// discarded value instead of an exception, so both fail the comparison in the caller.
nlohmann::json BodyOfLast(const AccountServiceStandIn& service, const std::string& path) {
  const std::vector<StandInCall> calls = service.Calls();
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->path.rfind(path, 0) == 0) return nlohmann::json::parse(it->body, nullptr, false);
  }
  return nullptr;
}

TEST_F(AccountPlaySession, APlaySessionBeatsUntilTheServiceEndsIt) {
  StoreSignIn();
  auto& adapter = Open();
  adapter.Heartbeat(1);  // no play session yet: nothing is sent
  adapter.StartPlaySession();
  const PlaySessionReady ready = Next<PlaySessionReady>();
  EXPECT_EQ(ready.sessionId, "c0ffee00-1234-4abc-8def-0123456789ab");
  // The slash limits the count to calls below a session, so the heartbeat sent too early would
  // show up here.
  EXPECT_EQ(service_.CallsTo("/v1/game/sessions/"), 0u);
  const nlohmann::json opened = BodyOfLast(service_, "/v1/game/sessions");
  EXPECT_EQ(opened["version"], "0.4.302");
  EXPECT_TRUE(accounts::ParseUuid(opened["launchId"].get<std::string>()));

  adapter.Heartbeat(1);
  // This beat produces no event to wait for. `Settle` queues two harmless commands behind it, and
  // once the worker has reached them the beat has been dealt with.
  Settle();
  EXPECT_EQ(service_.CallsTo("/v1/game/sessions/c0ffee00-1234-4abc-8def-0123456789ab/heartbeat"), 1u);
  EXPECT_EQ(BodyOfLast(service_, "/v1/game/sessions/"), (nlohmann::json{{"sequence", 1}}));
  EXPECT_EQ(StatusCount(), 0u) << "a beat without the player's profile reports nothing";

  // A null `endedAt` means the session goes on. The `player` object is what makes this beat report
  // a status, and its role "admin" becomes the profile's administrator flag.
  service_.SetHeartbeat({{"session", {{"endedAt", nullptr}}},
                         {"player", {{"id", kStandInPlayerId}, {"displayName", "Rin Again"}, {"role", "admin"}}}});
  adapter.Heartbeat(2);
  const AccountStatus refreshed = NextStatus();
  EXPECT_EQ(refreshed.phase, AccountPhase::SignedIn);
  ASSERT_TRUE(refreshed.profile);
  EXPECT_EQ(refreshed.profile->displayName, "Rin Again");
  EXPECT_TRUE(refreshed.profile->administrator);
  EXPECT_TRUE(refreshed.message.empty());

  // `false` is neither null nor a time, yet it ends the session.
  service_.SetHeartbeat({{"session", {{"endedAt", false}}}});
  adapter.Heartbeat(3);
  Next<PlaySessionExpired>();
  adapter.Heartbeat(4);
  Settle();
  // Beats 1, 2 and 3 were sent; beat 4 found no session and stayed in the adapter.
  EXPECT_EQ(service_.CallsTo("/v1/game/sessions/"), 3u) << "an ended play session is forgotten";
}

TEST_F(AccountPlaySession, ClosingForgetsThePlaySessionWhateverTheAnswer) {
  StoreSignIn();
  auto& adapter = Open();
  adapter.StartPlaySession();
  Next<PlaySessionReady>();
  // The close is answered with an outage, to show that forgetting the session does not depend on
  // the service agreeing.
  service_.Script("POST /v1/game/sessions/c0ffee00-1234-4abc-8def-0123456789ab/close", {{503, "{}"}});
  adapter.ClosePlaySession(7);
  // Queued right behind the close, so it shows that the session is already gone when the next
  // command runs.
  adapter.Heartbeat(8);
  Settle();
  EXPECT_EQ(service_.CallsTo("/v1/game/sessions/c0ffee00-1234-4abc-8def-0123456789ab/close"), 1u);
  EXPECT_EQ(BodyOfLast(service_, "/v1/game/sessions/"), (nlohmann::json{{"sequence", 7}}));
  EXPECT_EQ(service_.CallsTo("/v1/game/sessions/c0ffee00-1234-4abc-8def-0123456789ab/heartbeat"), 0u);
  for (const AccountEvent& event : events_) EXPECT_FALSE(std::holds_alternative<PlaySessionExpired>(event));
}

TEST_F(AccountPlaySession, AProofMadeHereIsAcceptedByTheServersAdmission) {
  StoreSignIn();
  auto& adapter = Open();
  adapter.PrepareJoin("127.0.0.1:8303", 7);
  const JoinTicketReady ticket = Next<JoinTicketReady>();
  EXPECT_EQ(ticket.requestId, 7u);
  EXPECT_EQ(ticket.serverId, kStandInGameServerId);
  EXPECT_EQ(ticket.ticketId, service_.ticketId());
  EXPECT_EQ(BodyOfLast(service_, "/v1/game/join-tickets"), (nlohmann::json{{"serverId", kStandInGameServerId}}));
  EXPECT_EQ(service_.CallsTo("/v1/game/servers/resolve?address=127.0.0.1:8303"), 1u);
  EXPECT_EQ(service_.CallsTo("/v1/multiplayer/me"), 0u) << "an unmanaged server needs no assignment";

  // The dedicated server's side: its admission adapter hands the proof to
  // the service that issued the ticket for this very server.
  zm_test::StandInAccountService admissionService(zm_test::kStandInSecret, kStandInGameServerId);
  zm_test::StandInTicket issued;
  issued.playerId = kStandInPlayerId;
  issued.displayName = kStandInDisplayName;
  issued.secret = service_.ticketSecret();
  admissionService.AddTicket(ticket.ticketId, issued);
  infra::adapters::AdmissionAdapterOptions options;
  options.apiOrigin = admissionService.origin();
  options.serverId = kStandInGameServerId;
  options.secret = zm_test::kStandInSecret;
  options.allowLoopback = true;
  infra::adapters::AccountAdmissionAdapter admission(options);
  const application::server::AdmissionChallenge challenge = admission.NewChallenge().value();

  // The request id has to be the one given to `PrepareJoin`, since it ties the proof to the ticket
  // fetched for it. The challenge comes from the server's side and must reach `Redeem` unchanged,
  // because it is part of what the proof signs.
  adapter.ProveJoin(7, kStandInGameServerId, challenge);
  const JoinProofReady proof = Next<JoinProofReady>();
  EXPECT_EQ(proof.requestId, 7u);
  admission.Redeem(1, application::MsgAccountProof{proof.ticketId, proof.proof}, challenge);
  std::optional<application::server::AdmissionResult> verdict;
  // `Poll` may have nothing yet, so the assignment sits inside the condition: it is repeated until
  // a verdict arrives, and that verdict is kept for the checks below.
  ASSERT_TRUE(Eventually([&] { return (verdict = admission.Poll()).has_value(); }));
  const auto& reply = std::get<application::server::AdmissionReply>(*verdict);
  EXPECT_TRUE(reply.allowed) << reply.error;
  EXPECT_EQ(reply.profile.id, kStandInPlayerId);

  // A ticket proves one connection only.
  adapter.ProveJoin(7, kStandInGameServerId, challenge);
  EXPECT_EQ(Next<JoinFailed>().message, "The server or ticket does not match this connection.");
}

TEST_F(AccountPlaySession, AManagedServerMustBeThePlayersAssignment) {
  const std::string server = kStandInGameServerId;
  // An assignment that names a different instance, has an id of the wrong type or is null is an
  // ordinary join failure. One without any `instanceId` is treated differently, as the next test
  // shows.
  const struct {
    const char* what;
    nlohmann::json assignment;
    const char* failure;  // nullptr: a ticket comes
  } cases[] = {
      {"the assigned server", {{"instanceId", server}, {"matchId", 42}, {"allocationId", "a-1"}}, nullptr},
      {"another server", {{"instanceId", "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f"}, {"matchId", 42}, {"allocationId", "a-1"}},
       "This server does not match your assignment."},
      {"the id as a number", {{"instanceId", 6}, {"matchId", 42}, {"allocationId", "a-1"}},
       "This server does not match your assignment."},
      {"no assignment", nullptr, "This server does not match your assignment."},
  };
  StoreSignIn();
  auto& adapter = Open();
  std::uint64_t request = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    service_.SetManaged(true, c.assignment);
    adapter.PrepareJoin("arena.example.com:8303", ++request);
    // Waits for either outcome, so a wrong one fails on the checks below at once instead of
    // running into the timeout.
    const auto answer = Await([](const AccountEvent& event) {
      return std::holds_alternative<JoinTicketReady>(event) || std::holds_alternative<JoinFailed>(event);
    });
    ASSERT_TRUE(answer);
    if (c.failure == nullptr) {
      ASSERT_TRUE(std::holds_alternative<JoinTicketReady>(*answer));
      // For a managed server the ticket request repeats the assignment, with the same id as both
      // `serverId` and `instanceId`. The unmanaged join above sends `serverId` alone.
      EXPECT_EQ(BodyOfLast(service_, "/v1/game/join-tickets"),
                (nlohmann::json{{"serverId", server}, {"instanceId", server}, {"matchId", 42}, {"allocationId", "a-1"},
                                {"scope", "match:join"}}));
    } else {
      ASSERT_TRUE(std::holds_alternative<JoinFailed>(*answer));
      EXPECT_EQ(std::get<JoinFailed>(*answer).requestId, request);
      EXPECT_EQ(std::get<JoinFailed>(*answer).message, c.failure);
    }
  }
}

// An assignment that is neither null nor an object, or names no instance, is
// a malformed answer: the error path signs the player out, no join failure.
TEST_F(AccountPlaySession, AMalformedAssignmentFailsOnTheErrorPath) {
  const struct {
    const char* what;
    nlohmann::json assignment;
  } cases[] = {
      {"a text", "instance"},
      {"a list", nlohmann::json::array({kStandInGameServerId})},
      {"no instance id", {{"matchId", 42}, {"allocationId", "a-1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case ends signed out, so the next one needs a fresh sign-in and a fresh adapter.
    StoreSignIn();
    auto& adapter = Open();
    service_.SetManaged(true, c.assignment);
    adapter.PrepareJoin("arena.example.com:8303", 9);
    EXPECT_EQ(StatusOf(AccountPhase::SignedOut).message, "Link Zelmoran to your account again.");
    // `StatusOf` keeps the events it skips, so this covers everything reported up to the sign-out.
    for (const AccountEvent& event : events_) {
      EXPECT_FALSE(std::holds_alternative<JoinTicketReady>(event) || std::holds_alternative<JoinFailed>(event));
    }
    EXPECT_EQ(service_.CallsTo("/v1/game/join-tickets"), 0u);
    // Ends this adapter before the next one is built. `Open` constructs the new adapter before it
    // drops the old, so without this line two would briefly share one vault folder.
    Close();
  }
}

TEST_F(AccountPlaySession, RefusedTicketsBecomeTheirJoinFailures) {
  // The first case stops at resolving the address; the others get as far as the ticket request. Of
  // the two 403 answers only the code "admin_required" has a message of its own, and "forbidden"
  // falls back to the general one, just like the outage.
  const struct {
    const char* route;
    StandInReply reply;
    const char* failure;
  } cases[] = {
      {"GET /v1/game/servers/resolve", {404, "{}"}, "This server could not be authenticated."},
      {"POST /v1/game/join-tickets", {403, R"({"code":"admin_required"})"}, "This server is reserved for administrators."},
      {"POST /v1/game/join-tickets", {403, R"({"code":"forbidden"})"}, "Could not prepare the server connection."},
      {"POST /v1/game/join-tickets", {503, ""}, "Could not prepare the server connection."},
  };
  StoreSignIn();
  auto& adapter = Open();
  // One adapter serves all cases, which also shows that a failed join leaves it able to prepare
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    service_.Script(c.route, {c.reply});
    adapter.PrepareJoin("127.0.0.1:8303", 3);
    const JoinFailed failed = Next<JoinFailed>();
    EXPECT_EQ(failed.requestId, 3u);
    EXPECT_EQ(failed.message, c.failure);
  }
  // Only the outage spoke of the account: it is offline.
  std::vector<AccountPhase> phases;
  // `Next` stops draining at the last `JoinFailed`, so the offline status must have been reported
  // ahead of that failure to be found here. The 404 and both 403 answers add no status, hence
  // exactly one entry.
  for (const AccountEvent& event : events_) {
    if (const auto* status = std::get_if<AccountStatus>(&event)) phases.push_back(status->phase);
  }
  EXPECT_EQ(phases, std::vector<AccountPhase>{AccountPhase::Offline});
}

TEST_F(AccountPlaySession, AnUndecodableTicketSecretFailsOnTheErrorPath) {
  StoreSignIn();
  auto& adapter = Open();
  // The status and the ticket id are fine, but "short" has 5 characters where a secret needs 43.
  // The answer is thus malformed, not refused, and ends like the malformed assignments above.
  service_.Script("POST /v1/game/join-tickets",
                  {{200, R"({"ticketId":"3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9","ticketSecret":"short"})"}});
  adapter.PrepareJoin("127.0.0.1:8303", 4);
  EXPECT_EQ(StatusOf(AccountPhase::SignedOut).message, "Link Zelmoran to your account again.");
  for (const AccountEvent& event : events_) {
    EXPECT_FALSE(std::holds_alternative<JoinTicketReady>(event) || std::holds_alternative<JoinFailed>(event));
  }
}

}  // namespace
