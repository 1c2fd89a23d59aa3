// A real local duel on the zelmoran_server program, recorded from one scripted
// client's snapshots until the round is won, then played back frame by frame.

#include <enet/enet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "application/apply_snapshot.h"
#include "core/state_digest.h"
#include "infra/maps/map_files.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "tests/maps/temp_folder.h"
#include "tests/server/live_game_client.h"
#include "tests/server/server_process.h"

namespace {

using infra::replay::NativeReplay;

// Runs during static initialisation, before any test; the result is kept so that a failure is
// reported inside the test.
const int kEnetReady = enet_initialize();
const std::string kSessionId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// A walled floor with two spawn points three tiles apart.
application::MapDocument DuelArena() {
    // Row 9 is the floor and the side walls fill rows 0 to 8 of columns 0 and 23, so no tile is
    // set twice. Both spawns are in row 7, with one free row between them and the floor.
    application::MapDocument document;
    document.map.width = 24;
    document.map.height = 10;
    // The grid gets its 240 tiles before SetTile writes into it.
    document.map.tiles.assign(24 * 10, core::MapTile{});
    for (int x = 0; x < 24; ++x) document.map.SetTile(x, 9, core::TileType::Solid, 0);
    for (int y = 0; y < 9; ++y) {
        document.map.SetTile(0, y, core::TileType::Solid, 0);
        document.map.SetTile(23, y, core::TileType::Solid, 0);
    }
    document.map.SetTile(2, 7, core::TileType::Spawn, 0);
    document.map.SetTile(5, 7, core::TileType::Spawn, 0);
    return document;
}

// The world the player builds from a map document: tiles become shapes.
core::GameState PlayerWorld(application::MapDocument document) {
    (void)document.map.ConvertToVector();
    // Shapes have to exist before appearances can be matched to them, and the map is moved out of
    // the document below, so both calls come first. The document is taken by value, which leaves
    // the caller's copy usable.
    document.SyncShapeAppearances();
    // The recorded and the played world both start here with the same mode and map, so a
    // difference in their digests comes from the frames.
    core::GameState state = core::CreateGameState();
    state.matchMode = static_cast<uint8_t>(core::MatchMode::Duel);
    core::InstallMap(state, std::move(document.map));
    return state;
}

// Text for the timeout message of the long wait; it is built only when that assertion fails.
std::string Describe(const zm_test::LiveGameClient& client) {
    const auto last = client.Last<application::MsgSnapshot>();
    if (!last) return "no snapshot\n";
    std::string text = "tick " + std::to_string(last->tick) + " round over " + std::to_string(last->roundOver) + "\n";
    for (uint8_t i = 0; i < last->playerCount; ++i) {
        const auto& p = last->players[i];
        text += "player " + std::to_string(p.id) + " at " + std::to_string(p.position.x) + "," +
                std::to_string(p.position.y) + " alive " + std::to_string(p.alive) + "\n";
    }
    return text;
}

// Aims at the target and fires on every other input, so each shot is a fresh press.
application::MsgInput FireAt(uint32_t sequence, core::Vec2 from, core::Vec2 target) {
    // The aim is an offset from the shooter, lifted by 10 because y grows downwards. From (176,
    // 240) to a target at (80, 240) it is (-96, -10). Sequence 1 presses fire, 2 releases it, 3
    // presses again.
    application::MsgInput input;
    input.tick = sequence;
    input.aimOffset = {target.x - from.x, target.y - from.y - 10.0f};
    input.input.fire = sequence % 2;
    return input;
}

constexpr size_t kSnapshotsBeforeFiring = 50;

// Works in two stages. First the server and both clients run in real time and the recorder only
// collects messages. After the server has exited, those messages are fed in order to a
// NativeReplay, with a digest of the world taken for each recorded frame. The saved demo is then
// loaded from disk and each restored frame must give the same digest.
TEST(ReplayRecorder, ARealLocalDuelPlaysBackToTheRecordingClientsStates) {
    ASSERT_EQ(kEnetReady, 0);
    TempFolder folder;
    ASSERT_TRUE(infra::SaveMapToFile(DuelArena(), folder.path() / "arena.zmmap"));
    int ends[2];
    // The write end stays open here while the match runs. O_CLOEXEC matters: a copy of it living
    // on in the server would keep the pipe open, and closing it here would then bring no end of
    // file.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const auto ready = folder.path() / "session.ready";
    zm_test::ServerProcess server(folder.path(),
                                  {"--local-session", "arena.zmmap", "Local", "2", "2", "1", "1", "-", ready.string(),
                                   "fd:" + std::to_string(ends[0])},
                                  {{"ZELMORAN_SESSION_ID", kSessionId}}, ends[0]);
    close(ends[0]);
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();
    // Skips 33 characters, room for an id as long as kSessionId and one separator, and reads the
    // port from the rest.
    const auto port = static_cast<uint16_t>(std::stoi(zm_test::ReadText(ready).substr(33)));

    zm_test::LiveGameClient recorder;
    zm_test::LiveGameClient shooter;
    ASSERT_TRUE(recorder.Connect(port));
    ASSERT_TRUE(shooter.Connect(port));
    recorder.Send(zm_test::Capability(8));
    recorder.Send(zm_test::JoinNamed("Camera"));
    shooter.Send(zm_test::JoinNamed("Shooter"));
    // Both clients need servicing in each wait, even when only one is waited for: ENet sends and
    // acknowledges only when serviced, and a neglected peer would time out.
    const auto both = [&] {
        recorder.Service();
        shooter.Service();
    };
    ASSERT_TRUE(zm_test::PumpUntil(both, [&] { return recorder.Last<application::MsgMapData>().has_value(); }))
        << server.Out();
    ASSERT_TRUE(zm_test::PumpUntil(both, [&] { return shooter.Last<application::MsgWelcome>().has_value(); }));
    // The recorder was waited on for its map, not its welcome, so this relies on the welcome
    // having arrived by then.
    const int slot = static_cast<int>(recorder.Last<application::MsgWelcome>()->slot);
    const int shooterSlot = static_cast<int>(shooter.Last<application::MsgWelcome>()->slot);

    // One kill wins the round (or the minute runs out); the shooter fires at the
    // recording client's robot until that client has seen the round end and a
    // quarter of a second more.
    uint32_t sequence = 0;
    // Searches the whole history, so a later snapshot cannot hide the end. If tick 400 is the
    // first with the round over, this turns true once tick 412 has arrived, 240 ms later, which
    // leaves the recorder enough clock to close its recording.
    const auto roundWonAndMore = [&] {
        const auto all = recorder.All<application::MsgSnapshot>();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].roundOver && all.back().tick >= all[i].tick + 12) return true;
        }
        return false;
    };
    ASSERT_TRUE(zm_test::PumpUntil(
        [&] {
            both();
            // Both positions come from the shooter's own latest snapshot, so the offset is
            // consistent; if either player is absent, no input is sent.
            const auto target = shooter.PlayerInLastSnapshot(slot);
            const auto self = shooter.PlayerInLastSnapshot(shooterSlot);
            // The first shots wait for a second of snapshots, so that the
            // recording holds enough frames however fast the kill comes.
            const bool settled = recorder.All<application::MsgSnapshot>().size() >= kSnapshotsBeforeFiring;
            if (target && self && settled) {
                shooter.Send(application::NetworkMessage(FireAt(++sequence, self->position, target->position)), false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        roundWonAndMore, std::chrono::seconds(90)))
        << Describe(recorder) << server.Out();
    // Closing the last write end gives the server its end of file; a clean exit is expected next.
    close(ends[1]);
    EXPECT_EQ(server.Wait(), 0) << server.Err();

    // The recording client's states, built as the player builds them, with the recorder fed from them.
    NativeReplay replay;
    replay.Configure(folder.path() / "replays");
    application::MapDocument document = recorder.Last<application::MsgMapData>()->document;
    // PlayerWorld converts its own copy. This document is converted as well, because its visual
    // and editor data are handed to Capture beside the map of the state.
    core::GameState state = PlayerWorld(document);
    (void)document.map.ConvertToVector();
    document.SyncShapeAppearances();
    application::client::HudState hud;
    std::vector<uint64_t> digests;
    bool seenMap = false;
    uint32_t lastTick = 0;
    double now = 0.0;
    for (const application::NetworkMessage& message : recorder.messages) {
        if (std::holds_alternative<application::MsgMapData>(message)) seenMap = true;
        if (const auto* kill = std::get_if<application::MsgKillEvent>(&message)) replay.Kill(*kill);
        const auto* snapshot = std::get_if<application::MsgSnapshot>(&message);
        // Skips snapshots that come before the map and ticks that do not advance. The recorder
        // ignores a repeated tick too, so without this check there could be more digests than
        // frames. A lastTick of 0 means that none has been taken yet.
        if (!seenMap || snapshot == nullptr || (lastTick != 0 && snapshot->tick <= lastTick)) continue;
        lastTick = snapshot->tick;
        // The clock comes from the tick at 20 ms each, so tick 500 is 10 s and the speed of the
        // machine plays no part.
        now = snapshot->tick * 0.02;
        application::ApplySnapshot(state, *snapshot);
        state.projectiles = core::CollectProjectiles(state.world.get());
        // Noted before LocalState and Poll can change it, so that the end of the recording shows
        // as a change from true to false within one pass.
        const bool recording = replay.Recording();
        replay.LocalState(state, "local", slot, now);
        replay.Capture(*snapshot, state.map, document.visual, document.editor, hud, now);
        // Taken after Capture, and only while recording, to keep one digest for each captured
        // frame in the same order.
        if (replay.Recording()) digests.push_back(core::DigestGameState(state));
        replay.Poll(now);
        if (recording && !replay.Recording()) break;
    }
    ASSERT_FALSE(replay.Recording()) << "the round end was not seen";
    // Waits up to about 30 seconds; PollSave has to be called for the save to be seen as finished.
    for (int i = 0; i < 3000 && replay.SaveRunning(); ++i) {
        replay.PollSave();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(replay.Status(), "");

    const auto& recent = replay.Recent("local");
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].modeId, "local_duel");
    EXPECT_EQ(recent[0].combat[static_cast<size_t>(shooterSlot)].kills, 1u);
    EXPECT_EQ(recent[0].combat[static_cast<size_t>(slot)].deaths, 1u);
    const auto demo = infra::replay::LoadDemo(folder.path() / "replays", "local", recent[0].matchId);
    ASSERT_TRUE(demo.has_value());
    ASSERT_EQ(demo->frames.size(), digests.size());
    application::MapDocument saved;
    // The map comes out of the saved demo, not from the client, so the file alone must be enough
    // to rebuild the world.
    ASSERT_TRUE(infra::DeserializeMap(saved, demo->map.data(), demo->map.size()));
    core::GameState played = PlayerWorld(std::move(saved));
    // Frames are restored in order into one world, and the first mismatch stops the test, since
    // later ones could merely follow from it.
    for (size_t i = 0; i < demo->frames.size(); ++i) {
        ASSERT_TRUE(infra::replay::RestoreWorld(played, demo->frames[i])) << i;
        ASSERT_EQ(core::DigestGameState(played), digests[i]) << "frame " << i << " of " << digests.size();
    }
    // Guards against a recording so short that the loop above proves little.
    EXPECT_GT(digests.size(), 12u);
}

}  // namespace
