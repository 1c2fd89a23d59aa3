/*
 * Drives the playback of saved replays frame by frame, with scripted input and a screen that only
 * takes notes. A demo is built in memory, saved to a temporary folder, requested through Watch and
 * then advanced by PlayFrame with a time step chosen by the test. Results are read from the
 * current playback, the noting screen and the status text. Start has to succeed before the time,
 * pause or shown tick is read, because those look straight into the current playback.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "infra/adapters/game_codec.h"
#include "infra/maps/map_files.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "tests/maps/temp_folder.h"
#include "tests/replay/replay_fixtures.h"
#include "tests/replay/replay_ports.h"

namespace {

using infra::replay::Demo;
using infra::replay::NativeReplay;
using replay_ports::NotingScreen;
using replay_ports::ScriptedInput;
using replay_ports::UiKey;

// Not zero, so that a tick cannot be mistaken for a frame index: frame 25 shows tick 1025.
constexpr uint32_t kFirstTick = 1000;

// Ten seconds at 50 frames a second; the recorded player's x is 100 + the tick.
Demo TenSeconds(const std::string& mode = "local_duel") {
    Demo demo = replay_fixtures::MinimalDemo();
    demo.summary.modeId = mode;
    demo.summary.durationMs = 10'000;
    std::vector<uint8_t> map;
    EXPECT_TRUE(infra::SerializeMap(application::MapDocument{}, map));
    // Playback builds its world from the map, so the placeholder bytes of the minimal demo give
    // way to a serialized empty document.
    demo.map = map;
    demo.frames.clear();
    // The bound is inclusive: 501 frames from 0 to 10,000 ms, so the end of the demo falls exactly
    // on a frame.
    for (uint32_t i = 0; i <= 500; ++i) demo.frames.push_back(replay_fixtures::SimpleFrame(i * 20, kFirstTick + i));
    return demo;
}

// One saved demo with the replay, input and screen that play it. The folder is declared first and
// so is destroyed last, after the replay that reads from it.
struct Player {
    TempFolder folder;
    NativeReplay replay;
    ScriptedInput input;
    NotingScreen screen;

    explicit Player(const Demo& demo) {
        // Saved before Configure, so the first listing already finds the demo.
        EXPECT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));
        replay.Configure(folder.path());
        replay.AttachScreen(&screen);
    }

    // Requests the replay and runs frames until it plays (or the request ended).
    bool Start() {
        const std::string key = replay.Recent("o").empty() ? "" : infra::replay::ReplayKey(replay.Recent("o")[0]);
        EXPECT_EQ(replay.Recent("o").size(), 1u);
        replay.Watch("o", key);
        // The step is zero while waiting, so however long the loading takes, playback is still at
        // time 0 when this returns. It gives up after 3000 frames, at least 15 seconds.
        for (int i = 0; i < 3000; ++i) {
            if (!Frame(0.0f)) return false;
            const auto& playback = replay.CurrentPlayback();
            if (playback && !playback->preparing) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    bool Frame(float dt) {
        const bool drawn = replay.PlayFrame("o", input, dt);
        // Key and button edges last exactly one frame. Held keys, the held button and the pointer
        // stay as they are until the test changes them.
        input.Clear();
        return drawn;
    }

    // Uses a zero step, so a change of time after it comes from the key alone.
    bool Press(UiKey key) {
        input.pressed.insert(key);
        return Frame(0.0f);
    }

    double Time() const { return replay.CurrentPlayback()->timeMs; }
    bool Paused() const { return replay.CurrentPlayback()->paused; }
    // The tick of the shown world, read back from the recorded player's position.
    int ShownTick() const {
        // Reverses the fixture's x of 100 + tick: 1125 reads as 1025. A missing player 0 gives -1,
        // which no frame can show.
        const core::Position* position = replay.CurrentPlayback()->state.world->TryGetPlayerPosition(0);
        return position == nullptr ? -1 : static_cast<int>(position->value.x - 100.0f);
    }
};

TEST(ReplayPlayer, PlaysFromTheRecordedClock) {
    Player player(TenSeconds());
    ASSERT_TRUE(player.Start());
    // Start may have run many frames, yet the map is prepared only once.
    EXPECT_EQ(player.screen.prepared, 1);
    EXPECT_EQ(player.screen.transitions.front(), "Ouverture de l’enregistrement…");
    EXPECT_EQ(player.ShownTick(), kFirstTick);
    ASSERT_TRUE(player.Frame(0.5f));
    EXPECT_DOUBLE_EQ(player.Time(), 500.0);
    // 500 ms at 20 ms a frame is frame 25.
    EXPECT_EQ(player.ShownTick(), kFirstTick + 25);
    // The scene clock follows the recorded time, while dt passes the step through unchanged.
    EXPECT_DOUBLE_EQ(player.screen.lastSceneSeconds, 0.5);
    EXPECT_FLOAT_EQ(player.screen.lastDt, 0.5f);
    EXPECT_EQ(player.screen.lastFollowed, 0);
}

TEST(ReplayPlayer, SpaceTogglesPauseAndRestartsAtTheEnd) {
    Player player(TenSeconds());
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(player.Press(UiKey::Space));
    EXPECT_TRUE(player.Paused());
    // A second passes while paused and the time must not move.
    ASSERT_TRUE(player.Frame(1.0f));
    EXPECT_DOUBLE_EQ(player.Time(), 0.0);
    ASSERT_TRUE(player.Press(UiKey::Space));
    EXPECT_FALSE(player.Paused());
    // A step of 20 seconds overshoots the ten-second demo: the time is held at the end and
    // playback pauses itself.
    ASSERT_TRUE(player.Frame(20.0f));
    EXPECT_DOUBLE_EQ(player.Time(), 10'000.0);
    EXPECT_TRUE(player.Paused());
    // Other events reset the screen too, so the count is taken just before the key; the restart
    // must add exactly one.
    const int resets = player.screen.resets;
    ASSERT_TRUE(player.Press(UiKey::Space));
    EXPECT_DOUBLE_EQ(player.Time(), 0.0);
    EXPECT_FALSE(player.Paused());
    EXPECT_EQ(player.ShownTick(), kFirstTick);
    EXPECT_EQ(player.screen.resets, resets + 1);
}

TEST(ReplayPlayer, SeeksFiveSecondsAndStopsAtEitherEnd) {
    Player player(TenSeconds());
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(player.Frame(7.0f));
    // 7 s plus 5 s would be 12 s, so the seek is held at 10 s and pauses there as ordinary
    // playback does.
    ASSERT_TRUE(player.Press(UiKey::Right));
    EXPECT_DOUBLE_EQ(player.Time(), 10'000.0);
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(player.ShownTick(), kFirstTick + 500);
    ASSERT_TRUE(player.Press(UiKey::Left));
    EXPECT_DOUBLE_EQ(player.Time(), 5'000.0);
    EXPECT_EQ(player.ShownTick(), kFirstTick + 250);
    ASSERT_TRUE(player.Press(UiKey::Space));
    ASSERT_TRUE(player.Frame(-3.0f));  // back to 2 s
    // From 2 s a step back of five would give -3 s; the time is held at 0.
    ASSERT_TRUE(player.Press(UiKey::Left));
    EXPECT_DOUBLE_EQ(player.Time(), 0.0);
    EXPECT_EQ(player.ShownTick(), kFirstTick);
}

TEST(ReplayPlayer, DraggingTheTimeLineSeeksAndTheReleaseSeeksOnceMore) {
    Player player(TenSeconds());
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(player.Frame(4.0f));
    // The size must match that of the noting screen, or the pointer would miss the line.
    const auto line = infra::replay::Controls(640, 240).timeline;
    player.input.pointer = {line.x, line.y + 5.0f};
    player.input.buttonPressed = true;
    player.input.buttonDown = true;
    // The step of 0.1 s must not be added: while dragging, the pointer alone sets the time.
    ASSERT_TRUE(player.Frame(0.1f));
    EXPECT_DOUBLE_EQ(player.Time(), 0.0);
    EXPECT_EQ(player.ShownTick(), kFirstTick);
    // Only the press has to hit the line; afterwards the x position counts alone. Half the width
    // is half of ten seconds, with 1 ms allowed for rounding in the pointer's floats.
    player.input.pointer = {line.x + line.width / 2.0f, line.y + 50.0f};  // off the line, still dragging
    ASSERT_TRUE(player.Frame(0.1f));
    EXPECT_NEAR(player.Time(), 5'000.0, 1.0);
    player.input.pointer = {line.x + line.width * 0.75f, line.y};
    player.input.buttonDown = false;
    // On the frame of the release the button is already up, yet the new pointer position still
    // counts: three quarters of the line is 7.5 s.
    player.input.buttonReleased = true;
    ASSERT_TRUE(player.Frame(0.1f));
    EXPECT_NEAR(player.Time(), 7'500.0, 1.0);
    ASSERT_TRUE(player.Frame(0.1f));
    EXPECT_NEAR(player.Time(), 7'600.0, 1.0);  // the drag is over: the clock runs again
}

TEST(ReplayPlayer, FollowingMovesAroundThePresentPlayers) {
    // Slots 2, 3 and 5 for five seconds, then slot 3 leaves.
    Demo demo = TenSeconds();
    application::MsgSnapshot snapshot = replay_fixtures::OnePlayerSnapshot(5);
    snapshot.playerCount = 3;
    for (int i = 0; i < 3; ++i) {
        snapshot.players[i] = snapshot.players[0];
        snapshot.players[i].id = std::array<int, 3>{2, 3, 5}[i];
    }
    // The first 250 frames list slots 2, 3 and 5. From frame 250, at 5 s, the count is two and the
    // middle entry becomes 5, which leaves 2 and 5; the old third entry lies beyond the count.
    for (size_t i = 0; i < demo.frames.size(); ++i) {
        snapshot.tick = kFirstTick + static_cast<uint32_t>(i);
        snapshot.playerCount = i < 250 ? 3 : 2;
        snapshot.players[1].id = i < 250 ? 3 : 5;
        demo.frames[i].snapshot = infra::replay::EncodeSnapshot(snapshot);
    }
    // Following starts at the slot of the recording player.
    demo.summary.localSlot = 3;
    struct Case {
        UiKey key;
        int whenGone;
        int afterDown;
    };
    // Up goes to the next higher slot and Down to the next lower, even from a slot that has just
    // gone: from 3, Up gives 5 and Down gives 2. A further Down leads from 5 to 2, or wraps from 2
    // to 5.
    for (const Case& c : {Case{UiKey::Up, 5, 2}, Case{UiKey::Down, 2, 5}}) {
        Player player(demo);
        ASSERT_TRUE(player.Start());
        EXPECT_EQ(player.replay.CurrentPlayback()->followedSlot, 3);
        player.input.pressed.insert(c.key);
        ASSERT_TRUE(player.Frame(5.0f));  // slot 3 is gone on this very frame
        EXPECT_EQ(player.replay.CurrentPlayback()->followedSlot, c.whenGone);
        EXPECT_EQ(player.screen.lastFollowed, c.whenGone);
        ASSERT_TRUE(player.Press(UiKey::Down));  // wraps around the two left
        EXPECT_EQ(player.replay.CurrentPlayback()->followedSlot, c.afterDown);
    }
}

// The pad's up and down step the scoreboard whether or not it is held, as in a
// game; a step from a frame with the scoreboard held never lingers after it.
TEST(ReplayPlayer, TheScoreboardStepIsTheFramesOwn) {
    Player player(TenSeconds());
    ASSERT_TRUE(player.Start());
    struct Case {
        bool tab;
        application::client::PadButton button;
        bool shown;
        int step;
    };
    // The order of the cases matters, since they share one player: the second has no button, so
    // its step of 0 shows that the 1 before it was not kept.
    const Case cases[] = {{true, application::client::PadButton::DpadDown, true, 1},
                          {false, application::client::PadButton::None, false, 0},
                          {true, application::client::PadButton::DpadUp, true, -1},
                          {false, application::client::PadButton::DpadDown, false, 1},
                          {true, application::client::PadButton::A, true, 0}};
    for (const Case& c : cases) {
        if (c.tab) player.input.down.insert(UiKey::Tab);
        player.input.pad.pressed_button = c.button;
        ASSERT_TRUE(player.Frame(0.02f));
        // Held keys survive the clearing after each frame, so Tab has to be let go by hand.
        player.input.down.clear();
        const auto& hud = player.replay.CurrentPlayback()->hud;
        EXPECT_EQ(hud.scoreboardVisible, c.shown) << static_cast<int>(c.button);
        EXPECT_EQ(hud.lobbyStep, c.step) << static_cast<int>(c.button);
    }
}

// A public queue's replay is headed with its queue, ranked or not, as the
// match was; a local game's keeps the heading of its mode. A seek rebuilds the
// HUD and keeps the heading.
TEST(ReplayPlayer, TheModeAndTheHeadingComeFromTheModeId) {
    struct Case {
        const char* mode;
        uint8_t matchMode;
        const char* heading;
    };
    // Duels give match mode 2, classic and zcatch give 3. Local modes leave the heading empty.
    const Case cases[] = {{"ranked_duel", 2, "DUEL / CLASSÉ"},     {"casual_duel", 2, "DUEL / NON CLASSÉ"},
                          {"ranked_classic", 3, "FFA / CLASSÉ"},   {"casual_classic", 3, "FFA / NON CLASSÉ"},
                          {"local_duel", 2, ""},                   {"local_zcatch", 3, ""}};
    for (const Case& c : cases) {
        Player player(TenSeconds(c.mode));
        ASSERT_TRUE(player.Start()) << c.mode;
        EXPECT_EQ(player.replay.CurrentPlayback()->state.matchMode, c.matchMode) << c.mode;
        ASSERT_TRUE(player.Frame(0.02f));
        EXPECT_EQ(player.screen.lastHeading, c.heading) << c.mode;
        // The HUD under the bar is told how much the bar covers, for the lobby to keep above it.
        EXPECT_FLOAT_EQ(player.screen.lastCovered, infra::replay::Controls(640, 240).bar.height) << c.mode;
        // Seeks from 0.02 s to 5.02 s, which rebuilds the HUD.
        ASSERT_TRUE(player.Press(UiKey::Right));
        EXPECT_EQ(player.screen.lastHeading, c.heading) << c.mode << " after a seek";
    }
}

TEST(ReplayPlayer, ADeletedReplayIsReportedAndTheListIsReadAgain) {
    Player player(TenSeconds());
    // Fills the cached list first. The file then vanishes behind its back, so the empty list at
    // the end proves that the failed request caused a new reading.
    ASSERT_EQ(player.replay.Recent("o").size(), 1u);
    std::filesystem::remove(player.folder.path() / "o" / "m.zmr");
    player.replay.Watch("o", "m");
    bool drawn = true;
    // The failure may take several frames to surface, so frames run until one is refused.
    for (int i = 0; i < 3000 && drawn; ++i) {
        drawn = player.Frame(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(drawn);
    EXPECT_EQ(player.replay.Status(), "Ce replay n’est plus sur ce PC.");
    EXPECT_TRUE(player.replay.Recent("o").empty());
}

// Each block has its own player and folder, so no status or playback carries over to the next
// failure.
TEST(ReplayPlayer, FailuresStopThePlaybackWithTheirMessage) {
    {
        Demo demo = TenSeconds();
        // Frame 300 is at 6 s. The jump to 7 s shows frame 350, which is intact, yet playback must
        // fail: frames passed on the way are read as well.
        demo.frames[300].snapshot = {22, 9, 9};
        Player player(demo);
        ASSERT_TRUE(player.Start());
        EXPECT_FALSE(player.Frame(7.0f));
        EXPECT_EQ(player.replay.Status(), "Ce replay contient une image de jeu illisible.");
        EXPECT_FALSE(player.replay.CurrentPlayback().has_value());
    }
    {
        Demo demo = TenSeconds();
        // A broken first frame fails before playback starts, with a different message from one met
        // on the way.
        demo.frames[0].snapshot = {22, 9, 9};
        Player player(demo);
        EXPECT_FALSE(player.Start());
        EXPECT_EQ(player.replay.Status(), "Ce replay est illisible.");
    }
    {
        Player player(TenSeconds());
        player.screen.preparation.total = 3;
        // An error from the screen's preparation ends the request; with no error set, the same
        // demo plays.
        player.screen.preparation.error = "no texture";
        EXPECT_FALSE(player.Start());
        EXPECT_EQ(player.replay.Status(), "La carte du replay ne peut pas être préparée.");
    }
    {
        Player player(TenSeconds());
        ASSERT_TRUE(player.Start());
        // Leaving takes two frames: this one still draws, showing the transition, and the next
        // returns false. The status stays empty because leaving is no failure.
        EXPECT_TRUE(player.Press(UiKey::Escape));
        EXPECT_EQ(player.screen.transitions.back(), "Retour au profil…");
        EXPECT_FALSE(player.Frame(0.0f));
        EXPECT_EQ(player.replay.Status(), "");
    }
    {
        Player player(TenSeconds());
        ASSERT_TRUE(player.Start());
        // Asking for a frame as another owner drops the playback at once.
        EXPECT_FALSE(player.replay.PlayFrame("someone_else", player.input, 0.0f));  // signed out
        EXPECT_FALSE(player.replay.CurrentPlayback().has_value());
    }
}

// Seeks to 5 s and then runs 1.5 s further, to frame 325. The managed states are at 200 ms and 8
// s, so revision 1 is the latest one that counts and revision 2 still lies ahead.
TEST(ReplayPlayer, ARebuildTakesTheLatestEarlierManagedStateAndTheLastFiveSecondsOfKills) {
    Demo demo = TenSeconds("casual_duel");
    demo.summary.matchId = replay_fixtures::kManagedMatchId;
    demo.frames[10].managedState = infra::adapters::EncodeNetworkMessage(replay_fixtures::ManagedState(1));
    demo.frames[400].managedState = infra::adapters::EncodeNetworkMessage(replay_fixtures::ManagedState(2));
    // An empty encoding would mean a frame without managed state, and the checks below would test
    // nothing.
    ASSERT_FALSE(demo.frames[10].managedState.empty());
    demo.frames[325].managedElapsedMs = 6500;
    demo.frames[50].kills = {{0, 1}};   // at 1 s: counted, out of the feed at 6.5 s
    demo.frames[200].kills = {{1, 0}};  // at 4 s: in the feed
    Player player(demo);
    ASSERT_TRUE(player.Start());
    player.input.pressed.insert(UiKey::Right);
    ASSERT_TRUE(player.Frame(0.0f));
    ASSERT_TRUE(player.Frame(1.5f));  // 6.5 s, frame 325
    const auto& hud = player.replay.CurrentPlayback()->hud;
    ASSERT_NE(hud.managedMatch.state, nullptr);
    EXPECT_EQ(hud.managedMatch.state->revision, 1u);
    // The elapsed time comes from the frame being shown, not from the older managed state.
    EXPECT_EQ(hud.managedMatch.elapsedMs, 6500u);
    ASSERT_NE(hud.identities, nullptr);
    EXPECT_EQ((*hud.identities)[0]->displayName, "Ann");
    // The totals include both kills, although only one is still in the feed.
    EXPECT_EQ(hud.combat[0].kills, 1u);
    EXPECT_EQ(hud.combat[0].deaths, 1u);
    ASSERT_EQ(hud.eventCount, 1);
    EXPECT_EQ(hud.events[0].actor, 1);
    // A kill stays in the feed for five seconds: one at 4 s lasts until 9 s, so 2.5 s are left at
    // 6.5 s.
    EXPECT_NEAR(hud.events[0].secondsLeft, 2.5f, 0.05f);
}

}  // namespace
