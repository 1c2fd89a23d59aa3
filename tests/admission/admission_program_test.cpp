// The real zelmoran_server requiring accounts, the stand-in account service
// and a scripted game client that signs in over ENet.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "application/network_message.h"
#include "infra/adapters/game_codec.h"
#include "tests/admission/admission_ids.h"
#include "tests/server/enet_test_client.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"
#include "tests/support/stand_in_account_service.h"

namespace {

using zm_test::FreeUdpPort;

using application::NetworkMessage;

// Runs during static initialisation, before main starts a test. ENet returns 0 on success, so
// SetUp checks this value rather than calling the function again.
const int kEnetReady = enet_initialize();
using zm_admission_test::kServerId;
using zm_admission_test::kPlayerId;
using zm_admission_test::kTicketId;
constexpr char kExpiredTicketId[] = "5c4d3e2f-1a0b-4c9d-b8e7-f6a5b4c3d2e1";
constexpr char kDisplayName[] = "Ondine des Brumes";  // 17 bytes: the in-game name is cut to 15

// A game client that speaks the protocol through the project's codec.
class ScriptedClient {
public:
    // False if the attempt cannot start or if no connection is reported within 30 seconds. The
    // connection completes only while Service is being pumped.
    bool Connect(uint16_t port) {
        return client_.Connect(port) &&
               zm_test::PumpUntil([&] { client_.Service(); }, [&] { return client_.connected; },
                                  std::chrono::milliseconds(30000));
    }
    void Send(const NetworkMessage& message) { client_.Send(infra::adapters::EncodeNetworkMessage(message), 0, true); }

    // The first decoded message of kind T after those already taken.
    template <typename T>
    std::optional<T> Await(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
        // Messages of other kinds met on the way to a T are consumed and lost, so a test has to
        // await kinds in the order the server sends them. Awaiting MsgPlayerIdentity before
        // MsgWelcome, for instance, would throw away a welcome that came first. Empty if the limit
        // passes without a match.
        std::optional<T> found;
        zm_test::PumpUntil([&] { client_.Service(); },
                           [&] {
                               for (; taken_ < client_.received.size(); ++taken_) {
                                   const std::vector<uint8_t>& bytes = client_.received[taken_].bytes;
                                   NetworkMessage message;
                                   // Packets that are empty or do not decode are passed over, not
                                   // reported; a test notices them only as a timeout.
                                   if (bytes.empty() || !infra::adapters::DecodeNetworkMessage(bytes.data(), bytes.size(), message)) {
                                       continue;
                                   }
                                   if (std::holds_alternative<T>(message)) {
                                       found = std::get<T>(message);
                                       // The return skips the loop's own increment. Without this
                                       // step the next Await for the same kind would hand back the
                                       // same message again.
                                       ++taken_;
                                       return true;
                                   }
                               }
                               return false;
                           },
                           limit);
        return found;
    }
    bool disconnected() const { return client_.disconnected; }
    void Pump() { client_.Service(); }

private:
    zm_test::EnetTestClient client_;
    // Index of the first received packet not yet examined. It lives across Await calls and only
    // moves forward.
    size_t taken_ = 0;
};

// Supplies the directory, account service and ticket that a real server process is run against.
// Each test holds the server as a local, so the process object is destroyed before the directory
// and service it depends on. Tests may add tickets before calling StartServer.
class AdmissionProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no server is started
        // without ENet or a map.
        ASSERT_EQ(kEnetReady, 0);
        ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "arena.zmmap", true));
        port = FreeUdpPort();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a server process can read it.
        std::ofstream(dir.path() / "c.json") << "{\"port\": " << port << ", \"map\": \"arena.zmmap\"}";
        ticket.playerId = kPlayerId;
        ticket.displayName = kDisplayName;
        // The service learns this secret through AddTicket, and SignIn reads it from the same
        // field to build the proof. Changing it after registration would make the two sides
        // disagree.
        ticket.secret.fill(9);
        service.AddTicket(kTicketId, ticket);
    }

    std::unique_ptr<zm_test::ServerProcess> StartServer(const std::string& secret = zm_test::kStandInSecret) {
        auto server = std::make_unique<zm_test::ServerProcess>(
            dir.path(), std::vector<std::string>{"c.json"},
            std::map<std::string, std::string>{{"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                               {"ZELMORAN_GAME_SERVER_ID", kServerId},
                                               {"ZELMORAN_GAME_SERVER_SECRET", secret},
                                               {"ZELMORAN_API_ORIGIN", service.origin()},
                                               {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}});
        if (!server->WaitForOutput("[Server] Running at 50 Hz")) {
            // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
            // recorded with the server's output and the caller still receives the process.
            ADD_FAILURE() << server->Out() << server->Err();
        }
        return server;
    }

    // Greets, answers the challenge with the ticket's proof; the challenge seen.
    std::optional<application::MsgAccountChallenge> SignIn(ScriptedClient& client, const std::string& ticketId) {
        // Returning a challenge says nothing about admission: the proof has merely been sent.
        // Callers learn the outcome by awaiting MsgWelcome or MsgJoinDenied. An empty result means
        // no challenge arrived in time, and then no proof was sent.
        client.Send(application::MsgAccountHello{});
        std::optional<application::MsgAccountChallenge> challenge = client.Await<application::MsgAccountChallenge>();
        if (!challenge) return std::nullopt;
        application::MsgAccountProof proof;
        proof.ticketId = ticketId;
        // The server id comes from the challenge, not from kServerId, so the proof fits whatever
        // the server claimed. The first test therefore compares that id separately.
        proof.proof = zm_test::StandInProof(ticketId, challenge->serverId, ticket.secret, challenge->challenge);
        client.Send(proof);
        return challenge;
    }

    zm_test::TempDir dir;
    zm_test::StandInAccountService service;
    zm_test::StandInTicket ticket;
    uint16_t port = 0;
};

TEST_F(AdmissionProgramTest, ASignedInPlayerIsAdmittedAndPlays) {
    const auto server = StartServer();
    ScriptedClient client;
    ASSERT_TRUE(client.Connect(port));
    const std::optional<application::MsgAccountChallenge> challenge = SignIn(client, kTicketId);
    ASSERT_TRUE(challenge.has_value());
    EXPECT_EQ(challenge->serverId, kServerId);

    const std::optional<application::MsgWelcome> welcome = client.Await<application::MsgWelcome>();
    ASSERT_TRUE(welcome.has_value()) << server->Out() << server->Err();
    const std::optional<application::MsgPlayerIdentity> identity = client.Await<application::MsgPlayerIdentity>();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->slot, static_cast<int32_t>(welcome->slot));
    EXPECT_EQ(identity->profile.id, kPlayerId);
    // The identity carries all 17 bytes of the name; the cut form appears later, in the snapshot.
    EXPECT_EQ(identity->profile.displayName, kDisplayName);

    const std::vector<zm_test::ServiceRequest> redeems = service.Requests();
    ASSERT_FALSE(redeems.empty());
    EXPECT_EQ(redeems[0].path, "/v1/server/tickets/redeem");
    // The redeem request must carry the very challenge this client was given, which ties the
    // redemption to this sign-in.
    EXPECT_EQ(redeems[0].body["challengeHex"], infra::adapters::accounts::Hex(challenge->challenge));

    // Play: an input comes back acknowledged in a snapshot that shows the player.
    application::MsgInput input;
    input.tick = 1;
    input.input.right = 1;
    bool acknowledged = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The same input, tick 1, is sent again on each pass, and each pass waits up to 100 ms for a
    // snapshot. An early snapshot without the acknowledgement therefore just leads to another try,
    // until 60 seconds are up.
    while (!acknowledged && std::chrono::steady_clock::now() < deadline) {
        client.Send(input);
        const std::optional<application::MsgSnapshot> snapshot =
            client.Await<application::MsgSnapshot>(std::chrono::milliseconds(100));
        if (!snapshot) continue;
        for (uint8_t i = 0; i < snapshot->playerCount; ++i) {
            const application::SnapshotPlayer& player = snapshot->players[i];
            // Both conditions are needed: the slot picks this client's player out of the snapshot,
            // and a sequence of at least 1 shows that the input with tick 1 was taken in.
            if (player.id == static_cast<int32_t>(welcome->slot) && player.inputSequence >= 1) {
                EXPECT_EQ(std::string(player.name.data()), "Ondine des Brum");
                acknowledged = true;
            }
        }
    }
    EXPECT_TRUE(acknowledged) << server->Out() << server->Err();
    EXPECT_NE(server->Out().find("spawned"), std::string::npos);
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0);
}

// One server handles all the cases in turn, so this also shows that a denial leaves it able to
// deal with the next client.
TEST_F(AdmissionProgramTest, RefusedAndUnavailableAdmissionsAreDenied) {
    struct Case {
        const char* label;
        std::string ticketId;
        std::optional<zm_test::ServiceAnswer> answer;
        application::JoinDeniedReason reason;
    };
    // The last two cases use the valid ticket, so their denial can come only from the scripted
    // answer. A 200 whose playerId is the number 7 counts as the service being unavailable, not as
    // a refusal of the player.
    const Case cases[] = {
        {"unknown ticket", "4b3c2d1e-0f9a-4b8c-a7d6-e5f4a3b2c1d0", std::nullopt, application::JoinDeniedReason::Refused},
        {"expired ticket", kExpiredTicketId, std::nullopt, application::JoinDeniedReason::Refused},
        {"server error", kTicketId, zm_test::ServiceAnswer{503, "{}"}, application::JoinDeniedReason::ServiceUnavailable},
        {"malformed", kTicketId, zm_test::ServiceAnswer{200, "{\"playerId\":7}"},
         application::JoinDeniedReason::ServiceUnavailable},
    };
    // The copy keeps the secret that SignIn uses, so the proof is right and expiry is the sole
    // reason for refusal.
    zm_test::StandInTicket expired = ticket;
    expired.expired = true;
    service.AddTicket(kExpiredTicketId, expired);
    const auto server = StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the previous case's script and has to be set before signing in, which triggers
        // the redemption. The answer is captured by value, so the script holds its own copy.
        service.SetRedeemScript([answer = c.answer](const zm_test::ServiceRequest&, size_t) { return answer; });
        ScriptedClient client;
        ASSERT_TRUE(client.Connect(port));
        ASSERT_TRUE(SignIn(client, c.ticketId).has_value());
        const std::optional<application::MsgJoinDenied> denied = client.Await<application::MsgJoinDenied>();
        ASSERT_TRUE(denied.has_value());
        EXPECT_EQ(denied->reason, c.reason);
        // The client only pumps here and never hangs up, so the disconnect has to come from the
        // server.
        EXPECT_TRUE(zm_test::PumpUntil([&] { client.Pump(); }, [&] { return client.disconnected(); }));
    }
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0);
}

// Ticket and proof are both good, which leaves the server's own credential as the cause. The
// player sees an ordinary refusal, while the explanation goes to the server's error output.
TEST_F(AdmissionProgramTest, AWrongServerCredentialIsLoggedAsAConfigurationError) {
    const auto server = StartServer(std::string(48, 'x'));
    ScriptedClient client;
    ASSERT_TRUE(client.Connect(port));
    ASSERT_TRUE(SignIn(client, kTicketId).has_value());
    const std::optional<application::MsgJoinDenied> denied = client.Await<application::MsgJoinDenied>();
    ASSERT_TRUE(denied.has_value());
    EXPECT_EQ(denied->reason, application::JoinDeniedReason::Refused);
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0);
    // Checked after the process has exited, when it can write nothing more. The two checks below
    // require that the secret itself appears in neither stream.
    EXPECT_NE(server->Err().find("refused this server's credential"), std::string::npos) << server->Err();
    EXPECT_EQ(server->Out().find(std::string(48, 'x')), std::string::npos);
    EXPECT_EQ(server->Err().find(std::string(48, 'x')), std::string::npos);
}

}  // namespace
