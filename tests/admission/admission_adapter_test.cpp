/*
 * Checks the adapter that carries redeem and player check commands to the account service over
 * HTTP, run here against a local service scripted by each test. Redeem and CheckPlayers put
 * commands into a bounded queue, a worker sends them one at a time, and Poll takes the results
 * from a second bounded queue. Because the worker runs on its own, tests wait for results or hold
 * an answer open to fix the order of events. The tests cover the accepted options, the request
 * bodies, the mapping of answers to outcomes, and what happens when a queue is full or the adapter
 * is destroyed.
 */
#include "infra/adapters/account_admission_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "infra/adapters/admission_service_protocol.h"
#include "tests/admission/admission_ids.h"
#include "tests/support/stand_in_account_service.h"
#include "tests/support/stand_in_game_backend.h"

namespace {

using application::server::AdmissionReply;
using application::server::AdmissionResult;
using application::server::PlayerCheckRequest;
using application::server::StatusReply;
using infra::adapters::AccountAdmissionAdapter;
using infra::adapters::AdmissionAdapterOptions;
using nlohmann::json;
using zm_test::ServiceAnswer;
using zm_test::ServiceRequest;
using zm_test::StandInAccountService;

using zm_admission_test::kServerId;
using zm_admission_test::kPlayerId;
// Also serves as the match id in the binding cases, where any well-formed id will do.
constexpr char kOtherPlayerId[] = "1c9f8e7d-6b5c-4d4e-8f30-2b1c0d9e8f70";
using zm_admission_test::kTicketId;
constexpr char kOtherTicketId[] = "4b3c2d1e-0f9a-4b8c-a7d6-e5f4a3b2c1d0";

// Loopback is allowed because the local service is reached over plain HTTP, which the adapter
// otherwise refuses.
AdmissionAdapterOptions Options(const std::string& origin) {
    AdmissionAdapterOptions options;
    options.apiOrigin = origin;
    options.serverId = kServerId;
    options.secret = zm_test::kStandInSecret;
    options.allowDevelopment = true;
    options.allowLoopback = true;
    return options;
}

application::MsgAccountProof Proof(const std::string& ticketId = kTicketId) {
    application::MsgAccountProof proof;
    proof.ticketId = ticketId;
    // A fixed filling is enough for the scripted answers, which do not look at the proof.
    proof.proof.fill(0x5a);
    return proof;
}

// Poll removes the result it returns, so the lambda stores it in the same step that tests it. If
// the wait gives up, the returned optional is empty.
std::optional<AdmissionResult> NextResult(AccountAdmissionAdapter& adapter) {
    std::optional<AdmissionResult> result;
    zm_test::WaitUntil([&] { return (result = adapter.Poll()).has_value(); });
    return result;
}

// Throws when no result came or it is of the other kind, because the fatal assertions of
// GoogleTest cannot be used in a function that returns a value. The exception fails the calling
// test. A result of the wrong kind has been consumed by then.
AdmissionReply NextRedeem(AccountAdmissionAdapter& adapter) {
    const std::optional<AdmissionResult> result = NextResult(adapter);
    if (!result || !std::holds_alternative<AdmissionReply>(*result)) throw std::runtime_error("no redeem reply");
    return std::get<AdmissionReply>(*result);
}

StatusReply NextStatus(AccountAdmissionAdapter& adapter) {
    const std::optional<AdmissionResult> result = NextResult(adapter);
    if (!result || !std::holds_alternative<StatusReply>(*result)) throw std::runtime_error("no status reply");
    return std::get<StatusReply>(*result);
}

// Answers every redeem with the scripted answer.
void AnswerRedeems(StandInAccountService& service, ServiceAnswer answer) {
    // The answer is captured by value because the script stays in use after this function has
    // returned.
    service.SetRedeemScript([answer](const ServiceRequest&, std::size_t) { return answer; });
}

void AnswerChecks(StandInAccountService& service, ServiceAnswer answer) {
    service.SetCheckScript([answer](const ServiceRequest&, std::size_t) { return answer; });
}

TEST(AdmissionAdapterOptions, OriginServerIdAndSecretAreChecked) {
    struct Case {
        std::string origin;
        std::string serverId;
        std::string secret;
        bool loopback;
        const char* error;  // nullptr: accepted
    };
    const std::string good = zm_test::kStandInSecret;
    const Case cases[] = {
        {"https://accounts.example.com", kServerId, std::string(43, 'a'), false, nullptr},
        {"https://accounts.example.com:8443", kServerId, std::string(128, '_'), false, nullptr},
        {"https://accounts.example.com", kServerId, std::string(42, 'a'), false, "Invalid service credential"},
        {"https://accounts.example.com", kServerId, std::string(129, 'a'), false, "Invalid service credential"},
        {"https://accounts.example.com", kServerId, good + "+", false, "Invalid service credential"},
        {"https://accounts.example.com", kServerId, good + "/", false, "Invalid service credential"},
        {"https://accounts.example.com", kServerId, good + "=", false, "Invalid service credential"},
        {"http://accounts.example.com", kServerId, good, false, "Invalid admission configuration"},
        {"http://localhost:8080", kServerId, good, true, "Invalid admission configuration"},
        {"https://accounts.example.com/", kServerId, good, false, "Invalid admission configuration"},
        {"http://127.0.0.1:8080", kServerId, good, false, "Invalid admission configuration"},
        {"http://127.0.0.1:8080", kServerId, good, true, nullptr},
        {"https://accounts.example.com", "not-a-server-id", good, false, "Invalid admission configuration"},
        {"https://accounts.example.com", "", good, false, "Invalid admission configuration"},
    };
    for (const Case& c : cases) {
        // The trace shows the length of the secret and not its text.
        SCOPED_TRACE(c.origin + " " + c.serverId + " " + std::to_string(c.secret.size()));
        AdmissionAdapterOptions options = Options(c.origin);
        options.serverId = c.serverId;
        options.secret = c.secret;
        options.allowLoopback = c.loopback;
        if (c.error == nullptr) {
            EXPECT_NO_THROW(AccountAdmissionAdapter{options});
            continue;
        }
        // The whole message is compared, so it must remain a fixed text that repeats none of the
        // configured values.
        try {
            AccountAdmissionAdapter adapter(options);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

TEST(AdmissionAdapter, RedeemSendsTheProofAndChallengeWithTheCredential) {
    StandInAccountService service;
    zm_test::StandInTicket ticket;
    ticket.playerId = kPlayerId;
    ticket.displayName = "Ondine";
    ticket.secret.fill(7);
    ticket.extra = {{"cosmeticItems", {"tison", "forge"}}};
    service.AddTicket(kTicketId, ticket);
    AccountAdmissionAdapter adapter(Options(service.origin()));
    // Nothing has been asked yet, so there is nothing to poll.
    EXPECT_FALSE(adapter.Poll().has_value());

    const std::optional<application::server::AdmissionChallenge> challenge = adapter.NewChallenge();
    ASSERT_TRUE(challenge.has_value());
    application::MsgAccountProof proof = Proof();
    // The proof covers the ticket id, the server id, the ticket's secret and the adapter's own
    // challenge. It has to be made after NewChallenge, and the same challenge must go into Redeem.
    proof.proof = zm_test::StandInProof(kTicketId, kServerId, ticket.secret, *challenge);
    adapter.Redeem(9, proof, *challenge);

    const AdmissionReply reply = NextRedeem(adapter);
    EXPECT_EQ(reply.requestId, 9u);
    EXPECT_TRUE(reply.allowed);
    EXPECT_EQ(reply.error, "");
    EXPECT_EQ(reply.profile.id, kPlayerId);
    EXPECT_EQ(reply.profile.displayName, "Ondine");
    EXPECT_FALSE(reply.profile.administrator);
    EXPECT_FALSE(reply.binding.has_value());
    EXPECT_EQ(reply.cosmeticItems, (std::vector<std::string>{"tison", "forge"}));
    const std::vector<ServiceRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + zm_test::kStandInSecret);
    EXPECT_EQ(requests[0].body["ticketId"], kTicketId);
    // The challenge travels as hex text in the body, while the credential goes in the
    // authorization header.
    EXPECT_EQ(requests[0].body["challengeHex"], infra::adapters::accounts::Hex(*challenge));
    // One command gives one result, so the queue is empty again.
    EXPECT_FALSE(adapter.Poll().has_value());
}

// Compares the exact text, so added whitespace or another key order fails here although the JSON
// would mean the same.
TEST(AdmissionServiceProtocol, BodiesAreCompactWithKeysInOrder) {
    infra::adapters::AdmissionCommand redeem;
    redeem.ticketId = kTicketId;
    redeem.challenge.fill(0xab);
    redeem.proof.fill(0x01);
    std::string challengeHex;
    std::string proofHex;
    // 32 bytes become 64 hex digits; the byte 0x01 must be written as 01, with its leading zero.
    for (int i = 0; i < 32; ++i) {
        challengeHex += "ab";
        proofHex += "01";
    }
    EXPECT_EQ(infra::adapters::BuildRedeemBody(redeem), R"({"challengeHex":")" + challengeHex + R"(","proofHex":")" +
                                                            proofHex + R"(","ticketId":")" + kTicketId + R"("})");
    infra::adapters::AdmissionCommand check;
    // One command type serves both requests, and this flag marks it as a player check.
    check.check = true;
    check.players = {{kPlayerId, kTicketId}};
    EXPECT_EQ(infra::adapters::BuildCheckBody(check),
              std::string(R"({"players":[{"playerId":")") + kPlayerId + R"(","ticketId":")" + kTicketId + R"("}]})");
}

TEST(AdmissionAdapter, ChallengesAreFreshEachTime) {
    // No service runs for this test: challenges are made locally, without a request.
    AccountAdmissionAdapter adapter(Options("https://accounts.example.com"));
    const auto first = adapter.NewChallenge();
    const auto second = adapter.NewChallenge();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

TEST(AdmissionAdapter, RedeemAnswersMapToTheirOutcome) {
    struct Case {
        const char* label;
        ServiceAnswer answer;
        bool allowed;
        const char* error;
        bool credentialRejected;
    };
    // The closing brace is left off here, and the scope is left out of the binding below, so each
    // case can append its own ending.
    const std::string profile = std::string(R"({"playerId":")") + kPlayerId + R"(","displayName":"Ondine")";
    const std::string binding = std::string(R"("serverId":")") + kServerId + R"(","instanceId":")" + kServerId +
                                R"(","matchId":")" + kOtherPlayerId + R"(","allocationId":")" + kTicketId + R"(")";
    // Status 401 and 403 also report the server's credential as rejected. Any other status below
    // 500 that is not 200 counts as an invalid ticket, even 201. A 5xx status or a 200 with an
    // unusable body means the service is unavailable, so a broken answer is not blamed on the
    // player. A binding is read only when an allocation id is present: without one, the odd server
    // id and scope are ignored and the player is allowed.
    const Case cases[] = {
        {"401", {401, "{}"}, false, "invalid_ticket", true},
        {"403", {403, "{}"}, false, "invalid_ticket", true},
        {"404", {404, "{}"}, false, "invalid_ticket", false},
        {"201", {201, profile + "}"}, false, "invalid_ticket", false},
        {"302", {302, ""}, false, "invalid_ticket", false},
        {"500", {500, "{}"}, false, "service_unavailable", false},
        {"503", {503, "{}"}, false, "service_unavailable", false},
        {"not json", {200, "<html>"}, false, "service_unavailable", false},
        {"no display name", {200, std::string(R"({"playerId":")") + kPlayerId + "\"}"}, false, "service_unavailable", false},
        {"empty display name", {200, std::string(R"({"playerId":")") + kPlayerId + R"(","displayName":""})"}, false,
         "service_unavailable", false},
        {"player id not a uuid", {200, R"({"playerId":"player-7","displayName":"Ondine"})"}, false,
         "service_unavailable", false},
        {"display name a number", {200, std::string(R"({"playerId":")") + kPlayerId + R"(","displayName":7})"}, false,
         "service_unavailable", false},
        {"binding without scope", {200, profile + "," + binding + "}"}, false, "service_unavailable", false},
        {"binding with another scope", {200, profile + "," + binding + R"(,"scope":"match:watch"})"}, false,
         "service_unavailable", false},
        {"binding members without allocation id", {200, profile + R"(,"serverId":"x","scope":"nope"})"}, true, "", false},
        {"complete binding", {200, profile + "," + binding + R"(,"scope":"match:join"})"}, true, "", false},
    };
    StandInAccountService service;
    AccountAdmissionAdapter adapter(Options(service.origin()));
    uint64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The script has to be in place before Redeem, since the worker may send the request at
        // once.
        AnswerRedeems(service, c.answer);
        adapter.Redeem(++id, Proof(), {});
        const AdmissionReply reply = NextRedeem(adapter);
        EXPECT_EQ(reply.requestId, id);
        EXPECT_EQ(reply.allowed, c.allowed);
        EXPECT_EQ(reply.error, c.error);
        EXPECT_EQ(reply.credentialRejected, c.credentialRejected);
        // A refusal must not carry a profile, even where the body held a player id.
        if (!c.allowed) {
            EXPECT_EQ(reply.profile.id, "");
        }
    }
    // The table checks only that a complete binding is accepted; this repeat checks that its
    // fields arrive where they belong.
    AnswerRedeems(service, {200, profile + "," + binding + R"(,"scope":"match:join"})"});
    adapter.Redeem(++id, Proof(), {});
    const AdmissionReply bound = NextRedeem(adapter);
    ASSERT_TRUE(bound.binding.has_value());
    EXPECT_EQ(bound.binding->serverId, kServerId);
    EXPECT_EQ(bound.binding->matchId, kOtherPlayerId);
    EXPECT_EQ(bound.binding->allocationId, kTicketId);
    EXPECT_EQ(bound.binding->scope, "match:join");
}

TEST(AdmissionAdapter, CosmeticItemsAreFilteredToKnownIdsOnce) {
    struct Case {
        const char* label;
        json items;
        std::vector<std::string> expected;
    };
    json many = json::array();
    for (int i = 0; i < 300; ++i) many.push_back("nacre");
    // Unknown ids, repeats and non-strings are dropped one by one, and the rest keep their order.
    // A list that is too long is dropped whole: 300 times a known id gives nothing, not one entry,
    // so the size is judged before repeats are removed. None of this refuses the player.
    const Case cases[] = {
        {"mixed", json::array({"tison", "tison", "comete", 4, "forge"}), {"tison", "forge"}},
        {"more than 256", many, {}},
        {"not an array", "tison", {}},
        {"every known id", json::array({"astre", "aubier", "calame", "forge", "mire", "mistral", "nacre", "silex",
                                        "solar-aura", "tison", "vepre"}),
         {"astre", "aubier", "calame", "forge", "mire", "mistral", "nacre", "silex", "solar-aura", "tison", "vepre"}},
    };
    StandInAccountService service;
    AccountAdmissionAdapter adapter(Options(service.origin()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const json body = {{"playerId", kPlayerId}, {"displayName", "Ondine"}, {"cosmeticItems", c.items}};
        AnswerRedeems(service, {200, body.dump()});
        adapter.Redeem(1, Proof(), {});
        const AdmissionReply reply = NextRedeem(adapter);
        EXPECT_TRUE(reply.allowed);
        EXPECT_EQ(reply.cosmeticItems, c.expected);
    }
}

TEST(AdmissionAdapter, TicketIdThatIsNotCanonicalIsRefusedWithoutARequest) {
    StandInAccountService service;
    AccountAdmissionAdapter adapter(Options(service.origin()));
    // An empty text, a plain word, a trailing space and an id without hyphens. Each is answered by
    // the adapter itself, which the empty request list below confirms.
    for (const std::string& ticket : std::vector<std::string>{"", "ticket", std::string(kTicketId) + " ", "3a2b1c0d9e8f4a7bb6c5d4e3f2a1b0c9"}) {
        adapter.Redeem(4, Proof(ticket), {});
        const AdmissionReply reply = NextRedeem(adapter);
        EXPECT_FALSE(reply.allowed);
        EXPECT_EQ(reply.error, "invalid_ticket");
    }
    EXPECT_TRUE(service.Requests().empty());
}

TEST(AdmissionAdapter, UnreachableServiceIsUnavailable) {
    std::string origin;
    {
        // The service lives just long enough to supply an origin, and at the end of this block
        // nothing answers there any more.
        StandInAccountService gone;
        origin = gone.origin();
    }
    AccountAdmissionAdapter adapter(Options(origin));
    adapter.Redeem(2, Proof(), {});
    adapter.CheckPlayers(3, {{kPlayerId, kTicketId}});
    // The order matters: results come in command order, and NextRedeem would throw if it met the
    // status reply first.
    EXPECT_EQ(NextRedeem(adapter).error, "service_unavailable");
    const StatusReply status = NextStatus(adapter);
    EXPECT_EQ(status.batchId, 3u);
    EXPECT_FALSE(status.success);
}

TEST(AdmissionAdapter, CheckSendsTheBatchAndReadsVerdictsInReplyOrder) {
    StandInAccountService service;
    AccountAdmissionAdapter adapter(Options(service.origin()));
    // The service answers in the opposite order to the request. The verdicts must follow the
    // answer's order, so a caller has to match them by player id and ticket id and not by index.
    // The refused player may have an empty name.
    const json reply = {{"players",
                         {{{"id", kOtherPlayerId}, {"ticketId", kOtherTicketId}, {"allowed", false}, {"displayName", ""}},
                          {{"id", kPlayerId}, {"ticketId", kTicketId}, {"allowed", true}, {"displayName", "Ondine"}}}}};
    AnswerChecks(service, {200, reply.dump()});
    adapter.CheckPlayers(12, {{kPlayerId, kTicketId}, {kOtherPlayerId, kOtherTicketId}});
    const StatusReply status = NextStatus(adapter);
    EXPECT_EQ(status.batchId, 12u);
    EXPECT_TRUE(status.success);
    ASSERT_EQ(status.players.size(), 2u);
    EXPECT_EQ(status.players[0].profile.id, kOtherPlayerId);
    EXPECT_FALSE(status.players[0].allowed);
    EXPECT_EQ(status.players[1].profile.displayName, "Ondine");
    EXPECT_EQ(status.players[1].ticketId, kTicketId);
    EXPECT_TRUE(status.players[1].allowed);
    const std::vector<ServiceRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/server/players/check");
    EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + zm_test::kStandInSecret);
    // The request itself keeps the order in which the players were passed in.
    EXPECT_EQ(requests[0].body.dump(),
              json({{"players", {{{"playerId", kPlayerId}, {"ticketId", kTicketId}},
                                 {{"playerId", kOtherPlayerId}, {"ticketId", kOtherTicketId}}}}}).dump());
}

TEST(AdmissionAdapter, OneBadCheckElementFailsTheWholeBatch) {
    // The allowed value is taken as JSON so that cases can put a string or a number where a
    // boolean belongs.
    const auto element = [](const char* id, const char* ticket, json allowed, const char* name) {
        return json{{"id", id}, {"ticketId", ticket}, {"allowed", allowed}, {"displayName", name}};
    };
    const json ok = element(kPlayerId, kTicketId, true, "Ondine");
    const json other = element(kOtherPlayerId, kOtherTicketId, true, "Brume");
    struct Case {
        const char* label;
        ServiceAnswer answer;
        bool success;
        bool credentialRejected;
    };
    // A batch succeeds only if the answer holds each requested pair of player and ticket exactly
    // once. The unrequested row has a known player under the other player's ticket, which does not
    // count as a match. Allowed must be a real boolean, so neither the text true nor the number 1
    // is accepted. An invalid name is tolerated on a refusal but fails the batch on an approval.
    const Case cases[] = {
        {"both", {200, json{{"players", {other, ok}}}.dump()}, true, false},
        {"refusal under an invalid name", {200, json{{"players", {ok, element(kOtherPlayerId, kOtherTicketId, false, "")}}}.dump()}, true, false},
        {"one missing", {200, json{{"players", {ok}}}.dump()}, false, false},
        {"one repeated", {200, json{{"players", {ok, ok}}}.dump()}, false, false},
        {"one unrequested", {200, json{{"players", {ok, element(kOtherPlayerId, kTicketId, true, "Brume")}}}.dump()}, false, false},
        {"allowed as a string", {200, json{{"players", {ok, element(kOtherPlayerId, kOtherTicketId, "true", "Brume")}}}.dump()}, false, false},
        {"allowed as a number", {200, json{{"players", {ok, element(kOtherPlayerId, kOtherTicketId, 1, "Brume")}}}.dump()}, false, false},
        {"allowed under an invalid name", {200, json{{"players", {ok, element(kOtherPlayerId, kOtherTicketId, true, "")}}}.dump()}, false, false},
        {"players not an array", {200, R"({"players":{}})"}, false, false},
        {"not json", {200, "players"}, false, false},
        {"server error", {502, ""}, false, false},
        {"credential refused", {403, ""}, false, true},
    };
    StandInAccountService service;
    AccountAdmissionAdapter adapter(Options(service.origin()));
    uint64_t batch = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AnswerChecks(service, c.answer);
        adapter.CheckPlayers(++batch, {{kPlayerId, kTicketId}, {kOtherPlayerId, kOtherTicketId}});
        const StatusReply status = NextStatus(adapter);
        EXPECT_EQ(status.batchId, batch);
        EXPECT_EQ(status.success, c.success);
        // A failed batch returns no verdicts at all, not even the valid ones, so nobody is judged
        // on part of an answer.
        EXPECT_EQ(status.players.size(), c.success ? 2u : 0u);
        EXPECT_EQ(status.credentialRejected, c.credentialRejected);
    }
}

TEST(AdmissionAdapter, FullCommandQueueAnswersAtOnce) {
    StandInAccountService service;
    AnswerRedeems(service, {404, "{}", 0, true});
    AccountAdmissionAdapter adapter(Options(service.origin()));
    adapter.Redeem(1, Proof(), {});
    // Once the service holds the first request, the worker is busy and has taken command 1 out of
    // the queue, so the count below starts from an empty queue.
    ASSERT_TRUE(zm_test::WaitUntil([&] { return service.HeldCount() == 1; }));
    // Ids 2 to 1 + kMaxQueuedAdmissionCommands fill the queue exactly, and all of them are
    // accepted without an answer so far.
    for (uint64_t id = 2; id <= 1 + infra::adapters::kMaxQueuedAdmissionCommands; ++id) adapter.Redeem(id, Proof(), {});
    EXPECT_FALSE(adapter.Poll().has_value());

    adapter.Redeem(50, Proof(), {});
    adapter.CheckPlayers(51, {{kPlayerId, kTicketId}});
    // Polled directly, without waiting: a command that finds the queue full is answered during the
    // call itself, ahead of the older commands still queued.
    const std::optional<AdmissionResult> first = adapter.Poll();
    ASSERT_TRUE(first && std::holds_alternative<AdmissionReply>(*first));
    EXPECT_EQ(std::get<AdmissionReply>(*first).requestId, 50u);
    EXPECT_EQ(std::get<AdmissionReply>(*first).error, "service_unavailable");
    const std::optional<AdmissionResult> second = adapter.Poll();
    ASSERT_TRUE(second && std::holds_alternative<StatusReply>(*second));
    EXPECT_EQ(std::get<StatusReply>(*second).batchId, 51u);
    EXPECT_FALSE(std::get<StatusReply>(*second).success);

    // The script is removed before the release, or the following requests would be held in turn.
    service.SetRedeemScript({});
    service.ReleaseHeld();
    // The accepted commands were not disturbed by the two refused ones and are answered in the
    // order they were given.
    for (uint64_t id = 1; id <= 1 + infra::adapters::kMaxQueuedAdmissionCommands; ++id) {
        EXPECT_EQ(NextRedeem(adapter).requestId, id);
    }
}

TEST(AdmissionAdapter, ResultsBeyondTheReplyLimitAreDropped) {
    StandInAccountService service;
    AnswerRedeems(service, {404, "{}"});
    AccountAdmissionAdapter adapter(Options(service.origin()));
    // Fed a few at a time so the command queue never fills.
    uint64_t sent = 0;
    // Runs until at least four more results exist than the reply queue can hold, with no poll in
    // between.
    while (sent < infra::adapters::kMaxQueuedAdmissionResults + 4) {
        for (int i = 0; i < 4; ++i) adapter.Redeem(++sent, Proof(), {});
        // Waits until each command of this round has reached the service, which means the command
        // queue is empty before the next four go in.
        ASSERT_TRUE(zm_test::WaitUntil([&] { return service.RequestCount(infra::adapters::kRedeemPath) == sent; }));
    }
    // The worker takes the next command only after emitting the last answer.
    AnswerRedeems(service, {404, "{}", 0, true});
    adapter.Redeem(++sent, Proof(), {});
    // With this request held, its own answer cannot join the results counted next.
    ASSERT_TRUE(zm_test::WaitUntil([&] { return service.HeldCount() == 1; }));
    std::vector<uint64_t> ids;
    while (const std::optional<AdmissionResult> result = adapter.Poll()) ids.push_back(std::get<AdmissionReply>(*result).requestId);
    ASSERT_EQ(ids.size(), infra::adapters::kMaxQueuedAdmissionResults);
    EXPECT_EQ(ids.front(), 1u);
    // The first results are kept and the later ones dropped, so the last id equals the limit. The
    // adapter reports no loss, which is why the caller needs a timeout of its own.
    EXPECT_EQ(ids.back(), infra::adapters::kMaxQueuedAdmissionResults);
    service.ReleaseHeld();
    // Polling has emptied the queue, so a new result is accepted again.
    EXPECT_EQ(NextRedeem(adapter).requestId, sent);
}

TEST(AdmissionAdapter, DestroyingWaitsForTheRequestUnderWayAndSendsNoQueuedOne) {
    // Declared before the adapter so that it is still running when the adapter is destroyed.
    StandInAccountService service;
    AnswerRedeems(service, {404, "{}", 0, true});
    auto adapter = std::make_unique<AccountAdmissionAdapter>(Options(service.origin()));
    adapter->Redeem(1, Proof(), {});
    // Makes sure the first request is under way before more commands are queued behind it.
    ASSERT_TRUE(zm_test::WaitUntil([&] { return service.HeldCount() == 1; }));
    adapter->Redeem(2, Proof(), {});
    adapter->CheckPlayers(3, {{kPlayerId, kTicketId}});

    std::atomic<bool> destroyed{false};
    // The destructor blocks until the held request ends, and it is this thread that releases it,
    // so the reset must run on another one.
    std::thread destroyer([&] {
        adapter.reset();
        destroyed = true;
    });
    // Gives the destructor time to finish if it did not wait; the check that follows would then
    // find the flag set.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed.load());
    service.ReleaseHeld();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    // Just the held request was ever sent. The redeem and the check queued behind it were
    // discarded.
    EXPECT_EQ(service.Requests().size(), 1u);
}

}  // namespace
