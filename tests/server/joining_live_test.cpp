/*
 * Runs a live server and real clients against each other over ENet and follows a player from
 * joining to moving. Join announces capabilities, asks for a seat and waits for the map or a
 * refusal; Conversation turns the replies into short strings whose order can be compared.
 * StreamRight then feeds input batches, and the snapshots show what the server made of them. Each
 * test first asserts kEnetReady, as ENet must be started before hosts are made. The server runs by
 * itself, so results are waited for with PumpUntil.
 */
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/server/server_options.h"
#include "tests/server/enet_ready.h"
#include "tests/server/live_game_client.h"
#include "tests/server/live_server.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"

namespace {

namespace fs = std::filesystem;
using application::JoinDeniedReason;
using application::NetworkMessage;
using zm_test::Capability;
using zm_test::JoinNamed;
using zm_test::LiveGameClient;
using zm_test::LiveServer;

using zm_test::kEnetReady;

application::server::ServerOptions Options(const zm_test::TempDir& dir, int maxPlayers = 8) {
    application::server::ServerOptions options;
    options.max_players = maxPlayers;
    // No test here creates this file, yet a joining client is still sent a map.
    options.map = (dir.path() / "missing.zmmap").string();
    options.auto_bootstrap_default_map = false;
    return options;
}

// The reliable conversation, without the snapshots and telemetry that interleave.
std::vector<std::string> Conversation(const LiveGameClient& client) {
    std::vector<std::string> out;
    // Arrival order is kept, and a message of any other type is passed over. The number tells
    // apart messages of one type, such as network 7 and network 8.
    for (const NetworkMessage& m : client.messages) {
        if (const auto* c = std::get_if<application::MsgNetworkCapabilities>(&m)) {
            out.push_back("network " + std::to_string(c->version));
        } else if (const auto* w = std::get_if<application::MsgWelcome>(&m)) {
            out.push_back("welcome " + std::to_string(w->slot));
        } else if (const auto* e = std::get_if<application::MsgExpressionCapabilities>(&m)) {
            out.push_back("expression " + std::to_string(e->version));
        } else if (const auto* c = std::get_if<application::MsgCosmeticCapabilities>(&m)) {
            out.push_back("cosmetic " + std::to_string(c->version));
        } else if (std::holds_alternative<application::MsgSessionInfo>(m)) {
            out.push_back("session");
        } else if (std::holds_alternative<application::MsgMapData>(m)) {
            out.push_back("map");
        } else if (const auto* d = std::get_if<application::MsgJoinDenied>(&m)) {
            out.push_back("denied " + std::to_string(static_cast<int>(d->reason)));
        }
    }
    return out;
}

// Connects, announces the capabilities and joins; true once the map arrived
// or the join was refused.
bool Join(LiveGameClient& client, uint16_t port, std::vector<uint16_t> capabilities, const char* name = "Tester") {
    if (!client.Connect(port)) return false;
    // Sent ahead of the join, as the welcome sequence and the admission depend on what was
    // announced.
    for (const uint16_t value : capabilities) client.Send(Capability(value));
    client.Send(JoinNamed(name));
    // A refusal also ends the wait with true, so a caller that needs a seat must look for
    // MsgWelcome as well. False means no connection, or neither answer within 30 s.
    return zm_test::PumpUntil([&] { client.Service(); },
                              [&] {
                                  return client.Last<application::MsgMapData>().has_value() ||
                                         client.Last<application::MsgJoinDenied>().has_value();
                              },
                              std::chrono::milliseconds(30000));
}

TEST(JoiningLive, TheNewcomerIsSentItsWelcomeSequenceInItsFixedOrder) {
    ASSERT_EQ(kEnetReady, 0);
    struct Case {
        std::vector<uint16_t> announced;
        bool compact;
    };
    // Each case gets its own server, so both clients take slot 0 and see generation 1.
    for (const Case& c : {Case{{}, false}, Case{{3}, true}}) {
        zm_test::TempDir dir;
        LiveServer server(Options(dir), {});
        ASSERT_NE(server.Port(), 0);
        LiveGameClient client;
        ASSERT_TRUE(Join(client, server.Port(), c.announced));
        // The plain sequence has 14 entries. A client that announced 3 gets a fifteenth, network
        // 3, after network 6 and before the expression versions.
        std::vector<std::string> expected = {"network 7", "network 8", "welcome 0", "network 2", "network 5",
                                             "network 6"};
        if (c.compact) expected.push_back("network 3");
        for (const char* tail : {"expression 1", "expression 2", "cosmetic 5", "cosmetic 4", "cosmetic 3",
                                 "cosmetic 2", "session", "map"}) {
            expected.push_back(tail);
        }
        EXPECT_EQ(Conversation(client), expected) << "compact " << c.compact;
        const auto info = client.Last<application::MsgSessionInfo>();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->mapGeneration, 1u);
        EXPECT_TRUE(info->accepted);
        EXPECT_FALSE(info->isHost);
        EXPECT_EQ(info->maxPlayers, 8);
    }
}

TEST(JoiningLive, EveryConfiguredSlotTakenRefusesTheNextPlayerAsFull) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    LiveServer server(Options(dir, 4), {});
    std::vector<std::unique_ptr<LiveGameClient>> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(std::make_unique<LiveGameClient>());
        ASSERT_TRUE(Join(*players.back(), server.Port(), {}));
        const auto welcome = players.back()->Last<application::MsgWelcome>();
        ASSERT_TRUE(welcome.has_value()) << i;
        EXPECT_EQ(welcome->slot, static_cast<uint32_t>(i)) << "the lowest free slot";
    }
    LiveGameClient fifth;
    ASSERT_TRUE(Join(fifth, server.Port(), {3}));
    // The fifth client announced 3 and is still refused: being compact does not help when the
    // slots are gone. It gets the two opening messages but no welcome.
    EXPECT_EQ(Conversation(fifth), (std::vector<std::string>{"network 7", "network 8", "denied 1"}));
    EXPECT_TRUE(zm_test::PumpUntil([&] { fifth.Service(); }, [&] { return fifth.Disconnected(); }));
    // The empty step is enough because the server moves on by itself; this just waits for its log.
    // Peers count from 0, so the fifth connection is peer 4.
    EXPECT_TRUE(zm_test::PumpUntil([] {}, [&] { return server.logger.Contains("[Server] Rejected peer 4: server full"); }));

    // A slot given back is taken by the next player.
    players[1]->Send(NetworkMessage(application::MsgJoin{}));  // a second join changes nothing
    players[1]->Disconnect();
    // Without this wait the next join could reach the server while slot 1 is still held, and be
    // refused as full.
    ASSERT_TRUE(zm_test::PumpUntil([] {}, [&] { return server.logger.Contains("[Server] Player 1 disconnected"); }));
    LiveGameClient late;
    ASSERT_TRUE(Join(late, server.Port(), {}));
    ASSERT_TRUE(late.Last<application::MsgWelcome>().has_value());
    EXPECT_EQ(late.Last<application::MsgWelcome>()->slot, 1u);
}

TEST(JoiningLive, MoreThanEightSlotsAdmitOnlyCompactClients) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    // One above eight is enough: the empty server still refuses a plain client, with reason 3 and
    // not the 1 of a full server.
    LiveServer server(Options(dir, 9), {});
    LiveGameClient plain;
    ASSERT_TRUE(Join(plain, server.Port(), {}));
    EXPECT_EQ(Conversation(plain), (std::vector<std::string>{"network 7", "network 8", "denied 3"}));
    // The server logs the refusal after flushing it, so the client may read it first.
    EXPECT_TRUE(zm_test::PumpUntil([] {}, [&] { return server.logger.Contains(": client protocol upgrade required"); }));

    LiveGameClient compact;
    ASSERT_TRUE(Join(compact, server.Port(), {5}));
    EXPECT_TRUE(compact.Last<application::MsgWelcome>().has_value());
}

// Sends one batch per step, each repeating the last inputs, holding `right`,
// for `span` and then, when `done` is given, on until it holds: a loaded
// machine runs fewer server ticks in the span, never fewer in the end.
void StreamRight(LiveGameClient& client, uint32_t epoch, std::chrono::milliseconds span, uint16_t version,
                 const std::function<bool()>& done = nullptr) {
    std::vector<application::MsgInput> sent;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + span;
    const auto limit = start + std::chrono::seconds(60);
    uint32_t sequence = 1;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // The span is a minimum, so `done` is not even asked before it is over. Without `done` the
        // loop ends with the span; with it, at the latest on the first check after 60 s.
        if (now >= end && (!done || done() || now >= limit)) break;
        application::MsgInput input;
        input.tick = sequence++;
        input.input.right = 1;
        input.aimOffset = {40.0f, 0.0f};
        sent.push_back(input);
        application::MsgInputBatch batch;
        batch.version = version;
        batch.mapGeneration = epoch;
        const auto snapshot = client.Last<application::MsgSnapshot>();
        batch.lastSnapshotTick = snapshot ? snapshot->tick : 0;
        const size_t count = std::min<size_t>(sent.size(), application::kMaxBatchInputs);
        batch.count = static_cast<uint8_t>(count);
        // Copies the newest inputs, oldest first. With 10 sent and a count of 4 it would take
        // sent[6] to sent[9], ticks 7 to 10, so an input lost with one batch can come again in the
        // next.
        for (size_t i = 0; i < count; ++i) batch.inputs[i] = sent[sent.size() - count + i];
        client.Send(NetworkMessage(batch), false);
        // The condition is never true, so this is a 20 ms pause that goes on servicing the client:
        // at most about 50 batches a second.
        zm_test::PumpUntil([&] { client.Service(); }, [] { return false; }, std::chrono::milliseconds(20));
    }
}

TEST(JoiningLive, StreamedInputBatchesMoveTheRobotInTheReassembledSnapshots) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    LiveServer server(Options(dir), {});
    LiveGameClient client;
    ASSERT_TRUE(Join(client, server.Port(), {3, 8}));
    const uint32_t slot = client.Last<application::MsgWelcome>()->slot;
    const uint32_t epoch = client.Last<application::MsgSessionInfo>()->mapGeneration;
    // Let the robot land first.
    zm_test::PumpUntil([&] { client.Service(); }, [] { return false; }, std::chrono::milliseconds(600));
    // The start point is taken after landing, so the fall is not mixed into the movement measured
    // below.
    const auto before = client.PlayerInLastSnapshot(static_cast<int>(slot));
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(client.Last<application::MsgSnapshot>()->netcodeVersion, 8);
    EXPECT_EQ(client.Last<application::MsgSnapshot>()->mapGeneration, epoch);

    // Waits for the same distance and sequence that are asserted afterwards, so a slow machine
    // gets more time, up to the 60 s limit, before the test fails.
    StreamRight(client, epoch, std::chrono::milliseconds(1000), 8, [&] {
        const auto now = client.PlayerInLastSnapshot(static_cast<int>(slot));
        return now && now->position.x > before->position.x + 100.0f && now->inputSequence > 10;
    });
    const auto after = client.PlayerInLastSnapshot(static_cast<int>(slot));
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(after->position.x, before->position.x + 100.0f);
    EXPECT_GT(after->inputSequence, 10);
    EXPECT_EQ(after->aimOffset.x, 40.0f);

    // A batch quoting another epoch is refused: the robot does not move on.
    LiveGameClient stale;
    ASSERT_TRUE(Join(stale, server.Port(), {3, 8}, "Stale"));
    const uint32_t staleSlot = stale.Last<application::MsgWelcome>()->slot;
    zm_test::PumpUntil([&] { stale.Service(); }, [] { return false; }, std::chrono::milliseconds(600));
    const auto parked = stale.PlayerInLastSnapshot(static_cast<int>(staleSlot));
    ASSERT_TRUE(parked.has_value());
    // No `done` here: nothing is expected to change, so the full span of 400 ms is streamed.
    StreamRight(stale, epoch + 1, std::chrono::milliseconds(400), 8);
    const auto still = stale.PlayerInLastSnapshot(static_cast<int>(staleSlot));
    ASSERT_TRUE(still.has_value());
    // Equality is exact, and the sequence of 0 below shows that no input was taken, rather than
    // taken without effect.
    EXPECT_EQ(still->position.x, parked->position.x);
    EXPECT_EQ(still->inputSequence, 0);
}

TEST(JoiningLive, ARewrittenWatchedMapRaisesTheGenerationAndArrivesAgain) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    const fs::path map = dir.path() / "arena.zmmap";
    // The file must exist before the server starts, since the first map sent is already this one,
    // 12 wide.
    ASSERT_TRUE(zm_test::WriteSmallTileMap(map, true));
    application::server::ServerOptions options = Options(dir);
    options.watch_map = true;
    LiveServer server(options, map);
    LiveGameClient client;
    ASSERT_TRUE(Join(client, server.Port(), {3}));
    ASSERT_EQ(client.All<application::MsgMapData>().size(), 1u);
    EXPECT_EQ(client.All<application::MsgMapData>()[0].document.map.width, 12);

    application::MapDocument wider = zm_test::SmallTileMap(true);
    wider.map.width = 16;
    // The tile list is sized to width times height, so a new width needs a new list: 16 * 8 = 128
    // tiles. That wipes the old contents, so the floor in row 7 and the spawn are set again.
    wider.map.tiles.assign(16 * 8, core::MapTile{});
    for (int x = 0; x < 16; ++x) wider.map.SetTile(x, 7, core::TileType::Solid, 0);
    wider.map.SetTile(5, 5, core::TileType::Spawn, 0);
    ASSERT_TRUE(infra::SaveMapToFile(wider, map));

    ASSERT_TRUE(zm_test::PumpUntil([&] { client.Service(); },
                                   [&] { return client.All<application::MsgMapData>().size() == 2; },
                                   std::chrono::milliseconds(30000)));
    // Read without a further wait, so the session info with the new generation has to come no
    // later than the map.
    const auto info = client.Last<application::MsgSessionInfo>();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->mapGeneration, 2u);
    // The last snapshot may still be from generation 1, with positions on the old map; waiting for
    // 2 makes the spawn check below meaningful.
    ASSERT_TRUE(zm_test::PumpUntil([&] { client.Service(); },
                                   [&] {
                                       const auto s = client.Last<application::MsgSnapshot>();
                                       return s && s->mapGeneration == 2;
                                   }));
    const std::vector<application::MsgMapData> maps = client.All<application::MsgMapData>();
    EXPECT_EQ(maps[1].document.map.width, 16);
    EXPECT_TRUE(maps[1].document.map.vectorMode);
    EXPECT_TRUE(server.logger.Contains("[Server] Published map loaded; round restarted for all players."));
    // The robot stands at the new map's spawn point.
    const auto player = client.PlayerInLastSnapshot(0);
    ASSERT_TRUE(player.has_value());
    // The middle of column 5 with tiles 32 wide: 5.5 * 32 = 176, give or take 40.
    EXPECT_NEAR(player->position.x, 5.5f * 32.0f, 40.0f);
}

}  // namespace
