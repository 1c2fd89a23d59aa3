// The real zelmoran_server as a managed worker: the stand-in game backend
// assigns a casual duel, two scripted clients sign in through the stand-in
// account service, get ready and play it to its result, and the backend
// resets the worker.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/network_message.h"
#include "tests/server/live_game_client.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"
#include "tests/support/stand_in_account_service.h"
#include "tests/support/stand_in_game_backend.h"

namespace {

using zm_test::FreeUdpPort;

using nlohmann::json;

// Runs during static initialisation, before a test body starts. enet_initialize returns 0 on
// success, and PlayAssignedDuel checks that value before it opens a client.
const int kEnetReady = enet_initialize();
constexpr char kWorkerServerId[] = "4e8b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4";
// 43 characters of the token alphabet: the shortest secret a worker takes.
constexpr char kSecret[] = "wKv6-Zg3_nQ0tV1mF2qK7vV5eN2iG4nA1iL6qC1yB5x";
constexpr char kMatchId[] = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
constexpr char kAllocationId[] = "6b7c8d9e-0f1a-4b2c-9d3e-4f5a6b7c8d9e";
constexpr char kPrepareId[] = "7c8d9e0f-1a2b-4c3d-8e4f-5a6b7c8d9e0f";
constexpr char kStartId[] = "8d9e0f1a-2b3c-4d4e-9f5a-6b7c8d9e0f1a";
constexpr char kResetId[] = "9e0f1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2b";
// Entry i here belongs with entry i of kTicketIds: the sign-in loop uses one index for both. The
// ids contain hex letters, so the run in capitals really does change their text.
const std::array<std::string, 2> kPlayerIds = {"0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d",
                                               "1b2c3d4e-5f6a-4b7c-9d8e-9f0a1b2c3d4e"};
const std::array<std::string, 2> kTicketIds = {"2c3d4e5f-6a7b-4c8d-8e9f-0a1b2c3d4e5f",
                                               "3d4e5f6a-7b8c-4d9e-9f0a-1b2c3d4e5f6a"};

// The backend and the account service may spell identifiers in capitals; the
// worker reads and reports them in lower case.
std::string Spelled(std::string id, bool upperCase) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values of
    // plain char. Digits and hyphens pass through unchanged, so "4e8b-3f" becomes "4E8B-3F".
    if (upperCase) std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
    return id;
}

// Builds the full assignment. The allocation id stands both on the command and inside the
// allocation body, and one spelling is used for all ids, so the two copies agree in either run.
json PrepareCommand(bool upperCase) {
    const auto id = [&](const std::string& text) { return Spelled(text, upperCase); };
    json roster = json::array();
    for (const std::string& player : kPlayerIds) roster.push_back(json{{"playerId", id(player)}});
    // One round of one second: the match ends on its round count.
    return json{{"commandId", id(kPrepareId)},
                {"action", "prepare"},
                {"allocationId", id(kAllocationId)},
                {"allocation",
                 {{"instanceId", id(kWorkerServerId)},
                  {"matchId", id(kMatchId)},
                  {"allocationId", id(kAllocationId)},
                  {"mode", "casual_duel"},
                  {"capacity", 2},
                  {"roster", roster},
                  {"rules",
                   {{"rounds", 1},
                    {"roundSeconds", 1},
                    {"killLimit", 5},
                    {"matchSeconds", 600},
                    {"reconnectSeconds", 30},
                    {"pauseOnDisconnect", true}}}}}};
}

// Start and reset name the allocation by id and carry no body. The id is spelled by the same flag
// as in PrepareCommand, so the three commands refer to one allocation.
json SimpleCommand(const char* id, const char* action, bool upperCase) {
    return json{{"commandId", Spelled(id, upperCase)},
                {"action", action},
                {"allocationId", Spelled(kAllocationId, upperCase)}};
}

// Adds each comparison as 0 or 1. An event without a kind reads as an empty string and so does not
// count towards a named kind.
size_t CountKind(const std::vector<zm_test::PostedEvent>& events, const std::string& kind) {
    size_t count = 0;
    for (const zm_test::PostedEvent& event : events) count += event.envelope.value("kind", "") == kind;
    return count;
}

// A status line of the backend's view: kinds in order, with the action of
// each acknowledgement, leaving out the heartbeats and player events that
// come on their own clock.
std::vector<std::string> ReportedSequence(const std::vector<zm_test::PostedEvent>& events) {
    std::vector<std::string> out;
    for (const zm_test::PostedEvent& event : events) {
        const std::string kind = event.envelope.value("kind", "");
        // rfind with position 0 can match at the very start and nowhere else, so this is a prefix
        // test: "player_connected" is skipped, while a kind with "player_" further in would be
        // kept.
        if (kind == "heartbeat" || kind.rfind("player_", 0) == 0) continue;
        if (kind == "command_applied") {
            // The event is const here, so the lookup cannot insert a missing payload; an
            // acknowledgement has to carry one. A payload without an action gives
            // "command_applied:".
            out.push_back(kind + ":" + event.envelope["payload"].value("action", ""));
        } else {
            out.push_back(kind);
        }
    }
    return out;
}

// Can be polled before the worker has written the file or while it is half written. With
// exceptions off, a failed parse gives a discarded value, which is not an object, so the result is
// an empty string and the caller tries again.
std::string HealthState(const std::filesystem::path& path) {
    std::ifstream file(path);
    const json health = json::parse(file, nullptr, false);
    return health.is_object() ? health.value("state", "") : "";
}

void PlayAssignedDuel(bool upperCase) {
    ASSERT_EQ(kEnetReady, 0);
    const auto id = [&](const std::string& text) { return Spelled(text, upperCase); };
    zm_test::TempDir dir;
    ASSERT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "arena.zmmap", true));
    // The config file gets one port and the environment the other. The checks on the listening
    // line expect the one from the environment, so the file's port must lose.
    const uint16_t configPort = FreeUdpPort();
    const uint16_t gamePort = FreeUdpPort();
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before the server is started.
    std::ofstream(dir.path() / "c.json") << "{\"port\": " << configPort << ", \"map\": \"arena.zmmap\"}";
    const std::filesystem::path stateDirectory = dir.path() / "state";

    zm_test::StandInAccountService accounts(kSecret, kWorkerServerId);
    std::array<zm_test::StandInTicket, 2> tickets;
    for (size_t i = 0; i < 2; ++i) {
        tickets[i].playerId = id(kPlayerIds[i]);
        tickets[i].displayName = "Pilot " + std::to_string(i + 1);
        // The fill byte differs between the players, so their proofs are made from different
        // secrets.
        tickets[i].secret.fill(static_cast<uint8_t>(7 + i));
        // Issued for this worker and this very match.
        tickets[i].extra = json{{"serverId", id(kWorkerServerId)},
                                {"instanceId", id(kWorkerServerId)},
                                {"matchId", id(kMatchId)},
                                {"allocationId", id(kAllocationId)},
                                {"scope", "match:join"}};
        // The ticket id is registered in lower case in both runs; just the ids held inside the
        // ticket follow the flag.
        accounts.AddTicket(kTicketIds[i], tickets[i]);
    }

    // The backend's side of the match: the assignment until the players are
    // in, then the start, and the reset once the result is in.
    zm_test::StandInGameBackend backend(kWorkerServerId);
    // The script keeps no state of its own: it works out the answer from the events posted so far.
    // The same command with the same id can therefore be served on many polls, while the sequence
    // expected below has each one acknowledged once.
    backend.SetAssignmentScript([&](const zm_test::AssignmentRequest&, size_t) {
        const std::vector<zm_test::PostedEvent> events = backend.Events();
        json commands = json::array();
        if (CountKind(events, "match_finished") > 0) {
            commands.push_back(SimpleCommand(kResetId, "reset", upperCase));
        } else {
            commands.push_back(PrepareCommand(upperCase));
            // Start waits for both roster players. Prepare stays first in the list, so a worker
            // reading in order meets the commands in the order of the match.
            if (CountKind(events, "player_connected") >= 2) {
                commands.push_back(SimpleCommand(kStartId, "start", upperCase));
            }
        }
        return zm_test::ScriptedAnswer{200, json{{"commands", commands}}.dump(), 0};
    });

    zm_test::ServerProcess server(dir.path(), {"c.json"},
                                  {{"ZELMORAN_MANAGED", "1"},
                                   {"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                   {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"},
                                   {"ZELMORAN_GAME_SERVER_ID", id(kWorkerServerId)},
                                   {"ZELMORAN_GAME_SERVER_SECRET", kSecret},
                                   {"ZELMORAN_API_ORIGIN", accounts.origin()},
                                   {"ZELMORAN_GAME_BACKEND_ORIGIN", backend.origin()},
                                   {"ZELMORAN_GAME_STATE_DIRECTORY", stateDirectory.string()},
                                   {"ZELMORAN_MANAGED_MODE", "casual_duel"},
                                   {"ZELMORAN_MANAGED_CAPACITY", "2"},
                                   {"ZELMORAN_GAME_PORT", std::to_string(gamePort)}});
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();
    // It says where it listens, the registered port, and no other.
    EXPECT_NE(server.Out().find("' on port " + std::to_string(gamePort) + "...\n"), std::string::npos) << server.Out();
    // Whole, as the line spells it: a free port such as 12342 starts with the default's digits.
    EXPECT_EQ(server.Out().find("' on port 1234...\n"), std::string::npos) << server.Out();

    // The pump is empty because these waits look at the backend's events or the health file,
    // neither of which depends on a client being serviced.
    const auto waitFor = [&](const std::function<bool()>& done, int seconds) {
        return zm_test::PumpUntil([] {}, done, std::chrono::seconds(seconds));
    };
    // The allocation has to be in place before the players connect, since their tickets are issued
    // for this match.
    ASSERT_TRUE(waitFor([&] { return CountKind(backend.Events(), "command_applied") >= 1; }, 10))
        << server.Out() << server.Err();
    // The health file is polled separately from the event, as the two reach the test by different
    // ways and need not change at the same moment.
    EXPECT_TRUE(waitFor([&] { return HealthState(stateDirectory / "health.json") == "Allocated"; }, 10))
        << HealthState(stateDirectory / "health.json");

    // Both players sign in, announcing the compact snapshots and managed support.
    std::array<zm_test::LiveGameClient, 2> clients;
    // Services both clients whichever one is being waited for, so the first connection stays alive
    // while the second is still signing in.
    const auto pumpAll = [&] {
        for (zm_test::LiveGameClient& client : clients) client.Service();
    };
    // The steps of one sign-in depend on each other: connect, announce, say hello, wait for the
    // challenge, answer it, wait for the welcome. The proof cannot be built earlier because it
    // covers the challenge bytes.
    for (size_t i = 0; i < 2; ++i) {
        zm_test::LiveGameClient& client = clients[i];
        ASSERT_TRUE(client.Connect(gamePort));
        client.Send(zm_test::Capability(3));
        client.Send(zm_test::Capability(4));
        client.Send(application::MsgAccountHello{});
        ASSERT_TRUE(zm_test::PumpUntil(pumpAll, [&] { return client.Last<application::MsgAccountChallenge>().has_value(); }));
        application::MsgAccountProof proof;
        proof.ticketId = kTicketIds[i];
        const application::MsgAccountChallenge challenge = *client.Last<application::MsgAccountChallenge>();
        // Uses the server id out of the challenge, not the constant, so the proof is made over the
        // spelling the worker itself sent.
        proof.proof = zm_test::StandInProof(kTicketIds[i], challenge.serverId, tickets[i].secret, challenge.challenge);
        client.Send(proof);
        ASSERT_TRUE(zm_test::PumpUntil(pumpAll, [&] { return client.Last<application::MsgWelcome>().has_value(); },
                                       std::chrono::seconds(8)))
            << server.Out() << server.Err();
    }

    // Each answers the state it sees with its readiness.
    std::array<bool, 2> readySent{};
    // Waits for "cleaned" and also for three acknowledgements, those of prepare, start and reset.
    // The one for reset comes after "cleaned", so stopping at "cleaned" could read the events one
    // short.
    const bool finished = zm_test::PumpUntil(
        [&] {
            pumpAll();
            for (size_t i = 0; i < 2; ++i) {
                const std::optional<application::MsgManagedMatchState> seen =
                    clients[i].Last<application::MsgManagedMatchState>();
                // Sends one readiness per client, at the first match state it has received; later
                // states are ignored here.
                if (readySent[i] || !seen) continue;
                application::MsgManagedClientReady ready;
                // The generation and allocation id are echoed from the state as received, so the
                // test does not assume how the worker spells or counts them.
                ready.mapGeneration = seen->mapGeneration;
                ready.allocationId = seen->allocationId;
                clients[i].Send(ready);
                readySent[i] = true;
            }
        },
        [&] { return CountKind(backend.Events(), "cleaned") > 0 && CountKind(backend.Events(), "command_applied") >= 3; },
        std::chrono::seconds(40));
    ASSERT_TRUE(finished) << server.Out() << server.Err();

    const std::vector<zm_test::PostedEvent> events = backend.Events();
    // Compares the whole list, so a repeated acknowledgement, an extra kind or a swapped order
    // fails as surely as a missing event.
    EXPECT_EQ(ReportedSequence(events),
              (std::vector<std::string>{"ready", "command_applied:prepare", "command_applied:start", "round_finished",
                                        "match_finished", "cleaned", "command_applied:reset"}));
    // Player events were filtered out of the sequence above, so they are counted on their own.
    EXPECT_EQ(CountKind(events, "player_connected"), 2u);
    for (const zm_test::PostedEvent& event : events) {
        if (event.envelope.value("kind", "") != "match_finished") continue;
        // The expected id is the lower-case constant in both runs, which is what checks the
        // worker's respelling. The reason is "rounds" because one round of one second ends long
        // before the 600-second limit.
        EXPECT_EQ(event.envelope["matchId"], kMatchId);
        EXPECT_EQ(event.envelope["payload"].value("reason", ""), "rounds");
    }

    // The players saw the match end, and were sent away by the reset.
    for (zm_test::LiveGameClient& client : clients) {
        // Guards against an empty pass: without the flag, a client that had received no finished
        // state would skip the checks inside the loop and still succeed.
        bool sawEnd = false;
        // Looks through all the states received, because the finished one need not be the last.
        for (const application::MsgManagedMatchState& state : client.All<application::MsgManagedMatchState>()) {
            if (state.phase == application::kManagedPhaseFinished) {
                sawEnd = true;
                EXPECT_EQ(state.endReason, "rounds");
                EXPECT_EQ(state.allocationId, kAllocationId);
            }
        }
        EXPECT_TRUE(sawEnd);
        // A disconnect is noticed while the client is serviced, so the wait has to keep pumping.
        EXPECT_TRUE(zm_test::PumpUntil(pumpAll, [&] { return client.Disconnected(); }));
    }
    // The reset must bring the worker from "Allocated" back to where it can take another match.
    EXPECT_TRUE(waitFor([&] { return HealthState(stateDirectory / "health.json") == "Ready"; }, 10));

    // SIGTERM must lead to an orderly exit with status 0; death by the signal itself would not
    // count.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Err();
}

TEST(ManagedWorkerProgram, AnAssignedDuelIsPlayedToItsResultAndTheWorkerCleaned) { PlayAssignedDuel(false); }

// With identifiers in capitals the players still see the match state, get
// ready and play it out.
TEST(ManagedWorkerProgram, IdentifiersInCapitalsPlayTheSameMatch) { PlayAssignedDuel(true); }

}  // namespace
