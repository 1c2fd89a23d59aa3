/*
 * Drives account admission from a peer's connection to its seat, and the repeated checks on seated
 * players, without a real network or account service. A peer connects, greets, receives a
 * challenge and sends a proof. The server state passes that proof to a scripted port, and
 * PollAdmissions later takes the port's reply and seats or denies the peer. Tests push the
 * replies, move a fake clock and call PollAdmissions themselves, so nothing happens in the
 * background. Replies are matched by request or batch id, so a test reads the id from the state
 * before it answers. Results are read from recorded messages and the state.
 */
#include "application/server/account_admission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "application/server/managed_server_port.h"
#include "application/server/message_dispatch.h"
#include "application/server/player_identities.h"
#include "application/server/server_runtime_state.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/admission/admission_ids.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"

namespace {

using application::JoinDeniedReason;
using application::MsgAccountChallenge;
using application::MsgAccountHello;
using application::MsgAccountProof;
using application::MsgJoinDenied;
using application::MsgPlayerIdentity;
using application::MsgWelcome;
using application::NetworkMessage;
using application::server::AdmissionChallenge;
using application::server::AdmissionReply;
using application::server::AdmissionResult;
using application::server::PlayerCheck;
using application::server::PlayerCheckRequest;
using application::server::StatusReply;
using application::server::internal::ServerRuntimeState;
namespace internal = application::server::internal;

using zm_admission_test::kServerId;
using zm_admission_test::kTicketId;
// The match and allocation ids share one well-formed shape, so swapping them in a binding gives a
// value that is wrong by content and not by format.
constexpr char kMatchId[] = "7d1e2f30-4a5b-4c6d-8e7f-9a0b1c2d3e4f";
constexpr char kAllocationId[] = "8e2f3041-5b6c-4d7e-9f80-ab1c2d3e4f50";

// Zero-pads the number to twelve digits so the result keeps the shape of a UUID: PlayerId(1) ends
// in 000000000001. The text is 36 characters plus the terminator and fits the 40-byte buffer.
std::string PlayerId(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "0b8e7d6c-5a4b-4c3d-9e2f-%012d", n);
    return text;
}

// An admission port that records what the flow asks and answers as scripted.
class ScriptedAdmissionPort : public application::server::AccountAdmissionPort {
public:
    struct Redeemed {
        uint64_t requestId = 0;
        MsgAccountProof proof;
        AdmissionChallenge challenge{};
    };
    struct Checked {
        uint64_t batchId = 0;
        std::vector<PlayerCheckRequest> players;
    };

    std::optional<AdmissionChallenge> NewChallenge() override {
        // Stands for a failing random source; the flow must then deny the peer instead of sending
        // a challenge.
        if (randomFails) return std::nullopt;
        AdmissionChallenge challenge{};
        // Each challenge is filled with its running number, so the first is all ones, the second
        // all twos. A test can therefore tell which challenge it sees.
        challenge.fill(static_cast<uint8_t>(++challenges));
        return challenge;
    }
    // Records the request and returns without a reply. The request stays in flight until the test
    // pushes a result carrying the same id, which is how late and lost answers are played out.
    void Redeem(uint64_t requestId, const MsgAccountProof& proof, const AdmissionChallenge& challenge) override {
        redeemed.push_back({requestId, proof, challenge});
    }
    void CheckPlayers(uint64_t batchId, const std::vector<PlayerCheckRequest>& players) override {
        checked.push_back({batchId, players});
    }
    // Hands out one result per call, oldest first, and nullopt once the queue is empty.
    std::optional<AdmissionResult> Poll() override {
        if (results.empty()) return std::nullopt;
        AdmissionResult front = results.front();
        results.pop_front();
        return front;
    }

    bool randomFails = false;
    int challenges = 0;
    std::vector<Redeemed> redeemed;
    std::vector<Checked> checked;
    std::deque<AdmissionResult> results;
};

// Also records the peers the server drops.
class DroppingNetworkPort : public zm_test::RecordingNetworkPort {
public:
    void DisconnectPeer(uint32_t peer) override { dropped.push_back(peer); }
    std::vector<uint32_t> dropped;
};

// The members are public because the step lambdas in the case tables reach them through an
// AdmissionFlowTest reference, which protected access from a derived test class would not allow.
class AdmissionFlowTest : public ::testing::Test {
public:
    AdmissionFlowTest() { Fresh(true); }

    // Replaces the server state and its network port, so slots, request ids and recorded messages
    // start anew. The clock, the logger and the admission port carry over; a case loop resets the
    // port itself, and time keeps running from one case to the next.
    void Fresh(bool withPort, bool requireAccounts = true) {
        application::server::ServerOptions options;
        options.server_id = kServerId;
        options.require_accounts = requireAccounts;
        options.admission = withPort ? &admission : nullptr;
        options.managed = managed;
        auto owned = std::make_unique<DroppingNetworkPort>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty. It stays valid until the next Fresh replaces the state that owns the port.
        network = owned.get();
        state = std::make_unique<ServerRuntimeState>(std::move(owned), repository, clock, logger, options,
                                                     std::filesystem::path());
        internal::SetupCallbacks(*state);
    }

    void Connect(uint32_t peer) { internal::HandlePeerConnected(*state, peer); }
    void Deliver(uint32_t peer, const NetworkMessage& message) {
        internal::HandleMessageReceived(*state, peer, message, 0);
    }
    // Version 1 is the one these tests see accepted; a greeting with version 2 is denied.
    void Greet(uint32_t peer, uint16_t version = 1) {
        MsgAccountHello hello;
        hello.version = version;
        Deliver(peer, hello);
    }
    void Prove(uint32_t peer, const std::string& ticket = kTicketId) {
        MsgAccountProof proof;
        proof.ticketId = ticket;
        // The bytes are arbitrary, since the scripted port records the proof without verifying it.
        proof.proof.fill(0x77);
        Deliver(peer, proof);
    }
    // Works only while the peer's admission is pending. After a denial or a seat the entry is gone
    // and the lookup throws, so read the id before polling.
    uint64_t RequestIdOf(uint32_t peer) const { return state->pending_admissions.at(peer).request_id; }

    // Connects, greets and proves; the redeem is then in flight.
    uint64_t StartAdmission(uint32_t peer) {
        Connect(peer);
        Greet(peer);
        Prove(peer, kTicketId);
        return RequestIdOf(peer);
    }
    // Builds a reply that would seat the peer. Refusal tests start from it and overwrite the
    // fields they are about.
    static AdmissionReply Allowed(uint64_t requestId, const std::string& playerId, const std::string& name) {
        AdmissionReply reply;
        reply.requestId = requestId;
        reply.allowed = true;
        reply.profile.id = playerId;
        reply.profile.displayName = name;
        return reply;
    }
    // Admits the peer under the name; returns its slot.
    int Admit(uint32_t peer, const std::string& playerId, const std::string& name) {
        // StartAdmission runs first and supplies the request id, so the reply is queued before the
        // poll that consumes it. That same poll may also send a player check batch when one is
        // due, which the check tests count on.
        admission.results.push_back(Allowed(StartAdmission(peer), playerId, name));
        internal::PollAdmissions(*state);
        return state->players_by_peer.at(peer);
    }

    // Collects messages addressed to exactly this one peer. Broadcasts and sends to several peers
    // are left out, so an empty result does not mean the peer saw nothing.
    template <typename T>
    std::vector<T> SentTo(uint32_t peer) const {
        std::vector<T> out;
        for (const auto& sent : network->sent) {
            if (!sent.broadcast && sent.peers == std::vector<uint32_t>{peer} && std::holds_alternative<T>(sent.message)) {
                out.push_back(std::get<T>(sent.message));
            }
        }
        return out;
    }
    std::vector<MsgPlayerIdentity> BroadcastIdentities() const {
        std::vector<MsgPlayerIdentity> out;
        for (const auto& sent : network->sent) {
            if (sent.broadcast && std::holds_alternative<MsgPlayerIdentity>(sent.message)) {
                out.push_back(std::get<MsgPlayerIdentity>(sent.message));
            }
        }
        return out;
    }
    // Returns the reasons as plain integers so the tests pin their numeric values. A list rather
    // than a flag also shows a peer that was denied twice.
    std::vector<int> Denials(uint32_t peer) const {
        std::vector<int> reasons;
        for (const MsgJoinDenied& denied : SentTo<MsgJoinDenied>(peer)) reasons.push_back(static_cast<int>(denied.reason));
        return reasons;
    }
    // Reads the name held in the game world, which can be shorter than the profile's display name.
    // An unused slot gives an empty string.
    std::string PlayerName(int slot) const {
        const core::PlayerStateComponent* player = state->game.world->TryGetMutablePlayerState(slot);
        return player == nullptr ? std::string() : std::string(player->name.data());
    }

    infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    zm_test::FakeClock clock;
    zm_test::RecordingLogger logger;
    ScriptedAdmissionPort admission;
    // Read by Fresh when it builds the options, so it must be set before that call to take effect.
    application::server::ManagedServerPort* managed = nullptr;
    DroppingNetworkPort* network = nullptr;
    // Declared last so it is destroyed first: the state was built with the repository, clock,
    // logger and admission port above, and these must outlive it.
    std::unique_ptr<ServerRuntimeState> state;
};

// Four admissions may be pending at once. The fifth peer is denied and disconnected without
// getting an entry, and a departure makes room for the next one.
TEST_F(AdmissionFlowTest, AFifthPendingPeerIsDeniedWithTwo) {
    for (uint32_t peer = 1; peer <= 4; ++peer) Connect(peer);
    EXPECT_EQ(state->pending_admissions.size(), 4u);
    Connect(5);
    EXPECT_EQ(Denials(5), std::vector<int>{2});
    EXPECT_EQ(network->dropped, std::vector<uint32_t>{5});
    EXPECT_EQ(state->pending_admissions.count(5), 0u);

    internal::HandlePeerDisconnected(*state, 2);
    Connect(6);
    EXPECT_TRUE(Denials(6).empty());
    EXPECT_EQ(state->pending_admissions.size(), 4u);
    // Request ids come from one sequence starting at 1.
    EXPECT_EQ(RequestIdOf(1), 1u);
    // Peers 1 to 4 took ids 1 to 4. The refused peer 5 used none, so peer 6 gets id 5.
    EXPECT_EQ(RequestIdOf(6), 5u);
}

TEST_F(AdmissionFlowTest, AGreetingIsAnsweredWithAFreshChallenge) {
    Connect(3);
    // Drops what the connection itself sent, so the checks below see just the answer to the
    // greeting.
    network->sent.clear();
    const int flushes = network->flushes;
    Greet(3);
    const std::vector<MsgAccountChallenge> challenges = SentTo<MsgAccountChallenge>(3);
    ASSERT_EQ(challenges.size(), 1u);
    EXPECT_EQ(challenges[0].version, 1);
    EXPECT_EQ(challenges[0].serverId, kServerId);
    // The port's counter stands at 1 after its first challenge, so each byte is expected to be 1.
    AdmissionChallenge expected{};
    expected.fill(1);
    EXPECT_EQ(challenges[0].challenge, expected);
    // The challenge must be flushed while the greeting is handled and not merely queued.
    EXPECT_GT(network->flushes, flushes);

    Prove(3);
    ASSERT_EQ(admission.redeemed.size(), 1u);
    EXPECT_EQ(admission.redeemed[0].requestId, RequestIdOf(3));
    // The port must get the very challenge the peer was sent, because a proof made for one
    // challenge means nothing against another.
    EXPECT_EQ(admission.redeemed[0].challenge, expected);
    EXPECT_EQ(admission.redeemed[0].proof.ticketId, kTicketId);
    // The ticket id is kept with the pending admission, since the reply does not carry it and the
    // later player checks need it.
    EXPECT_EQ(state->pending_admissions.at(3).ticket_id, kTicketId);
    EXPECT_TRUE(Denials(3).empty());
}

// The handshake is strict: one greeting, then one proof, both before the deadline. Any of these
// deviations ends the admission with a single denial.
TEST_F(AdmissionFlowTest, AGreetingOrProofThatDoesNotFitIsDeniedWithThree) {
    struct Case {
        const char* label;
        std::function<void(AdmissionFlowTest&)> steps;
        size_t redeems;
    };
    // The last column counts the proofs that reached the port. It is 1 only for the second proof,
    // because the first one had been forwarded before the repeat arrived. The deadline is
    // exclusive: a message arriving exactly kAdmissionSeconds after the connection is too late,
    // even with no poll in between.
    const Case cases[] = {
        {"greeting version 2", [](AdmissionFlowTest& t) {
             t.Connect(1);
             t.Greet(1, 2);
         }, 0},
        {"second greeting", [](AdmissionFlowTest& t) {
             t.Connect(1);
             t.Greet(1);
             t.Greet(1);
         }, 0},
        {"proof without greeting", [](AdmissionFlowTest& t) {
             t.Connect(1);
             t.Prove(1);
         }, 0},
        {"second proof", [](AdmissionFlowTest& t) {
             t.Connect(1);
             t.Greet(1);
             t.Prove(1);
             t.Prove(1);
         }, 1},
        {"greeting from a peer without admission", [](AdmissionFlowTest& t) { t.Greet(1); }, 0},
        {"greeting at the deadline",
         [](AdmissionFlowTest& t) {
             t.Connect(1);
             t.clock.now += internal::kAdmissionSeconds;
             t.Greet(1);
         }, 0},
        {"proof at the deadline",
         [](AdmissionFlowTest& t) {
             t.Connect(1);
             t.Greet(1);
             t.clock.now += internal::kAdmissionSeconds;
             t.Prove(1);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Assigning over the port keeps its address, which the server options point to, while
        // clearing its counters, records and queued results.
        admission = ScriptedAdmissionPort{};
        Fresh(true);
        c.steps(*this);
        EXPECT_EQ(Denials(1), std::vector<int>{3});
        EXPECT_EQ(admission.redeemed.size(), c.redeems);
        EXPECT_EQ(state->pending_admissions.count(1), 0u);
    }
}

// Reason 4 rather than 3 tells the peer that the failure lies with the server and not with its
// ticket.
TEST_F(AdmissionFlowTest, AChallengeThatCannotBeMadeDeniesWithFour) {
    admission.randomFails = true;
    Connect(1);
    Greet(1);
    EXPECT_EQ(Denials(1), std::vector<int>{4});
    EXPECT_TRUE(SentTo<MsgAccountChallenge>(1).empty());
    EXPECT_EQ(state->pending_admissions.count(1), 0u);
}

TEST_F(AdmissionFlowTest, AnAdmissionExpiresFiveSecondsAfterTheConnection) {
    Connect(1);
    // The connection is at 100 s, so the peer is still pending at 104.99 s and expires at 105 s.
    clock.now += 4.99;
    internal::PollAdmissions(*state);
    EXPECT_TRUE(Denials(1).empty());
    clock.now += 0.01;
    internal::PollAdmissions(*state);
    EXPECT_EQ(Denials(1), std::vector<int>{3});

    // Without configured accounts nobody waits for an admission.
    Fresh(false, false);
    Connect(1);
    clock.now += 10.0;
    internal::PollAdmissions(*state);
    EXPECT_TRUE(Denials(1).empty());
    EXPECT_TRUE(state->pending_admissions.empty());
}

// A server that requires accounts but has no port must turn peers away on connection, not let them
// in unchecked.
TEST_F(AdmissionFlowTest, RequiredAccountsWithoutAPortDenyWithTwo) {
    Fresh(false, true);
    Connect(1);
    EXPECT_EQ(Denials(1), std::vector<int>{2});
}

TEST_F(AdmissionFlowTest, RefusedRepliesMapToTheirReason) {
    struct Case {
        const char* label;
        bool allowed;
        std::string error;
        std::string playerId;
        std::string name;
        int reason;
    };
    // Only the error text service_unavailable maps to 4; an empty or unfamiliar text falls back to
    // 3. The last two rows show that allowed alone is not enough: the reply also needs a player id
    // and a valid name.
    const Case cases[] = {
        {"service unavailable", false, "service_unavailable", "", "", 4},
        {"invalid ticket", false, "invalid_ticket", "", "", 3},
        {"no error text", false, "", "", "", 3},
        {"other error", false, "ticket_expired", "", "", 3},
        {"allowed without player id", true, "", "", "Ondine", 3},
        {"allowed under an invalid name", true, "", PlayerId(1), "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        admission = ScriptedAdmissionPort{};
        Fresh(true);
        AdmissionReply reply = Allowed(StartAdmission(1), c.playerId, c.name);
        reply.allowed = c.allowed;
        reply.error = c.error;
        admission.results.push_back(reply);
        internal::PollAdmissions(*state);
        EXPECT_EQ(Denials(1), std::vector<int>{c.reason});
        EXPECT_TRUE(state->players_by_peer.empty());
    }
}

// The valid reply and the deadline meet in the same poll. The deadline must win, and the peer must
// get one denial, not one for each.
TEST_F(AdmissionFlowTest, ALateReplyIsIgnoredAndTheDeadlineDeniesOnce) {
    const uint64_t id = StartAdmission(1);
    clock.now += internal::kAdmissionSeconds;
    admission.results.push_back(Allowed(id, PlayerId(1), "Ondine"));
    internal::PollAdmissions(*state);
    EXPECT_EQ(Denials(1), std::vector<int>{3});
    EXPECT_TRUE(state->players_by_peer.empty());
}

// The disconnect removes the pending entry, so the reply's id matches nothing. Without that check
// a player would be created for a connection that no longer exists.
TEST_F(AdmissionFlowTest, AReplyForAPeerThatLeftCreatesNoPlayer) {
    const uint64_t id = StartAdmission(1);
    internal::HandlePeerDisconnected(*state, 1);
    admission.results.push_back(Allowed(id, PlayerId(1), "Ondine"));
    internal::PollAdmissions(*state);
    EXPECT_TRUE(state->players_by_peer.empty());
    EXPECT_TRUE(SentTo<MsgWelcome>(1).empty());
    EXPECT_TRUE(Denials(1).empty());
}

// The peer gets the ordinary reason 3, while the log tells the operator that the server's own
// credential was refused and names the setting to look at.
TEST_F(AdmissionFlowTest, ARefusedCredentialIsLoggedAsAConfigurationError) {
    AdmissionReply reply = Allowed(StartAdmission(1), "", "");
    reply.allowed = false;
    reply.error = "invalid_ticket";
    reply.credentialRejected = true;
    admission.results.push_back(reply);
    internal::PollAdmissions(*state);
    EXPECT_EQ(Denials(1), std::vector<int>{3});
    ASSERT_EQ(logger.errors.size(), 1u);
    EXPECT_NE(logger.errors[0].find("ZELMORAN_GAME_SERVER_SECRET"), std::string::npos);
}

TEST_F(AdmissionFlowTest, AnAdmittedAccountJoinsUnderItsNameCutToFifteenBytes) {
    struct Case {
        std::string displayName;
        std::string joinName;
    };
    // The cut counts bytes but must not split a UTF-8 character. In the third row the two-byte
    // character would fill bytes 15 and 16, so cutting at 15 would leave half of it; the name ends
    // after byte 14 instead. The fourth row is plain ASCII and loses just its sixteenth byte.
    const Case cases[] = {
        {"Ondine", "Ondine"},
        {"Exactly15Bytes!", "Exactly15Bytes!"},
        {"Fourteen bytes\xc3\xa9 and more", "Fourteen bytes"},  // a two-byte character at bytes 15 and 16
        {"Sixteen bytes...", "Sixteen bytes.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayName);
        admission = ScriptedAdmissionPort{};
        Fresh(true);
        const int slot = Admit(1, PlayerId(1), c.displayName);
        EXPECT_EQ(slot, 0);
        EXPECT_EQ(PlayerName(slot), c.joinName);
        ASSERT_TRUE(state->identities[0].has_value());
        // The identity keeps the full display name; the cut applies to the name in the game world.
        EXPECT_EQ(state->identities[0]->profile.displayName, c.displayName);
        EXPECT_EQ(state->identities[0]->ticket_id, kTicketId);
        EXPECT_EQ(state->identities[0]->request_id, 1u);
        EXPECT_TRUE(state->pending_admissions.empty());
        EXPECT_EQ(SentTo<MsgWelcome>(1).size(), 1u);
    }
}

TEST_F(AdmissionFlowTest, ANewcomerReceivesEveryIdentityAndTheOthersOnlyItsOwn) {
    // Sets a known tick, so the identity's start can be checked: admitted at 41, it is valid from
    // 42.
    state->server_tick = 41;
    Admit(1, PlayerId(1), "Ondine");
    // Clears the first player's own admission messages, which would otherwise be counted as
    // announcements about the second.
    network->sent.clear();
    AdmissionReply reply = Allowed(StartAdmission(2), PlayerId(2), "Brume");
    reply.cosmeticItems = {"tison"};
    admission.results.push_back(reply);
    internal::PollAdmissions(*state);

    const std::vector<MsgPlayerIdentity> toNewcomer = SentTo<MsgPlayerIdentity>(2);
    ASSERT_EQ(toNewcomer.size(), 2u);
    // The newcomer gets the identities in slot order, its own among them. The player already
    // seated learns of the newcomer through the broadcast and receives nothing addressed to it
    // alone.
    EXPECT_EQ(toNewcomer[0].slot, 0);
    EXPECT_EQ(toNewcomer[0].profile.displayName, "Ondine");
    EXPECT_EQ(toNewcomer[1].slot, 1);
    EXPECT_EQ(toNewcomer[1].profile.displayName, "Brume");
    EXPECT_EQ(toNewcomer[1].validFromTick, 42u);
    const std::vector<MsgPlayerIdentity> broadcast = BroadcastIdentities();
    ASSERT_EQ(broadcast.size(), 1u);
    EXPECT_EQ(broadcast[0].slot, 1);
    EXPECT_TRUE(SentTo<MsgPlayerIdentity>(1).empty());
    EXPECT_EQ(state->identities[1]->owned_items, std::vector<std::string>{"tison"});
}

TEST_F(AdmissionFlowTest, APlainJoinIsRefusedWhileAccountsAreRequired) {
    Connect(1);
    Deliver(1, application::MsgJoin{});
    EXPECT_EQ(Denials(1), std::vector<int>{2});

    // With accounts optional, a plain join seats the peer even though a port is configured, and no
    // admission is opened for it.
    Fresh(true, false);
    Connect(1);
    Deliver(1, application::MsgJoin{});
    EXPECT_TRUE(Denials(1).empty());
    EXPECT_EQ(state->players_by_peer.count(1), 1u);
    EXPECT_TRUE(state->pending_admissions.empty());
}

// A managed worker's port that is healthy and takes every event.
class IdleManagedPort : public application::server::ManagedServerPort {
public:
    std::optional<application::server::ManagedCommand> Poll() override { return std::nullopt; }
    bool Submit(const application::server::ManagedEvent&) override { return true; }
};

TEST_F(AdmissionFlowTest, AManagedMatchSeatsOnlyTicketsBoundToItsAllocation) {
    application::server::AdmissionBinding fits;
    fits.serverId = kServerId;
    fits.instanceId = kServerId;
    fits.matchId = kMatchId;
    fits.allocationId = kAllocationId;
    fits.scope = "match:join";
    // Changes one field in a copy of the fitting binding, so each refused case differs from the
    // accepted one in a single respect.
    const auto with = [&fits](auto change) {
        application::server::AdmissionBinding binding = fits;
        change(binding);
        return std::optional<application::server::AdmissionBinding>(binding);
    };
    struct Case {
        const char* label;
        std::optional<application::server::AdmissionBinding> binding;
        bool prepared;
        bool seated;
    };
    // The wrong ids are other well-formed ids, so a refusal comes from the comparison with the
    // prepared match. The unprepared case uses a fitting binding: with no match to compare
    // against, it must be refused too.
    const Case cases[] = {
        {"bound to this match", fits, true, true},
        {"no binding", std::nullopt, true, false},
        {"match not prepared", fits, false, false},
        {"another scope", with([](auto& b) { b.scope = "match:watch"; }), true, false},
        {"another match", with([](auto& b) { b.matchId = kAllocationId; }), true, false},
        {"another allocation", with([](auto& b) { b.allocationId = kMatchId; }), true, false},
        {"another server", with([](auto& b) { b.serverId = kTicketId; }), true, false},
        {"another instance", with([](auto& b) { b.instanceId = kTicketId; }), true, false},
    };
    IdleManagedPort managedPort;
    // Must come before Fresh, which passes this pointer on to the server state.
    managed = &managedPort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        admission = ScriptedAdmissionPort{};
        Fresh(true);
        if (c.prepared) {
            application::server::ManagedAllocation allocation;
            allocation.instanceId = kServerId;
            allocation.matchId = kMatchId;
            allocation.allocationId = kAllocationId;
            allocation.mode = "casual_duel";
            allocation.capacity = 2;
            allocation.roster = {{PlayerId(1)}, {PlayerId(2)}};
            // Asserted because a failed preparation would let the refused cases pass for the wrong
            // reason.
            ASSERT_TRUE(state->managed_match.Prepare(allocation));
        }
        Connect(1);
        // Marked for seated and refused cases alike, so the binding and the preparation remain the
        // differences between them.
        state->capabilities.compact.insert(1);
        Greet(1);
        Prove(1);
        AdmissionReply reply = Allowed(RequestIdOf(1), PlayerId(2), "Brume");
        reply.binding = c.binding;
        admission.results.push_back(reply);
        internal::PollAdmissions(*state);
        EXPECT_EQ(state->players_by_peer.count(1), c.seated ? 1u : 0u);
        EXPECT_EQ(Denials(1), c.seated ? std::vector<int>{} : std::vector<int>{3});
        if (c.seated) {
            // The reply names the roster's second player, so it gets slot 1 although slot 0 is
            // still free.
            EXPECT_EQ(state->players_by_peer.at(1), 1) << "the roster's seat";
            EXPECT_TRUE(state->identities[1].has_value());
        }
    }
    managed = nullptr;
}

// Player checks: the fixture's clock starts at 100 s.
class PlayerCheckTest : public AdmissionFlowTest {
protected:
    // One poll applies the queued answers first and then sends the next batch if it is due.
    void Tick() { internal::PollAdmissions(*state); }
    StatusReply Verdicts(uint64_t batchId, std::vector<PlayerCheck> players) {
        StatusReply reply;
        reply.batchId = batchId;
        reply.success = true;
        reply.players = std::move(players);
        return reply;
    }
    // Carries the same ticket id that Prove sends by default, so the verdict fits a player seated
    // through Admit.
    static PlayerCheck Verdict(const std::string& playerId, const std::string& name, bool allowed) {
        PlayerCheck check;
        check.profile.id = playerId;
        check.profile.displayName = name;
        check.allowed = allowed;
        check.ticketId = kTicketId;
        return check;
    }
};

TEST_F(PlayerCheckTest, WithoutAccountsNoBatchGoesOutButTheCheckTimeAdvances) {
    Tick();
    EXPECT_DOUBLE_EQ(state->next_check_time, 130.0);
    clock.now = 129.0;
    Tick();
    EXPECT_DOUBLE_EQ(state->next_check_time, 130.0);
    // The next time counts from the poll, not from the missed due time: 131 + 30 gives 161, not
    // 160.
    clock.now = 131.0;
    Tick();
    EXPECT_DOUBLE_EQ(state->next_check_time, 161.0);
    EXPECT_TRUE(admission.checked.empty());
}

TEST_F(PlayerCheckTest, AdmittedPlayersAreCheckedInOneBatchEveryThirtySeconds) {
    Admit(1, PlayerId(1), "Ondine");
    Admit(2, PlayerId(2), "Brume");
    // The first admission's tick already sent a batch for the one identity it had.
    ASSERT_EQ(admission.checked.size(), 1u);
    EXPECT_EQ(admission.checked[0].players.size(), 1u);
    const uint64_t first = admission.checked[0].batchId;
    EXPECT_EQ(state->check_batch, first);

    // Success is left at its default, so this is a failed answer. It clears the batch in flight,
    // where 0 means none, but does not bring the next check forward: at 100 s nothing more is
    // sent, at 130 s the next batch goes out.
    StatusReply failed;
    failed.batchId = first;
    admission.results.push_back(failed);
    Tick();
    EXPECT_EQ(state->check_batch, 0u);
    EXPECT_EQ(admission.checked.size(), 1u);

    clock.now = 130.0;
    Tick();
    ASSERT_EQ(admission.checked.size(), 2u);
    ASSERT_EQ(admission.checked[1].players.size(), 2u);
    EXPECT_EQ(admission.checked[1].players[0].playerId, PlayerId(1));
    EXPECT_EQ(admission.checked[1].players[1].playerId, PlayerId(2));
    EXPECT_EQ(admission.checked[1].players[1].ticketId, kTicketId);
    EXPECT_GT(admission.checked[1].batchId, first);
    // While a batch is in flight no other goes out.
    clock.now = 159.0;
    Tick();
    EXPECT_EQ(admission.checked.size(), 2u);
}

TEST_F(PlayerCheckTest, AnUnconfirmedPlayerIsDroppedWithFourAtOneHundredTwentySeconds) {
    const int slot = Admit(1, PlayerId(1), "Ondine");
    // Admission at 100 s counts as the first confirmation. The loop ends at 210 s, 110 seconds
    // later, and each batch in flight is answered as failed, so nothing renews the confirmation.
    for (double t = 100.0; t < 220.0; t += 10.0) {
        clock.now = t;
        if (state->check_batch != 0) {
            StatusReply failed;
            failed.batchId = state->check_batch;
            admission.results.push_back(failed);
        }
        Tick();
        ASSERT_TRUE(Denials(1).empty()) << "at " << t;
    }
    clock.now = 220.0;
    Tick();
    // Reason 4 marks a player who could not be confirmed in time; an explicit refusal gives 3.
    EXPECT_EQ(Denials(1), std::vector<int>{4});
    EXPECT_FALSE(state->identities[static_cast<size_t>(slot)].has_value());
    EXPECT_TRUE(state->players_by_peer.empty());
}

TEST_F(PlayerCheckTest, AConfirmationKeepsThePlayerAndARefusalDropsIt) {
    Admit(1, PlayerId(1), "Ondine");
    Admit(2, PlayerId(2), "Brume");
    // The first batch held player 1 alone, since it went out before player 2 was admitted.
    admission.results.push_back(Verdicts(state->check_batch, {Verdict(PlayerId(1), "Ondine", true)}));
    clock.now = 130.0;
    Tick();  // the answer, then the next batch
    EXPECT_DOUBLE_EQ(state->identities[0]->confirmed_at, 130.0);
    // Answers the second batch, sent by the tick above, with the players in reverse slot order:
    // verdicts are matched by identity, not by position.
    admission.results.push_back(Verdicts(state->check_batch, {Verdict(PlayerId(2), "Brume", false),
                                                              Verdict(PlayerId(1), "Ondine", true)}));
    clock.now = 140.0;
    Tick();
    EXPECT_EQ(Denials(2), std::vector<int>{3});
    EXPECT_TRUE(Denials(1).empty());
    EXPECT_EQ(state->players_by_peer.count(2), 0u);
    EXPECT_FALSE(state->identities[1].has_value());
    EXPECT_DOUBLE_EQ(state->identities[0]->confirmed_at, 140.0);
    EXPECT_EQ(BroadcastIdentities().size(), 2u);  // only the two admissions announced themselves
}

TEST_F(PlayerCheckTest, AChangedNameIsAnnouncedOnce) {
    Admit(1, PlayerId(1), "Ondine");
    network->sent.clear();
    const uint64_t batch = state->check_batch;
    // A confirmation under the same name must not cause an announcement.
    admission.results.push_back(Verdicts(batch, {Verdict(PlayerId(1), "Ondine", true)}));
    Tick();
    EXPECT_TRUE(BroadcastIdentities().empty());

    clock.now = 130.0;
    // Sends the batch that the rename below answers; without this tick check_batch would be 0.
    Tick();
    admission.results.push_back(Verdicts(state->check_batch, {Verdict(PlayerId(1), "Ondine la Grise", true)}));
    Tick();
    const std::vector<MsgPlayerIdentity> broadcast = BroadcastIdentities();
    ASSERT_EQ(broadcast.size(), 1u);
    EXPECT_EQ(broadcast[0].slot, 0);
    EXPECT_EQ(broadcast[0].profile.displayName, "Ondine la Grise");
    EXPECT_EQ(state->identities[0]->profile.displayName, "Ondine la Grise");
    // The rename reaches the identity and the clients, but the name in the game world stays the
    // one used at the join.
    EXPECT_EQ(PlayerName(0), "Ondine");
}

TEST_F(PlayerCheckTest, AVerdictForASlotThatChangedHandsIsNotApplied) {
    Admit(1, PlayerId(1), "Ondine");
    const uint64_t batch = state->check_batch;
    internal::HandlePeerDisconnected(*state, 1);
    // Account, ticket and slot all equal those of the first admission, so they cannot tell the two
    // apart. What differs is the admission itself, and with it the request id: 1 before, 2 now.
    Admit(2, PlayerId(1), "Ondine");  // the same account again, in the same slot, by a new admission
    ASSERT_EQ(state->players_by_peer.at(2), 0);
    admission.results.push_back(Verdicts(batch, {Verdict(PlayerId(1), "Ondine", false)}));
    Tick();
    EXPECT_TRUE(Denials(2).empty());
    EXPECT_EQ(state->players_by_peer.count(2), 1u);
}

TEST_F(PlayerCheckTest, ABatchWhoseAnswerWasLostIsRetried) {
    Admit(1, PlayerId(1), "Ondine");
    ASSERT_EQ(admission.checked.size(), 1u);
    // The answer never comes: the adapter dropped it from a full reply queue.
    clock.now = 100.0 + internal::kPlayerCheckTimeoutSeconds - 0.5;
    Tick();
    EXPECT_EQ(admission.checked.size(), 1u);
    // Once the timeout is reached the lost batch no longer blocks, and a new one goes out in the
    // same poll. Otherwise one lost answer would stop the checks for good and the player would be
    // dropped.
    clock.now = 100.0 + internal::kPlayerCheckTimeoutSeconds;
    Tick();
    ASSERT_EQ(admission.checked.size(), 2u);
    admission.results.push_back(Verdicts(admission.checked[1].batchId, {Verdict(PlayerId(1), "Ondine", true)}));
    clock.now = 200.0;
    Tick();
    EXPECT_DOUBLE_EQ(state->identities[0]->confirmed_at, 200.0);
    // 150 seconds after the admission but 50 after the confirmation at 200 s: the player stays
    // because the retry renewed it.
    clock.now = 250.0;
    Tick();
    EXPECT_TRUE(Denials(1).empty());
}

}  // namespace
