/*
 * Feeds the replay recorder the way a client would and checks what ends up on disk. LocalState or
 * MatchState starts a recording and reports its end, Kill and Capture fill it, Poll closes it
 * shortly after the end, and PollSave completes the save. The clock is a plain number passed in,
 * so an hour of play takes no real time; only the saving itself is waited for. Results are read
 * through Recent and LoadDemo.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "application/i18n.h"
#include "core/game_state.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "tests/maps/temp_folder.h"
#include "tests/replay/replay_fixtures.h"

namespace {

using infra::replay::NativeReplay;

// Expected in two cases: a recording that grew too long, and a match that ended while another save
// was running.
const std::string kNotAvailable = "Le replay complet de cette partie n’est pas disponible.";

// A local game as the client sees it after each snapshot.
struct LocalGame {
    core::GameState state = core::CreateGameState();
    application::MapVisual visual;
    application::MapEditorData editor;
    application::client::HudState hud;
    uint32_t tick = 100;

    explicit LocalGame(uint8_t mode = 2) { state.matchMode = mode; }

    // One applied snapshot at clock time `now`.
    void Step(NativeReplay& replay, double now, bool roundOver = false, bool local = true) {
        state.roundOver = roundOver;
        if (local) replay.LocalState(state, "local", 1, now);
        // Each step advances one tick, or 20 ms of replay time, whatever clock value is passed.
        application::MsgSnapshot snapshot = replay_fixtures::OnePlayerSnapshot(tick++);
        replay.Capture(snapshot, state.map, visual, editor, hud, now);
    }
};

// Polls for up to about 30 seconds. The final assertion leaves only this helper, so the calling
// test goes on after a failure here.
void WaitForSave(NativeReplay& replay) {
    for (int i = 0; i < 3000 && replay.SaveRunning(); ++i) {
        replay.PollSave();
        if (replay.SaveRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(replay.SaveRunning());
}

TEST(ReplayRecorder, ALocalDuelWonIsSavedAFractionOfASecondAfterTheEnd) {
    TempFolder folder;
    NativeReplay replay;
    replay.Configure(folder.path());
    LocalGame game;
    game.Step(replay, 10.0);
    // A kill reported between two snapshots is stored with the next one, here frame 1.
    replay.Kill({0, 1});
    game.Step(replay, 10.02);
    game.Step(replay, 10.04, true);
    // 60 ms after the end was seen at 10.04 the recording is still open; at 10.19, after 150 ms,
    // it is closed.
    replay.Poll(10.1);
    EXPECT_TRUE(replay.Recording());
    game.Step(replay, 10.18, true);
    replay.Poll(10.19);
    EXPECT_FALSE(replay.Recording());
    WaitForSave(replay);
    EXPECT_EQ(replay.Status(), "");

    const auto& recent = replay.Recent("local");
    ASSERT_EQ(recent.size(), 1u);
    const infra::replay::Summary& summary = recent[0];
    EXPECT_EQ(summary.modeId, "local_duel");
    // Checked first, because the digit search below would also succeed on an id with nothing after
    // the prefix.
    ASSERT_GT(summary.matchId.size(), 6u);
    EXPECT_EQ(summary.matchId.substr(0, 6), "local-");
    EXPECT_EQ(summary.matchId.find_first_not_of("0123456789", 6), std::string::npos);
    EXPECT_EQ(summary.round, 0u);
    EXPECT_EQ(summary.localSlot, 1u);
    EXPECT_EQ(summary.combat[0].kills, 1u);
    EXPECT_EQ(summary.combat[1].deaths, 1u);

    const auto demo = infra::replay::LoadDemo(folder.path(), "local", summary.matchId);
    ASSERT_TRUE(demo.has_value());
    ASSERT_EQ(demo->frames.size(), 4u);
    EXPECT_EQ(demo->frames[0].timeMs, 0u);
    // The clock jumped to 10.18, but the frame is three ticks after the first and therefore at 60
    // ms.
    EXPECT_EQ(demo->frames[3].timeMs, 60u);
    EXPECT_EQ(demo->frames[1].kills, (std::vector<application::MsgKillEvent>{{0, 1}}));
    EXPECT_GE(summary.durationMs, demo->frames.back().timeMs);
    ASSERT_NE(replay.ResultCombat("local", summary.matchId), nullptr);
}

TEST(ReplayRecorder, OnlyDuelAndCatchLocalGamesAreRecorded) {
    for (const auto& [mode, recorded] : std::vector<std::pair<uint8_t, bool>>{{1, false}, {0, false}, {2, true}, {3, true}}) {
        TempFolder folder;
        NativeReplay replay;
        replay.Configure(folder.path());
        LocalGame game(mode);
        game.Step(replay, 1.0);
        EXPECT_EQ(replay.Recording(), recorded) << int(mode);
    }
    // Without a folder nothing is recorded, even in a mode that otherwise would be.
    NativeReplay unconfigured;
    LocalGame game;
    game.Step(unconfigured, 1.0);
    EXPECT_FALSE(unconfigured.Recording());
}

TEST(ReplayRecorder, FramesFollowTheTickAndKillsBeyondSixtyFourOnlyCount) {
    TempFolder folder;
    NativeReplay replay;
    replay.Configure(folder.path());
    LocalGame game;
    game.Step(replay, 5.0);
    // Step has already moved the tick on to 101, so it is set back to repeat the first one.
    game.tick = 100;  // the same tick again is ignored
    game.Step(replay, 5.5);
    // One more than a frame keeps: the totals reach 65, while the list in the frame stops at 64.
    for (int i = 0; i < 65; ++i) replay.Kill({2, 3});
    replay.Kill({3, 16});  // out of range: ignored
    // Ten ticks after the first frame gives 200 ms, although the clock moved by 600.
    game.tick = 110;
    game.Step(replay, 5.6, true);
    replay.Poll(6.0);
    WaitForSave(replay);
    const auto& recent = replay.Recent("local");
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].combat[2].kills, 65u);
    EXPECT_EQ(recent[0].combat[3].deaths, 65u);
    const auto demo = infra::replay::LoadDemo(folder.path(), "local", recent[0].matchId);
    ASSERT_TRUE(demo.has_value());
    ASSERT_EQ(demo->frames.size(), 2u);
    EXPECT_EQ(demo->frames[1].timeMs, 200u);
    EXPECT_EQ(demo->frames[1].kills.size(), 64u);
}

TEST(ReplayRecorder, ARecordingPastAnHourIsNotAvailable) {
    TempFolder folder;
    NativeReplay replay;
    replay.Configure(folder.path());
    LocalGame game;
    game.Step(replay, 0.0);
    // The first step used tick 100 and left 101, so the next is 180,001 ticks later: 3,600,020 ms.
    game.tick += 180'000;  // one hour and 20 ms after the first frame
    game.Step(replay, 3601.0, true);
    replay.Poll(3602.0);
    EXPECT_FALSE(replay.Recording());
    EXPECT_FALSE(replay.SaveRunning());
    EXPECT_EQ(replay.Status(), kNotAvailable);
    // Not even the owner's folder is created, so the recording was dropped before any writing
    // began.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "local"));
}

TEST(ReplayRecorder, AMatchFinishedWhileASaveRunsIsNotSaved) {
    TempFolder folder;
    NativeReplay replay;
    replay.Configure(folder.path());
    // A long first recording, so that its save is still writing when the second match ends.
    LocalGame first;
    // 20,000 steps are 400 seconds of play.
    for (int i = 0; i < 20'000; ++i) first.Step(replay, 1.0 + i * 0.02);
    first.Step(replay, 500.0, true);
    replay.Poll(501.0);
    ASSERT_TRUE(replay.SaveRunning());
    LocalGame second;
    second.Step(replay, 502.0);
    second.Step(replay, 502.02, true);
    // The second match ends here while the first save is still running, so it is refused at once
    // and not queued; only the first appears in the list later.
    replay.AbandonMatch();  // leaving an ended match finishes it
    EXPECT_EQ(replay.Status(), kNotAvailable);
    WaitForSave(replay);
    EXPECT_EQ(replay.Recent("local").size(), 1u);
}

// The round was never over, so abandoning drops the recording instead of finishing it.
TEST(ReplayRecorder, LeavingBeforeTheEndSavesNothing) {
    TempFolder folder;
    NativeReplay replay;
    replay.Configure(folder.path());
    LocalGame game;
    game.Step(replay, 1.0);
    replay.AbandonMatch();
    EXPECT_FALSE(replay.Recording());
    EXPECT_FALSE(replay.SaveRunning());
    EXPECT_TRUE(replay.Recent("local").empty());
}

TEST(ReplayRecorder, RetentionIsClampedAndPrunesTheOwner) {
    TempFolder folder;
    for (int i = 0; i < 3; ++i) {
        infra::replay::Demo demo = replay_fixtures::MinimalDemo();
        demo.summary.matchId = "m" + std::to_string(i);
        // Rising timestamps make m2 the newest, the one that must survive.
        demo.summary.timestampMs = 10 + i;
        ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 50));
    }
    NativeReplay replay;
    replay.Configure(folder.path());
    // The limit is held between 1 and 50. Raising it removes nothing, so all three replays remain.
    replay.SetRetention(70, "");
    EXPECT_EQ(replay.Retention(), 50u);
    EXPECT_EQ(replay.Recent("o").size(), 3u);
    // Naming the owner prunes that owner's folder straight away, down to the clamped limit of 1.
    replay.SetRetention(0, "o");
    EXPECT_EQ(replay.Retention(), 1u);
    ASSERT_EQ(replay.Recent("o").size(), 1u);
    EXPECT_EQ(replay.Recent("o")[0].matchId, "m2");
}

TEST(ReplayRecorder, RecentReadsTheFolderOnceUntilASaveCompletes) {
    TempFolder folder;
    ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), replay_fixtures::MinimalDemo(), 50));
    NativeReplay replay;
    replay.Configure(folder.path());
    ASSERT_EQ(replay.Recent("o").size(), 1u);
    std::filesystem::remove(folder.path() / "o" / "m.zmr");
    // The file is gone, but the list read earlier still answers; Prune is what makes it read
    // again.
    EXPECT_EQ(replay.Recent("o").size(), 1u);
    replay.Prune("o");
    EXPECT_TRUE(replay.Recent("o").empty());

    // Another folder lists its own replays at once.
    const std::filesystem::path other = folder.path() / "other";
    // Has the same owner and match id as before, so only the folder tells the two lists apart.
    ASSERT_TRUE(infra::replay::SaveDemo(other, replay_fixtures::MinimalDemo(), 50));
    replay.Configure(other);
    EXPECT_EQ(replay.Recent("o").size(), 1u);
    replay.Configure(folder.path());
    EXPECT_TRUE(replay.Recent("o").empty());
}

// A two-player server state in which only slot 0 scores. The eliminations are a running total for
// the match, not for the round.
application::MsgManagedMatchState Managed(const std::string& mode, uint8_t phase, uint32_t round,
                                          int32_t eliminations) {
    application::MsgManagedMatchState state;
    state.matchId = "match7";
    state.mode = mode;
    state.phase = phase;
    state.currentRound = round;
    state.participantCount = 2;
    state.participants[0].slot = 0;
    state.participants[0].eliminations = eliminations;
    state.participants[1].slot = 1;
    return state;
}

TEST(ReplayRecorder, ClassicManagedMatchesGiveOneReplayPerRound) {
    TempFolder folder;
    NativeReplay replay;
    replay.Configure(folder.path());
    LocalGame game;
    double now = 1.0;
    // The first round starts at the countdown with 4 eliminations already counted.
    replay.MatchState(Managed("casual_classic", 1, 1, 4), "me", 0, now);
    for (uint32_t round = 1; round <= 3; ++round) {
        // Later rounds begin directly in phase 2; having followed the match since its countdown is
        // enough for them to be recorded.
        if (round > 1) replay.MatchState(Managed("casual_classic", 2, round, 4 + round), "me", 0, now);
        ASSERT_TRUE(replay.Recording()) << round;
        game.Step(replay, now += 0.02, false, false);
        // Phase 4 ends a classic round. Round 1 goes from 4 to 6 and round 2 from 6 to 7, so their
        // replays hold 2 kills and 1 kill.
        replay.MatchState(Managed("casual_classic", 4, round, 5 + round), "me", 0, now);
        // Moves the clock 0.2 s past the end, enough for the Poll below to close the recording.
        game.Step(replay, now += 0.2, false, false);
        replay.Poll(now);
        WaitForSave(replay);
    }
    const auto& recent = replay.Recent("me");
    ASSERT_EQ(recent.size(), 3u);
    std::set<std::string> keys;
    for (const auto& s : recent) keys.insert(infra::replay::ReplayKey(s));
    // The round is part of the key, which keeps the replays of one match from overwriting each
    // other.
    EXPECT_EQ(keys, (std::set<std::string>{"match7-r1", "match7-r2", "match7-r3"}));
    for (const auto& s : recent) {
        if (s.round == 1) {
            EXPECT_EQ(s.combat[0].kills, 2u);  // 6 at the end, 4 at the start
        }
    }
}

TEST(ReplayRecorder, OtherManagedModesGiveOneReplayAndLeavingEarlySavesNothing) {
    TempFolder folder;
    NativeReplay replay;
    replay.Configure(folder.path());
    LocalGame game;
    replay.MatchState(Managed("ranked_duel", 2, 1, 0), "me", 0, 1.0);
    EXPECT_FALSE(replay.Recording());  // joined after the countdown
    // Seen during the countdown, so recording starts, with 3 eliminations as the baseline.
    replay.MatchState(Managed("ranked_duel", 1, 1, 3), "me", 0, 1.0);
    game.Step(replay, 1.02, false, false);
    // Phase 4 does not end a duel's recording as it does a classic round.
    replay.MatchState(Managed("ranked_duel", 4, 1, 1), "me", 0, 1.04);  // the count dropped: counted again from 0
    EXPECT_TRUE(replay.Recording());
    // Phase 5 ends it. With the baseline now 0, a count of 2 means 2 kills.
    replay.MatchState(Managed("ranked_duel", 5, 1, 2), "me", 0, 1.06);
    // The result can be read as soon as the match ends, before the recording is closed or saved.
    ASSERT_NE(replay.ResultCombat("me", "match7"), nullptr);
    EXPECT_EQ((*replay.ResultCombat("me", "match7"))[0].kills, 2u);
    game.Step(replay, 1.3, false, false);
    replay.Poll(1.3);
    WaitForSave(replay);
    ASSERT_EQ(replay.Recent("me").size(), 1u);
    // Round 0 marks a replay of the whole match, although the states carried round 1.
    EXPECT_EQ(replay.Recent("me")[0].round, 0u);

    replay.MatchState(Managed("ranked_duel", 1, 1, 0), "me", 0, 2.0);
    auto other = Managed("ranked_duel", 1, 1, 0);
    other.matchId = "match8";
    replay.MatchState(other, "me", 0, 2.1);  // another match: the unfinished one is dropped
    replay.AbandonMatch();
    EXPECT_FALSE(replay.SaveRunning());
    // Neither match7's second recording nor match8 reached an end, so the list still holds only
    // the first replay.
    EXPECT_EQ(replay.Recent("me").size(), 1u);
}

}  // namespace
