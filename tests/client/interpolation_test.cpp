// Snapshot histories, the interpolation delay and render clock, projectile
// flights, remote-player corrections and the spectator view.

#include <gtest/gtest.h>

#include <cmath>

#include "application/client/prediction/prediction_frame.h"
#include "client_fakes.h"
#include "core/projectiles.h"
#include "prediction_fixture.h"

namespace {

using namespace application::client::internal;
using zm_client_test::ArenaWithPlayers;

TEST(PredictionInterpolation, DelayFollowsTheSmoothedSnapshotInterval) {
    struct Case {
        float interval;
        int snapshots;
        float delay;
    };
    // The expected delays fit twice the smoothed interval, held within 0.04 to 0.12 s: 0.05 gives
    // 0.1, while 0.3 and 0.1 both end at 0.12 and an interval of zero still gives 0.04. The
    // snapshot counts leave the smoothing enough steps to settle within the tolerance.
    for (const Case& c : {Case{0.02f, 50, 0.04f}, Case{0.3f, 50, 0.12f}, Case{0.05f, 200, 0.1f},
                          Case{0.0f, 5, 0.04f}, Case{0.1f, 60, 0.12f}}) {
        SCOPED_TRACE(c.interval);
        InterpolationState state;
        float delay = 0.0f;
        for (int i = 0; i < c.snapshots; ++i) delay = ObserveSnapshotInterpolationDelay(state, c.interval);
        EXPECT_NEAR(delay, c.delay, 1e-4f);
        EXPECT_EQ(state.interpolationDelay, delay);
    }
    InterpolationState state;
    for (int i = 0; i < 100; ++i) ObserveSnapshotInterpolationDelay(state, 0.02f);
    // The late 0.25 s is first cut to 1.75 * 0.02 = 0.035 s. Moving a fifth of the way there gives
    // 0.02 + 0.2 * 0.015 = 0.023.
    ObserveSnapshotInterpolationDelay(state, 0.25f);
    EXPECT_NEAR(state.smoothedSnapshotInterval, 0.023f, 1e-6f) << "one late snapshot counts at most 1.75 times";
    // With the average at 0.023 the factor of 1.75 limits this sample too, so the average grows by
    // 0.2 * 0.75, which is the 1.15 below.
    ObserveSnapshotInterpolationDelay(state, 5.0f);
    EXPECT_NEAR(state.smoothedSnapshotInterval, 0.023f * 1.15f, 1e-6f) << "a stall counts as 0.25 s";
}

TEST(PredictionInterpolation, RenderClockRateIsLimitedOutsideItsDeadZone) {
    struct Case {
        bool delayed;
        double behind;  // ticks between the clock and its target
        double rate;
    };
    // The correction depends on the distance and on the kind of clock. Five ticks off in either
    // direction reaches the limits of 1.1 and 0.9. The delayed clock already speeds up at 1.1
    // ticks behind, while the other one still runs at 1.0 when 1.9 ticks behind and needs a larger
    // lag to react.
    for (const Case& c : {Case{true, 5.0, 1.1}, Case{true, 0.05, 1.0}, Case{true, -5.0, 0.9}, Case{true, 1.1, 1.05},
                          Case{false, 1.9, 1.0}, Case{false, 3.0, 1.05}}) {
        SCOPED_TRACE(c.behind);
        InterpolationState state;
        state.renderTickValid = true;
        state.delayedClock = c.delayed;
        state.lastSnapshotTick = 1000;
        state.interpolationDelay = 0.04f;
        // The delayed clock aims 0.04 s behind snapshot 1000, which is two ticks of 0.02 s and so
        // 998. The other clock aims at the snapshot tick itself.
        const double target = c.delayed ? 998.0 : 1000.0;
        state.renderTick = target - c.behind;
        const double start = state.renderTick;
        // A step that brings the time since the snapshot to 0, so the target is exactly `target`.
        state.secondsSinceSnapshot = -0.0002f;
        // 0.0002 s is 0.01 tick, hence the division by 0.01 below that turns the distance moved
        // into a rate. So small a step barely changes the lag, so the rate measured is the one for
        // c.behind.
        AdvanceInterpolation(state, 0.0002f);
        EXPECT_NEAR((state.renderTick - start) / 0.01, c.rate, 1e-4);
    }
}

TEST(PredictionInterpolation, HistoriesOverwriteDropAndInterpolateAcrossGaps) {
    TimedVec2History history;
    core::Vec2 out;
    // An empty history reports failure, so a caller must check the result before using out.
    EXPECT_FALSE(TrySampleHistory(history, 5.0, out));
    PushHistorySample(history, 10, {0.0f, 0.0f});
    PushHistorySample(history, 10, {1.0f, 0.0f});
    EXPECT_EQ(history.count, 1u) << "a second sample of one tick overwrites the first";
    PushHistorySample(history, 14, {9.0f, 4.0f});  // a gap of three missing ticks
    struct Case {
        double tick;
        float x;
    };
    // Ticks outside the stored range take the nearest end: 5 gives the sample of tick 10 and 20
    // gives that of tick 14. Between them the value is linear over the real tick distance, so tick
    // 13 is three quarters of the way from 1 to 9, which is 7.
    for (const Case& c : {Case{5.0, 1.0f}, Case{10.0, 1.0f}, Case{12.0, 5.0f}, Case{13.0, 7.0f}, Case{20.0, 9.0f}}) {
        ASSERT_TRUE(TrySampleHistory(history, c.tick, out));
        EXPECT_FLOAT_EQ(out.x, c.x) << c.tick;
    }
    // Ticks 15 to 45 add 31 samples to the two already held, one more than the 32 that fit. Tick
    // 14 with x = 9 is then the oldest, and sampling at tick 0 clamps to it.
    for (uint32_t tick = 15; tick < 46; ++tick) PushHistorySample(history, tick, {float(tick), 0.0f});
    EXPECT_EQ(history.count, 32u);
    ASSERT_TRUE(TrySampleHistory(history, 0.0, out));
    EXPECT_FLOAT_EQ(out.x, 9.0f) << "the 33rd sample dropped the oldest (tick 10)";
}

TEST(PredictionInterpolation, RespawnOrLeavingClearsHistoriesAndHookPathChangeOnlyTheHook) {
    core::GameState authoritative = ArenaWithPlayers(2);
    InterpolationState state;
    for (uint32_t tick = 1; tick <= 3; ++tick) PrepareInterpolation(state, authoritative, 0, tick, tick * 0.02, false);
    ASSERT_EQ(state.positionHistories[1].count, 3u);

    // A changed spawnCount marks a respawn. Without the clearing, the player would be drawn
    // sliding from the old place to the new one.
    authoritative.world->TryGetMutablePlayerState(1)->spawnCount += 1;
    core::HookComponent& hook = *authoritative.world->TryGetMutablePlayerHook(0);
    // A hook path with a different number of passages breaks the continuity of the hook point
    // only, so player 0 keeps its position samples.
    hook.path.count = 1;
    hook.path.passages[0] = {0, 1, 7, {}, {}};
    PrepareInterpolation(state, authoritative, 0, 4, 0.08, false);
    // The count is 1 and not 0 because the same call that clears the history then stores the
    // sample of tick 4.
    EXPECT_EQ(state.positionHistories[1].count, 1u);
    EXPECT_EQ(state.aimHistories[1].count, 1u);
    EXPECT_EQ(state.positionHistories[0].count, 4u);
    EXPECT_EQ(state.hookPointHistories[0].count, 1u);

    authoritative.world->RemovePlayerEntity(1);
    // The slot has no player in this snapshot, so its history is emptied and nothing is added.
    // Whoever takes the slot later can't be blended with the player who left.
    PrepareInterpolation(state, authoritative, 0, 5, 0.1, false);
    EXPECT_EQ(state.positionHistories[1].count, 0u);
}

// Builds an arena with one player and a single projectile entity owned by slot 0. Position,
// velocity, tag and remaining life are separate components, and the tests vary only the position,
// velocity and life.
core::GameState WithGrenade(core::Vec2 position, core::Vec2 velocity, float life) {
    core::GameState state = ArenaWithPlayers(1);
    core::WorldRegistry& registry = state.world->Registry();
    const core::Entity e = registry.Create();
    registry.Emplace<core::Position>(e, core::Position{position});
    registry.Emplace<core::Velocity>(e, core::Velocity{velocity});
    core::ProjectileTag tag;
    tag.ownerId = 0;
    registry.Emplace<core::ProjectileTag>(e, tag);
    registry.Emplace<core::LifeTime>(e, core::LifeTime{life});
    return state;
}

TEST(PredictionInterpolation, GrenadeOffItsPathByMoreThanAUnitStartsANewFlight) {
    const core::Vec2 start{7000.0f, 8000.0f};
    const core::Vec2 velocity{300.0f, -500.0f};
    // The two offsets lie on either side of the one-unit tolerance. A small difference keeps the
    // old anchor, so the drawn path stays smooth; a larger one means the grenade left its computed
    // curve, and the flight has to start again from the new snapshot.
    for (float off : {0.9f, 1.5f}) {
        SCOPED_TRACE(off);
        InterpolationState state;
        PrepareInterpolation(state, WithGrenade(start, velocity, 1.8f), 0, 100, 2.0, true);
        ASSERT_EQ(state.flights[0].anchorTick, 100u);
        // Ticks 100 to 105 span 0.1 s, and the life drops by the same 0.1 s, so apart from the
        // added offset the second snapshot continues the first flight exactly.
        core::Vec2 onPath = core::GrenadePositionAtTime(start, velocity, 0.1f);
        onPath.x += off;
        PrepareInterpolation(state, WithGrenade(onPath, velocity, 1.7f), 0, 105, 2.1, true);
        ASSERT_TRUE(state.flights[0].anchor.active);
        EXPECT_EQ(state.flights[0].anchorTick, off < 1.0f ? 100u : 105u);
        // The latest tick moves on in both cases, even when the anchor stays at 100.
        EXPECT_EQ(state.flights[0].latestTick, 105u);
    }
}

TEST(PredictionInterpolation, LiveProjectilesAreExtrapolatedAtMostFourTicksAndStopAtWalls) {
    // Under the platform whose top is at y = 8640, above x = 7000.
    const core::Vec2 start{7000.0f, 8500.0f};
    // Draws one grenade, seen in a single snapshot at tick 100, with the render clock at a chosen
    // tick. Comparing the result with GrenadePositionAtTime shows how many seconds of flight were
    // added to the snapshot position.
    auto drawnAt = [&](core::Vec2 velocity, double clock) {
        const core::GameState authoritative = WithGrenade(start, velocity, 1.5f);
        InterpolationState state;
        PrepareInterpolation(state, authoritative, 0, 100, 2.0, false);
        // Set after PrepareInterpolation so that the clock is exactly the requested tick, whatever
        // that call left there.
        state.renderTick = clock;
        core::GameState rendered = core::CreateGameState();
        const application::client::AntiPingOptions off{false, false, false, false};
        UpdateRenderState(rendered, authoritative, nullptr, nullptr, 0, state, kFullRenderSync, off, nullptr, 0.0f,
                          nullptr, nullptr, nullptr);
        return rendered.projectiles[0].position;
    };
    const core::Vec2 sideways{300.0f, 0.0f};
    EXPECT_EQ(drawnAt(sideways, 102.0), core::GrenadePositionAtTime(start, sideways, 0.04f));
    // The clock is ten ticks ahead, but only four are used: 4 * 0.02 = 0.08 s. This bounds how far
    // a grenade can run on when no newer snapshot arrives.
    EXPECT_EQ(drawnAt(sideways, 110.0), core::GrenadePositionAtTime(start, sideways, 0.08f));
    // Larger y is lower. After two ticks the grenade has fallen a little over 80 units from 8500
    // and is still above the platform. After four it would be at 8660 or beyond, so the sweep has
    // to stop it at 8640.
    const core::Vec2 down{0.0f, 2000.0f};
    EXPECT_EQ(drawnAt(down, 102.0), core::GrenadePositionAtTime(start, down, 0.04f));
    EXPECT_NEAR(drawnAt(down, 104.0).y, 8640.0f, 1.5f) << "stopped by the platform";
}

TEST(PredictionInterpolation, RemotePlayersAreDrawnFromTheirHistoriesBehindTheNewestSnapshot) {
    core::GameState authoritative = ArenaWithPlayers(2);
    core::Position& remote = *authoritative.world->TryGetMutablePlayerPosition(1);
    InterpolationState state;
    const float x0 = remote.value.x;
    // Each snapshot moves the remote player 10 units, so the x that is drawn tells which tick was
    // sampled: x0 + 30 means tick 3.
    for (uint32_t tick = 1; tick <= 5; ++tick) {
        remote.value.x = x0 + 10.0f * static_cast<float>(tick);
        PrepareInterpolation(state, authoritative, 0, tick, tick * 0.02, false);
    }
    core::GameState rendered = core::CreateGameState();
    UpdateRenderState(rendered, authoritative, nullptr, nullptr, 0, state, kFullRenderSync,
                      application::client::AntiPingOptions{}, nullptr, 0.0f, nullptr, nullptr, nullptr);
    // 0.04 s (two ticks) behind tick 5.
    EXPECT_FLOAT_EQ(rendered.world->TryGetPlayerPosition(1)->value.x, x0 + 30.0f);
    // With no prediction passed in, the local player is taken straight from the newest snapshot
    // and isn't delayed like the remote one.
    EXPECT_EQ(rendered.world->TryGetPlayerPosition(0)->value, authoritative.world->TryGetPlayerPosition(0)->value);

    // PrepareInterpolation isn't called again, so player 1 still has samples in its history. The
    // render world must follow the authoritative player list all the same and drop the entity.
    authoritative.world->RemovePlayerEntity(1);
    UpdateRenderState(rendered, authoritative, nullptr, nullptr, 0, state, kFullRenderSync,
                      application::client::AntiPingOptions{}, nullptr, 0.0f, nullptr, nullptr, nullptr);
    EXPECT_FALSE(rendered.world->HasPlayer(1));
}

TEST(PredictionInterpolation, PortalsAreNeverDrawnOutsideTraining) {
    core::GameState authoritative = ArenaWithPlayers(1);
    // Both the match flag and the player's own portal are switched on, so the mode alone has to
    // make UpdateRenderState clear the two in the rendered state.
    authoritative.matchMode = static_cast<uint8_t>(core::MatchMode::Duel);
    authoritative.portalsEnabled = true;
    authoritative.world->TryGetMutablePlayerState(0)->portals[0].active = true;
    core::GameState rendered = core::CreateGameState();
    UpdateRenderState(rendered, authoritative, nullptr, nullptr, 0, InterpolationState{}, kFullRenderSync,
                      application::client::AntiPingOptions{}, nullptr, 0.0f, nullptr, nullptr, nullptr);
    EXPECT_FALSE(rendered.portalsEnabled);
    EXPECT_FALSE(rendered.world->TryGetPlayerState(0)->portals[0].active);
}

TEST(RemotePrediction, SnapshotJumpsUnderNinetySixUnitsBecomeOffsets) {
    struct Case {
        float jump;
        float offset;
    };
    for (const Case& c : {Case{40.0f, 40.0f}, Case{96.0f, 0.0f}}) {
        SCOPED_TRACE(c.jump);
        PredictionContext prediction;
        prediction.localScratch = ArenaWithPlayers(2, 300.0f);
        prediction.predictionActive = true;
        // The fields are the offset, active, predicted and the teleport counter. The player must
        // already count as active and predicted for a correction to be carried over.
        prediction.remotePresentations[1] = {{}, true, true, 0};
        const RemotePositionSamples before = CaptureRemotePredictedPositions(prediction, 0);
        ASSERT_TRUE(before[1].valid);
        // The shift between capture and reconcile stands for a snapshot that moves the prediction.
        // The offset is the old position minus the new one: moving left by 40 leaves +40, so the
        // player is still drawn where it was. A jump of 96 is at the limit and gets no offset, so
        // the player appears at the new place at once.
        prediction.localScratch.world->TryGetMutablePlayerPosition(1)->value.x -= c.jump;
        ReconcileRemotePredictedPositions(prediction, before, 0);
        EXPECT_FLOAT_EQ(prediction.remotePresentations[1].offset.x, c.offset);
    }
}

TEST(RemotePrediction, NoStepAheadWithManyPendingInputsOrAfterTheRound) {
    struct Case {
        size_t pending;
        bool roundOver;
        bool moves;
    };
    // 14 pending inputs is the most that still permits a step ahead for the remote players.
    for (const Case& c : {Case{14, false, true}, Case{15, false, false}, Case{0, true, false}}) {
        SCOPED_TRACE(c.pending);
        PredictionContext prediction;
        prediction.localScratch = ArenaWithPlayers(2, 300.0f);
        prediction.localScratch.roundOver = c.roundOver;
        prediction.pendingInputs.resize(c.pending);
        UpdateRemotePredictionInterpolation(prediction, 0);
        EXPECT_EQ(prediction.remoteMotions[1].hasNextPosition, c.moves);
        // The two ways of not stepping differ. Too many pending inputs set noMotion, which holds
        // the player in place when it is drawn, while a finished round leaves both flags false.
        EXPECT_EQ(prediction.remoteMotions[1].noMotion, !c.moves && !c.roundOver);
    }
}

// Open space with one wall whose left face is at x = 640; nothing else is near the players.
// Collision stops a box within a unit of the face it meets.
constexpr float kCollisionSlack = 1.0f;

// Builds the world shared by the remote-prediction tests: player 0 at x = 100 is the local one,
// and player 1 at x = 500 is the remote one, standing to the left of the wall.
core::GameState WalledState() {
    core::GameMap map;
    map.width = 60;
    map.height = 30;
    map.tiles.assign(static_cast<size_t>(map.width * map.height), core::MapTile{});
    for (int y = 0; y < map.height; ++y) {
        // Tiles are stored row by row, so x + y * width with x = 20 fills one full column. At 32
        // units per tile its left face is at 640.
        map.tiles[static_cast<size_t>(20 + y * map.width)].type = 1;
    }
    core::GameState state;
    core::InstallMap(state, map);
    state.world->SpawnPlayerEntity(0, "local", {100.0f, 300.0f});
    state.world->SpawnPlayerEntity(1, "remote", {500.0f, 300.0f});
    return state;
}

// Pairs the world to be drawn with the predicted world it takes remote players from. Both start
// out equal, so a difference in Shown after Apply comes from what the test changed in the
// prediction or in motions. Only slot 1 is marked as interacting, and slot 0 is passed as the
// local player.
struct RemoteWorlds {
    core::GameState render = WalledState();
    core::GameState predicted = WalledState();
    std::array<bool, core::kMaxPlayers> interacting{};
    RemoteMotions motions{};

    RemoteWorlds() { interacting[1] = true; }
    void Apply(float alpha, bool predictHook = true) {
        ApplyRemotePlayerPrediction(render, predicted, 0, predictHook, alpha, false, &interacting, &motions);
    }
    core::Vec2 Shown() const { return render.world->TryGetPlayerPosition(1)->value; }
    core::HookComponent& PredictedHook() { return *predicted.world->TryGetMutablePlayerHook(1); }
};

// Applies a quarter of a tick, 0.005 of 0.02 s, to player 1. By velocity that is 400 * 0.005 = 2
// units; toward the next position it is 40 / 4 = 10 units. noMotion wins over a known next
// position, and a counter that no longer matches discards that position and falls back to the
// velocity. Wall cases end at 626 because the player's box reaches 14 units to each side of its
// centre.
TEST(RemotePrediction, SampledStepFollowsTheNextTickOrTheVelocityAndStopsAtWalls) {
    struct Case {
        const char* name;
        core::Vec2 start;
        core::Vec2 velocity;
        bool hasNext;
        core::Vec2 next;
        uint32_t nextCounter;
        bool noMotion;
        bool anchored;
        core::Vec2 expected;
    };
    const Case cases[] = {
        {"velocity", {500, 300}, {400, 0}, false, {}, 0, false, false, {502, 300}},
        {"next tick", {500, 300}, {400, 0}, true, {500, 340}, 0, false, false, {500, 310}},
        {"next tick after a teleport", {500, 300}, {400, 0}, true, {500, 340}, 1, false, false, {502, 300}},
        {"motion says stay", {500, 300}, {400, 0}, true, {500, 340}, 0, true, false, {500, 300}},
        {"frozen by the replay", {500, 300}, {400, 0}, false, {}, 0, false, true, {500, 300}},
        {"into the wall", {620, 300}, {2000, 0}, false, {}, 0, false, false, {626, 300}},
        {"next tick inside the wall", {620, 300}, {0, 0}, true, {700, 300}, 0, false, false, {626, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteWorlds w;
        w.predicted.world->TryGetMutablePlayerPosition(1)->value = c.start;
        w.predicted.world->TryGetMutablePlayerVelocity(1)->value = c.velocity;
        w.predicted.world->TryGetMutablePlayerState(1)->contactAnchored = c.anchored;
        // The replayed player's count must be known, because nextCounter is checked against it: 0
        // matches and 1 means that the player teleported in between.
        w.predicted.world->TryGetMutablePlayerState(1)->spawnCount = 0;
        w.motions[1] = {c.next, {}, c.nextCounter, c.hasNext, false, c.noMotion};
        w.Apply(0.005f);
        EXPECT_NEAR(w.Shown().x, c.expected.x, kCollisionSlack);
        EXPECT_NEAR(w.Shown().y, c.expected.y, kCollisionSlack);
        // The velocity is copied unchanged even when the player was held still or stopped by the
        // wall.
        EXPECT_EQ(w.render.world->TryGetPlayerVelocity(1)->value, c.velocity);
    }
}

// Splits the player state in two. Fields that describe motion, aim and portals come from the
// prediction; score, ammo, reload, input records and name stay as the snapshot gave them. A field
// added to PlayerStateComponent has to be put on one of the two sides, and this test should list
// it.
TEST(RemotePrediction, PredictedPlayerTakesItsMotionFromThePredictionAndKeepsTheRest) {
    RemoteWorlds w;
    core::PlayerStateComponent& guess = *w.predicted.world->TryGetMutablePlayerState(1);
    guess.grounded = false;
    guess.jumpsLeft = 0;
    guess.jumpFlags = 3;
    guess.aimOffset = {30.0f, -40.0f};
    guess.spawnCount = 4;
    guess.portals[0].active = true;
    guess.portalSerial = 2;
    // What the replay guesses or marks but the snapshots own.
    guess.score = 9;
    guess.ammo = 1;
    guess.reloadTimer = 0.4f;
    guess.inputSequence = 77;
    guess.lastInputPresent = true;
    guess.lastInput.fire = 1;
    guess.contactAnchored = true;
    guess.name = {'x'};
    core::PlayerStateComponent& served = *w.render.world->TryGetMutablePlayerState(1);
    served.score = 2;
    served.inputSequence = 70;
    // A copy is needed, since served refers to the component that Apply writes into.
    const core::PlayerStateComponent before = served;

    w.Apply(0.01f);

    const core::PlayerStateComponent& shown = *w.render.world->TryGetPlayerState(1);
    EXPECT_FALSE(shown.grounded);
    EXPECT_EQ(shown.jumpsLeft, 0);
    EXPECT_EQ(shown.jumpFlags, 3);
    EXPECT_EQ(shown.aimOffset, guess.aimOffset);
    EXPECT_EQ(shown.spawnCount, 4);
    EXPECT_TRUE(shown.portals[0].active);
    EXPECT_EQ(shown.portalSerial, 2);
    // The aim point isn't copied but rebuilt from the position drawn, so the aim stays attached to
    // the player: at (500, 300) the offset (30, -40) gives (530, 260).
    EXPECT_EQ(shown.aimPoint, w.Shown() + guess.aimOffset);

    EXPECT_EQ(shown.score, before.score);
    EXPECT_EQ(shown.ammo, before.ammo);
    EXPECT_EQ(shown.reloadTimer, before.reloadTimer);
    EXPECT_EQ(shown.inputSequence, before.inputSequence);
    EXPECT_EQ(shown.lastInputPresent, before.lastInputPresent);
    EXPECT_EQ(shown.lastInput.fire, before.lastInput.fire);
    EXPECT_EQ(shown.contactAnchored, before.contactAnchored);
    EXPECT_EQ(shown.name, before.name);
}

TEST(RemotePrediction, OnlyPredictedPlayersAreWrittenIntoTheRenderWorld) {
    RemoteWorlds w;
    // The prediction has player 1 at 550, but an unmarked player must keep its interpolated
    // position of 500.
    w.interacting[1] = false;
    w.predicted.world->TryGetMutablePlayerPosition(1)->value = {550.0f, 300.0f};
    w.Apply(0.01f);
    EXPECT_EQ(w.Shown(), (core::Vec2{500.0f, 300.0f}));
    // With the flag set to true the player is written without a mask, and missing motions are
    // accepted too: the predicted position is used as it is, since this player has no velocity.
    ApplyRemotePlayerPrediction(w.render, w.predicted, 0, true, 0.01f, true, nullptr, nullptr);
    EXPECT_EQ(w.Shown(), (core::Vec2{550.0f, 300.0f}));
}

// Applies half a tick, 0.01 s, to a hook flying to the right. By its direction the tip covers 40
// units in that time; with a known next tip it goes half of the 10 units, to 525. Unlike a
// player's box, the tip is a point, so the wall stops it at the face itself, 640.
TEST(RemotePrediction, FlyingHookAdvancesWithinTheTickAndStopsAtTheFirstHookableSurface) {
    struct Case {
        const char* name;
        core::Vec2 tip;
        bool hasNext;
        core::Vec2 nextTip;
        bool noMotion;
        bool predictHook;
        float expectedX;
    };
    const Case cases[] = {
        {"along its direction", {520, 300}, false, {}, false, true, 560},
        {"toward the next tick", {520, 300}, true, {530, 300}, false, true, 525},
        {"stopped by a wall", {620, 300}, false, {}, false, true, 640},
        {"motion says stay", {520, 300}, false, {}, true, true, 520},
        {"hook not predicted", {520, 300}, false, {}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteWorlds w;
        core::HookComponent& hook = w.PredictedHook();
        hook.state = static_cast<int32_t>(core::HookState::Flying);
        hook.tip = c.tip;
        hook.direction = {1.0f, 0.0f};
        // Clearing the drawn tip makes the last case readable: if the hook isn't predicted, x
        // stays at 0 instead of taking the predicted 520.
        w.render.world->TryGetMutablePlayerHook(1)->tip = {};
        w.motions[1] = {{}, c.nextTip, 0, c.hasNext, c.hasNext, c.noMotion};
        w.Apply(0.01f, c.predictHook);
        const core::HookComponent& shown = *w.render.world->TryGetPlayerHook(1);
        EXPECT_NEAR(shown.tip.x, c.expectedX, kCollisionSlack);
        if (c.predictHook) {
            EXPECT_EQ(shown.state, hook.state);
            EXPECT_EQ(shown.direction, hook.direction);
        }
    }
}

// The correction offset is added to the drawn position but swept against the map, so 600 + 30 ends
// at 626 and not inside the wall. It is dropped when the player changes between predicted and
// interpolated, or when the stored counter differs from the current one, because the offset then
// belongs to a position that no longer applies.
TEST(RemotePrediction, CorrectionOffsetsMoveUntilWallsAndDropOnASwitchOrTeleport) {
    struct Case {
        const char* name;
        core::Vec2 start;
        bool wasPredicted;
        bool predicted;
        uint32_t counter;
        float expectedX;
    };
    const Case cases[] = {
        {"kept", {500, 300}, true, true, 0, 530},
        {"stopped by a wall", {600, 300}, true, true, 0, 626},
        {"switched to interpolated", {500, 300}, true, false, 0, 500},
        {"switched to predicted", {500, 300}, false, true, 0, 500},
        {"teleported", {500, 300}, true, true, 1, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::GameState render = WalledState();
        render.world->TryGetMutablePlayerPosition(1)->value = c.start;
        render.world->TryGetMutablePlayerState(1)->aimOffset = {10.0f, 0.0f};
        RemotePresentations presentations{};
        presentations[1] = {{30.0f, 0.0f}, true, c.wasPredicted, c.counter};
        // Slot 5 has no player in this world, yet its presentation is active and marked as
        // predicted, to show that the cleanup also visits empty slots.
        presentations[5] = {{30.0f, 0.0f}, true, true, 0};
        std::array<bool, core::kMaxPlayers> interacting{};
        interacting[1] = c.predicted;
        ApplyRemotePlayerCorrections(render, 0, false, &interacting, presentations);
        const core::Vec2 shown = render.world->TryGetPlayerPosition(1)->value;
        EXPECT_NEAR(shown.x, c.expectedX, kCollisionSlack);
        // The aim point must be rebuilt after the offset is applied, or the aim would stay behind
        // the shifted player.
        EXPECT_EQ(render.world->TryGetPlayerState(1)->aimPoint, (shown + core::Vec2{10.0f, 0.0f}));
        EXPECT_TRUE(presentations[1].active);
        EXPECT_EQ(presentations[1].predicted, c.predicted);
        // The stored counter is brought up to date, so in the teleport case 1 becomes 0 and the
        // next frame doesn't see the same teleport again.
        EXPECT_EQ(presentations[1].teleportCounter, 0u);
        EXPECT_FALSE(presentations[5].active) << "a slot with no player loses its presentation";
        EXPECT_EQ(presentations[5].offset, core::Vec2{});
    }
}

// Sets up a dead local player in slot 0 with slots 3, 5 and 9 left to watch. The gaps between the
// ids show that switching goes through the players present and doesn't just add one.
struct Spectating {
    zm_client_test::WiredContext w;
    // Refers into w, so w must stay declared before it.
    ClientContext& ctx = w.ctx;
    Spectating() {
        ctx.session.localPlayerSlot = 0;
        core::GameState& state = ctx.session.authoritative;
        for (int id : {0, 3, 5, 9}) state.world->SpawnPlayerEntity(id, "p", {7000.0f + 50.0f * id, 8700.0f});
        state.world->TryGetMutablePlayerHealth(0)->alive = false;
    }
};

TEST(PredictionSpectator, FollowsThePreviousThePreferredOrTheLowestAndWraps) {
    Spectating s;
    // A direction of 0 doesn't switch; it only makes sure that a valid player is followed. The id
    // is both returned and kept in the context, and later calls start from the kept one.
    EXPECT_EQ(UpdateSpectatorView(s.ctx, 0), 3);
    EXPECT_EQ(s.ctx.spectatedPlayer, 3);
    s.ctx.spectatedPlayer = 9;
    UpdateSpectatorView(s.ctx, +1);
    EXPECT_EQ(s.ctx.spectatedPlayer, 3) << "next on 9 wraps to 3";
    UpdateSpectatorView(s.ctx, -1);
    EXPECT_EQ(s.ctx.spectatedPlayer, 9) << "previous on 3 wraps to 9";

    // The followed player dies: the capturer is preferred, else the lowest.
    s.ctx.session.authoritative.world->TryGetMutablePlayerHealth(9)->alive = false;
    s.ctx.session.authoritative.world->TryGetMutablePlayerCapture(0)->capturedBy = 5;
    UpdateSpectatorView(s.ctx, 0);
    EXPECT_EQ(s.ctx.spectatedPlayer, 5);
    // Players 3 and 5 are left; the dead 9 and the local player aren't counted.
    EXPECT_EQ(s.ctx.spectatorCandidates, 2);
}

TEST(PredictionSpectator, OnlyAPlayerOutOfPlaySpectates) {
    Spectating s;
    core::GameWorld& world = *s.ctx.session.authoritative.world;
    world.TryGetMutablePlayerHealth(0)->alive = true;
    // A living, free player isn't spectating, so the request to switch is ignored and the local
    // slot 0 comes back.
    EXPECT_EQ(UpdateSpectatorView(s.ctx, 1), 0);
    EXPECT_FALSE(s.ctx.spectating);
    // Being captured is enough to spectate, even though the player is still alive.
    world.TryGetMutablePlayerCapture(0)->isCaptured = true;
    EXPECT_EQ(UpdateSpectatorView(s.ctx, 0), 3);
    // Captured players can't be watched either, so no candidate is left and both the result and
    // the stored id become -1.
    for (int id : {3, 5, 9}) world.TryGetMutablePlayerCapture(id)->isCaptured = true;
    EXPECT_EQ(UpdateSpectatorView(s.ctx, 0), -1);
    EXPECT_EQ(s.ctx.spectatedPlayer, -1);
    EXPECT_FALSE(ShouldUseSpectatorView(nullptr, nullptr));
}

TEST(PredictionSpectator, SwitchHint) {
    struct Case {
        std::string previous, next;
        int candidates;
        std::string hint;
    };
    // With a single candidate there is nothing to switch to, so the hint is empty even though both
    // keys are bound. From two on, an unbound key is left out along with its separator, and if
    // both are unbound the text says so instead of showing empty brackets.
    for (const Case& c : {Case{"Q", "E", 1, ""}, Case{"Q", "E", 2, "[Q] / [E] Changer de joueur"},
                          Case{"", "E", 3, "[E] Changer de joueur"},
                          Case{"", "", 2, "Aucune touche assignée pour changer de joueur"}}) {
        EXPECT_EQ(DescribeSpectatorSwitch(c.previous, c.next, c.candidates), c.hint);
    }
}

}  // namespace
