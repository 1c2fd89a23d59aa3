// Two scripted clients play on the real zelmoran_server over loopback.

#include <enet/enet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "infra/maps/map_files.h"
#include "tests/server/enet_ready.h"
#include "tests/server/live_game_client.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"

namespace {

using zm_test::kEnetReady;
// Saves a map, starts the server on it as a child process, joins two clients that send their input
// in different ways, and checks in each one's snapshots that the other's robot moved right. Both
// clients are serviced from this one thread in every pump, so neither connection stalls while the
// other is watched. The server's life hangs on a pipe: the test holds the write end while it plays
// and closes it at the end, after which the server must exit with status 0.
const std::string kTwoPlayersSessionId = "fedcba9876543210fedcba9876543210";

application::MsgInput RightInput(uint32_t sequence) {
    application::MsgInput input;
    input.tick = sequence;
    input.input.right = 1;
    input.aimOffset = {30.0f, -10.0f};
    return input;
}

TEST(TwoPlayersProgram, EachClientSeesTheOtherRobotMoveInItsSnapshots) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    application::MapDocument arena;
    arena.map = core::CreateGameState().map;
    ASSERT_TRUE(infra::SaveMapToFile(arena, dir.path() / "arena.zmmap"));
    int ends[2];
    // Close-on-exec keeps the write end out of the server. A copy held there would keep the pipe
    // open after the test closes its own, and the end of the pipe would never be seen.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const std::filesystem::path ready = dir.path() / "session.ready";
    zm_test::ServerProcess server(dir.path(),
                                  {"--local-session", "arena.zmmap", "Local", "2", "2", "0", "0", "-", ready.string(),
                                   "fd:" + std::to_string(ends[0])},
                                  {{"ZELMORAN_SESSION_ID", kTwoPlayersSessionId}}, ends[0]);
    close(ends[0]);
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();
    // Read only after the running line has appeared. The port starts at offset 33, and a file
    // shorter than that makes substr throw.
    const uint16_t port = static_cast<uint16_t>(std::stoi(zm_test::ReadText(ready).substr(33)));

    // One client streams input batches, the other sends single legacy inputs.
    zm_test::LiveGameClient streaming;
    zm_test::LiveGameClient legacy;
    ASSERT_TRUE(streaming.Connect(port));
    ASSERT_TRUE(legacy.Connect(port));
    // The streaming client states its capabilities before it joins. The legacy one states none,
    // which is why the two expect different snapshot versions at the end.
    streaming.Send(zm_test::Capability(3));
    streaming.Send(zm_test::Capability(8));
    streaming.Send(zm_test::JoinNamed("Streamer"));
    legacy.Send(zm_test::JoinNamed("Classic"));
    const auto both = [&] {
        streaming.Service();
        legacy.Service();
    };
    ASSERT_TRUE(zm_test::PumpUntil(both, [&] {
        return streaming.Last<application::MsgMapData>() && legacy.Last<application::MsgMapData>();
    }, std::chrono::milliseconds(30000))) << server.Out();
    // The server picks the slots, so they are read back and not assumed. These dereferences rely
    // on the welcome and the session info having come by the time the map data has.
    const int streamingSlot = static_cast<int>(streaming.Last<application::MsgWelcome>()->slot);
    const int legacySlot = static_cast<int>(legacy.Last<application::MsgWelcome>()->slot);
    ASSERT_NE(streamingSlot, legacySlot);
    const uint32_t epoch = streaming.Last<application::MsgSessionInfo>()->mapGeneration;

    // Let both robots land, then note where each client sees the other.
    zm_test::PumpUntil(both, [] { return false; }, std::chrono::milliseconds(800));
    // Each start position is taken from the other client's snapshot, so the later comparison
    // covers the way through the server and not a client's view of itself.
    const auto streamerSeenBefore = legacy.PlayerInLastSnapshot(streamingSlot);
    const auto classicSeenBefore = streaming.PlayerInLastSnapshot(legacySlot);
    ASSERT_TRUE(streamerSeenBefore && classicSeenBefore);

    std::vector<application::MsgInput> sent;
    for (uint32_t sequence = 1; sequence <= 60; ++sequence) {
        sent.push_back(RightInput(sequence));
        application::MsgInputBatch batch;
        batch.version = 8;
        batch.mapGeneration = epoch;
        const auto snapshot = streaming.Last<application::MsgSnapshot>();
        batch.lastSnapshotTick = snapshot ? snapshot->tick : 0;
        // Each batch repeats the newest inputs, oldest first, up to the limit. With a limit of 4,
        // for example, sequence 6 would carry inputs 3 to 6, so an input missing from one batch
        // comes again in the next.
        const size_t count = std::min<size_t>(sent.size(), application::kMaxBatchInputs);
        batch.count = static_cast<uint8_t>(count);
        for (size_t i = 0; i < count; ++i) batch.inputs[i] = sent[sent.size() - count + i];
        streaming.Send(application::NetworkMessage(batch), false);
        legacy.Send(application::NetworkMessage(RightInput(sequence)), false);
        // 20 ms is one tick at 50 Hz, so the 60 inputs go out over about 1.2 seconds.
        zm_test::PumpUntil(both, [] { return false; }, std::chrono::milliseconds(20));
    }
    // A loaded machine runs fewer server ticks while the inputs go out; the
    // robots still take every one of them in the end.
    zm_test::PumpUntil(both, [&] {
        const auto streamer = legacy.PlayerInLastSnapshot(streamingSlot);
        const auto classic = streaming.PlayerInLastSnapshot(legacySlot);
        return streamer && classic && streamer->position.x > streamerSeenBefore->position.x + 100.0f &&
               classic->position.x > classicSeenBefore->position.x + 100.0f;
    }, std::chrono::seconds(60));

    // The wait's result is not looked at. These fresh reads decide the test, and after a timeout
    // the failed comparisons show how far each robot got.
    const auto streamerSeenAfter = legacy.PlayerInLastSnapshot(streamingSlot);
    const auto classicSeenAfter = streaming.PlayerInLastSnapshot(legacySlot);
    ASSERT_TRUE(streamerSeenAfter && classicSeenAfter);
    EXPECT_GT(streamerSeenAfter->position.x, streamerSeenBefore->position.x + 100.0f);
    EXPECT_GT(classicSeenAfter->position.x, classicSeenBefore->position.x + 100.0f);
    EXPECT_EQ(legacy.Last<application::MsgSnapshot>()->netcodeVersion, 0) << "the plain snapshot message";
    EXPECT_EQ(streaming.Last<application::MsgSnapshot>()->netcodeVersion, 8);
    EXPECT_EQ(std::string(classicSeenAfter->name.data()), "Classic");

    // With the read end closed here since the start, this drops the test's last hold on the pipe.
    // It must come before Wait, which expects the server to end by itself.
    close(ends[1]);
    EXPECT_EQ(server.Wait(), 0) << server.Out() << server.Err();
    const std::string out = server.Out();
    EXPECT_NE(out.find("[Server] Player " + std::to_string(streamingSlot) + " spawned (peer "), std::string::npos);
}

}  // namespace
