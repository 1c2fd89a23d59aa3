// The predicted local player against the real simulation step: the replay
// of pending inputs, acknowledgements, and the correction a snapshot makes.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "application/client/prediction/prediction_frame.h"
#include "client_fakes.h"
#include "prediction_fixture.h"

namespace {

using namespace application::client::internal;
using zm_client_test::ArenaWithPlayers;
using zm_client_test::ScriptedInputs;
using zm_client_test::ServerStep;

// Compares with exact equality, floats included: both sides come from the same simulation step, so
// the values have to match without tolerance. A field added to the predicted state is not covered
// until it is listed here.
void ExpectSamePlayer(const PredictedLocalState& a, const PredictedLocalState& b) {
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.velocity, b.velocity);
    EXPECT_EQ(a.hook.state, b.hook.state);
    EXPECT_EQ(a.hook.tip, b.hook.tip);
    EXPECT_EQ(a.hook.direction, b.hook.direction);
    EXPECT_EQ(a.hook.hookedPlayer, b.hook.hookedPlayer);
    EXPECT_EQ(a.state.jumpsLeft, b.state.jumpsLeft);
    EXPECT_EQ(a.state.jumpFlags, b.state.jumpFlags);
    EXPECT_EQ(a.state.grounded, b.state.grounded);
    EXPECT_EQ(a.state.ammo, b.state.ammo);
    EXPECT_EQ(a.state.fireCooldown, b.state.fireCooldown);
    EXPECT_EQ(a.state.spawnCount, b.state.spawnCount);
    EXPECT_EQ(a.state.inputSequence, b.state.inputSequence);
}

// Runs one script in two ways. The truth takes all 150 inputs in server steps; the authoritative
// state takes the first few, and the rebuild replays the rest over it. With 30 acknowledged, 30
// queued inputs are dropped, 120 are replayed, and the player, grenades and explosions must end up
// equal to the truth.
TEST(LocalPrediction, RebuildOverPendingInputsEqualsTheServersStepsBitForBit) {
    constexpr int kInputs = 150;
    const auto inputs = ScriptedInputs(1, kInputs);
    core::GameState truth = ArenaWithPlayers(1);
    for (const auto& in : inputs) ServerStep(truth, 0, in);
    int grenades = 0;
    truth.world->VisitProjectiles([&](const core::GameWorld::ProjectileView&) { ++grenades; });
    // Without a live grenade at the end, the projectile comparison below would hold between empty
    // lists and show nothing.
    ASSERT_GT(grenades, 0) << "the script must leave a grenade in the air";

    for (int acknowledged : {0, 1, 30, 100, 149}) {
        SCOPED_TRACE(acknowledged);
        core::GameState authoritative = ArenaWithPlayers(1);
        for (int i = 0; i < acknowledged; ++i) ServerStep(authoritative, 0, inputs[static_cast<size_t>(i)]);
        // Inputs already consumed stay queued until a rebuild sees their acknowledgement.
        std::deque<PredictedInput> pending(inputs.begin(), inputs.end());
        // The replay runs in this world, which is read again below for its grenades and
        // explosions.
        core::GameState scratch = core::CreateGameState();
        const PredictedLocalState rebuilt =
            RebuildPredictedLocalPlayer(authoritative, 0, pending, scratch, true, true, true, nullptr);
        // The rebuild removes acknowledged inputs from the caller's queue itself, which is why
        // pending is built anew for each case.
        EXPECT_EQ(pending.size(), static_cast<size_t>(kInputs - acknowledged));
        ExpectSamePlayer(rebuilt, BuildPlayerFromWorld(*truth.world, 0));
        // Entity numbering differs between worlds; what the world holds does not.
        const auto predicted = core::CollectProjectiles(scratch.world.get());
        const auto served = core::CollectProjectiles(truth.world.get());
        for (size_t i = 0; i < predicted.size(); ++i) {
            EXPECT_EQ(predicted[i].active, served[i].active) << i;
            EXPECT_EQ(predicted[i].position, served[i].position) << i;
            EXPECT_EQ(predicted[i].velocity, served[i].velocity) << i;
            EXPECT_EQ(predicted[i].lifeTime, served[i].lifeTime) << i;
            EXPECT_EQ(predicted[i].serial, served[i].serial) << i;
        }
        for (size_t i = 0; i < truth.explosions.size(); ++i) {
            EXPECT_EQ(scratch.explosions[i].position, truth.explosions[i].position) << i;
            EXPECT_EQ(scratch.explosions[i].active, truth.explosions[i].active) << i;
        }
    }
}

TEST(LocalPrediction, RemotePlayersReplayFifteenStepsThenStandStill) {
    // A remote runner whose last input was "right": it runs in the replay, then stops where step 15 left it.
    core::GameState authoritative = ArenaWithPlayers(2, 300.0f);
    core::PlayerStateComponent* runner = authoritative.world->TryGetMutablePlayerState(1);
    runner->lastInput.right = 1;
    runner->lastInputPresent = true;
    const core::Vec2 start = authoritative.world->TryGetPlayerPosition(1)->value;

    // Each call starts from the same authoritative state with a fresh scratch world, so the
    // results can differ by the number of steps alone.
    auto replay = [&](int steps) {
        std::deque<PredictedInput> pending;
        for (int i = 0; i < steps; ++i) pending.push_back({static_cast<uint32_t>(i + 1), {}, {50.0f, 0.0f}});
        core::GameState scratch = core::CreateGameState();
        std::array<bool, core::kMaxPlayers> interactions{};
        RebuildPredictedLocalPlayer(authoritative, 0, pending, scratch, true, true, true, &interactions);
        EXPECT_FALSE(interactions[1]) << "a plain runner is predicted, not interacting";
        return scratch.world->TryGetPlayerPosition(1)->value;
    };
    const core::Vec2 after15 = replay(15);
    // Shows that the runner really moved; a player standing still from the start would pass the
    // two equalities below.
    EXPECT_GT(after15.x, start.x + 10.0f);
    // Steps beyond the fifteenth add nothing: the position must equal the earlier one exactly,
    // with no drift while slowing down.
    EXPECT_EQ(replay(16), after15);
    EXPECT_EQ(replay(40), after15);
}

TEST(LocalPrediction, AcknowledgementsDropInputsBySignedDifferenceAcrossTheWrap) {
    struct Case {
        uint32_t acknowledged;
        size_t remaining;
        uint32_t front;
    };
    const uint32_t first = 0xFFFFFFFDu;  // five ticks: ...FD, FE, FF, 0, 1
    // An input is dropped when its tick minus the acknowledged one, read as signed, is zero or
    // less. With 0xFFFFFFFE acknowledged, FD and FE give -1 and 0 and go, while FF, 0 and 1 give
    // 1, 2 and 3 and stay. With 500 the first tick gives -503 and goes, though as an unsigned
    // number it is far larger than 500.
    for (const Case& c : {Case{0xFFFFFFFCu, 5, first}, Case{0xFFFFFFFEu, 3, 0xFFFFFFFFu}, Case{0u, 1, 1u},
                          Case{1u, 0, 0}, Case{500u, 0, 0}}) {
        SCOPED_TRACE(c.acknowledged);
        core::GameState authoritative = ArenaWithPlayers(1);
        // The world stores the sequence as a signed number with the same bits: 0xFFFFFFFE becomes
        // -2.
        authoritative.world->TryGetMutablePlayerState(0)->inputSequence = static_cast<int32_t>(c.acknowledged);
        std::deque<PredictedInput> pending;
        for (uint32_t i = 0; i < 5; ++i) pending.push_back({first + i, {}, {}});
        core::GameState scratch = core::CreateGameState();
        RebuildPredictedLocalPlayer(authoritative, 0, pending, scratch, true, true, true, nullptr);
        ASSERT_EQ(pending.size(), c.remaining);
        // Calling front() on an empty deque is undefined, and two of the cases leave nothing
        // queued.
        if (c.remaining > 0) {
            EXPECT_EQ(pending.front().tick, c.front);
        }
    }
}

// Holds two outcomes apart. A dead or captured player replays no input, so the queue is emptied
// and the position stays the server's. A missing player has no acknowledgement to go by, so the
// queue is left whole and a neutral state comes back: not alive, with -1 for the attacker and the
// hooked player.
TEST(LocalPrediction, OutOfPlayOrMissingPlayerReplaysNothing) {
    for (const char* situation : {"dead", "captured", "missing"}) {
        SCOPED_TRACE(situation);
        core::GameState authoritative = ArenaWithPlayers(1);
        const std::string s = situation;
        if (s == "dead") {
            authoritative.world->TryGetMutablePlayerHealth(0)->alive = false;
        } else if (s == "captured") {
            authoritative.world->TryGetMutablePlayerCapture(0)->isCaptured = true;
        }
        // The arena has one player, in slot 0, so slot 5 finds nobody.
        const int local = s == "missing" ? 5 : 0;
        std::deque<PredictedInput> pending;
        for (const auto& in : ScriptedInputs(1, 10)) pending.push_back(in);
        core::GameState scratch = core::CreateGameState();
        const PredictedLocalState rebuilt =
            RebuildPredictedLocalPlayer(authoritative, local, pending, scratch, true, true, true, nullptr);
        if (s == "missing") {
            EXPECT_EQ(pending.size(), 10u) << "nothing to acknowledge them with";
            EXPECT_FALSE(rebuilt.health.alive);
            EXPECT_EQ(rebuilt.health.lastAttackerId, -1);
            EXPECT_EQ(rebuilt.hook.hookedPlayer, -1);
        } else {
            // The queue is emptied although this fresh world has acknowledged none of the ten
            // ticks; kept, those old presses could be replayed once the player is back in play.
            EXPECT_TRUE(pending.empty());
            EXPECT_EQ(rebuilt.position, authoritative.world->TryGetPlayerPosition(0)->value);
        }
    }
}

TEST(LocalPrediction, ScratchMapIsCopiedOnlyWhenItsIdentityChanges) {
    core::GameState source = ArenaWithPlayers(1);
    source.map.vectorMode = true;
    core::MapShape block;
    block.type = 1;
    block.points = {{7000.0f, 8000.0f}, {7100.0f, 8000.0f}, {7100.0f, 8100.0f}, {7000.0f, 8100.0f}};
    source.map.shapes.assign(3, block);
    core::GameState scratch = core::CreateGameState();
    // The first seed has to copy the map, since the new scratch state does not hold it yet.
    SeedPredictionScratch(source, scratch);
    ASSERT_EQ(scratch.map.shapes.size(), source.map.shapes.size());

    // A change the identity check cannot see stays out of the scratch copy...
    scratch.map.shapes.front().type = 99;
    SeedPredictionScratch(source, scratch);
    // The mark of 99 is still there, so no copy was made; copying would have brought back type 1.
    // Code that changes a map in place must therefore raise its revision, or the prediction goes
    // on with the old shapes.
    EXPECT_EQ(scratch.map.shapes.front().type, 99);
    // ...and a revision bump brings the whole map over again.
    ++source.map.revision;
    SeedPredictionScratch(source, scratch);
    EXPECT_EQ(scratch.map.shapes.front().type, source.map.shapes.front().type);
    EXPECT_EQ(scratch.map.revision, source.map.revision);
}

TEST(LocalPrediction, FrozenListHoldsEveryoneButTheLocalPlayer) {
    EXPECT_TRUE(CaptureFrozenRemotePlayers(*ArenaWithPlayers(1).world, 0).empty());
    // With player 1 local, two others remain. The arena is a temporary destroyed at the end of
    // this statement, so the list has to own its snapshots for the loop below to read them.
    const auto frozen = CaptureFrozenRemotePlayers(*ArenaWithPlayers(3).world, 1);
    ASSERT_EQ(frozen.size(), 2u);
    for (const auto& player : frozen) {
        EXPECT_NE(player.id, 1);
        EXPECT_TRUE(player.snapshot.state.contactAnchored);
    }
}

TEST(LocalPrediction, DisplayedStateClampsOffsetsAndDropsThemAcrossATeleport) {
    core::GameState state = ArenaWithPlayers(1);
    const PredictedLocalState current = BuildPlayerFromWorld(*state.world, 0);
    // The offset of 100 units is cut to 48. The aim is placed relative to the drawn position, not
    // the simulated one: 48 + 30 puts it 78 units from the current position.
    const PredictedLocalState shown =
        BuildDisplayedPredictedLocalPlayer(current, current, {30.0f, 0.0f}, {100.0f, 0.0f}, {}, 0.0f, state.map);
    EXPECT_FLOAT_EQ(shown.position.x, current.position.x + 48.0f);
    EXPECT_FLOAT_EQ(shown.state.aimPoint.x, shown.position.x + 30.0f);

    PredictedLocalState teleported = current;
    // A changed spawn count marks a teleport. The offset of 40 used below is under the limit and
    // would otherwise be shown in full, so its absence is due to the count.
    teleported.state.spawnCount += 1;
    const PredictedLocalState jumped =
        BuildDisplayedPredictedLocalPlayer(current, teleported, {}, {40.0f, 0.0f}, {}, 0.0f, state.map);
    EXPECT_EQ(jumped.position, current.position);
}

TEST(LocalPrediction, FlyingHookIsExtrapolatedUpToTheFirstWall) {
    core::GameState state = ArenaWithPlayers(1);
    PredictedLocalState current = BuildPlayerFromWorld(*state.world, 0);
    current.hook.state = static_cast<int32_t>(core::HookState::Flying);
    current.hook.direction = {0.0f, 1.0f};
    // Just above the floor: 0.02 s at 4000 units/s would carry it 80 units into the ground.
    current.hook.tip = {current.position.x, 8730.0f};
    const PredictedLocalState shown =
        BuildDisplayedPredictedLocalPlayer(current, current, {}, {}, {}, 0.02f, state.map);
    // The tip must move, yet stop at the ground: unblocked it would reach 8730 + 80 = 8810, far
    // past the limit of 8737.
    EXPECT_GT(shown.hook.tip.y, 8730.0f);
    EXPECT_LE(shown.hook.tip.y, 8737.0f);
}

// A context in play with its local player on the arena floor and a valid prediction.
struct RefreshFixture {
    zm_client_test::WiredContext w;
    ClientContext& ctx = w.ctx;

    RefreshFixture() {
        ctx.screen = 4;
        ctx.session.localPlayerSlot = 0;
        ctx.session.joined = true;
        ctx.session.authoritative = ArenaWithPlayers(1);
        // The first refresh installs the prediction, so it comes last, once the slot and the world
        // are set; later refreshes then have something to correct.
        RefreshPredictedLocalPlayer(ctx);
    }
    // The server's position for the local player. Tests move it and refresh again, which stands
    // for a new snapshot.
    core::Position& Truth() { return *ctx.session.authoritative.world->TryGetMutablePlayerPosition(0); }
};

TEST(PredictionRefresh, CorrectionsUnderNinetySixUnitsAreSmoothedLargerOnesSnap) {
    struct Case {
        float correction;
        bool smoothed;
    };
    for (const Case& c : {Case{95.9f, true}, Case{96.0f, false}, Case{5.0f, true}}) {
        SCOPED_TRACE(c.correction);
        RefreshFixture f;
        const core::Vec2 before = f.ctx.session.prediction.displayedLocal.position;
        f.Truth().value.x += c.correction;
        RefreshPredictedLocalPlayer(f.ctx);
        const PredictionContext& p = f.ctx.session.prediction;
        // The simulated position takes the server's value in full in either case; smoothing
        // touches just the drawn one.
        EXPECT_EQ(p.currentLocal.position, f.Truth().value);
        if (c.smoothed) {
            // The offset leads from the new position back to the old one. For 5 units the drawn
            // player stays put; for 95.9 the offset is cut to 48, so it moves 95.9 - 48 = 47.9
            // units at once.
            EXPECT_NEAR(p.localPositionOffset.x, -c.correction, 1e-3);
            // The drawn player has not moved (the offset is clamped to 48 units for display).
            EXPECT_NEAR(p.displayedLocal.position.x, std::max(before.x, f.Truth().value.x - 48.0f), 1e-3);
        } else {
            EXPECT_EQ(p.localPositionOffset, core::Vec2{});
            EXPECT_EQ(p.displayedLocal.position, f.Truth().value);
        }
    }
}

TEST(PredictionRefresh, RespawnSnapsAndClearsTheHookOffset) {
    RefreshFixture f;
    // A hook in flight whose point did not move: only the respawn can clear its offset.
    const core::PlayerStateComponent before = *f.ctx.session.authoritative.world->TryGetPlayerState(0);
    f.ctx.session.authoritative.world->TryGetMutablePlayerHook(0)->state = static_cast<int32_t>(core::HookState::Flying);
    f.ctx.session.prediction.localHookOffset = {10.0f, 0.0f};
    // Three units would be smoothed on their own, being under 96, so a zero offset afterwards is
    // the work of the respawn.
    f.Truth().value.x += 3.0f;
    // The prediction must still hold the old count, or raising it below would not be seen as a
    // change.
    ASSERT_EQ(before.spawnCount, f.ctx.session.prediction.currentLocal.state.spawnCount);
    f.ctx.session.authoritative.world->TryGetMutablePlayerState(0)->spawnCount += 1;
    RefreshPredictedLocalPlayer(f.ctx);
    EXPECT_EQ(f.ctx.session.prediction.localPositionOffset, core::Vec2{});
    EXPECT_EQ(f.ctx.session.prediction.localHookOffset, core::Vec2{});
}

TEST(PredictionRefresh, HookCorrectionsOfTwoUnitsOrMoreAreAdded) {
    struct Case {
        float correction;
        int32_t state;
        float expected;
    };
    const int32_t flying = static_cast<int32_t>(core::HookState::Flying);
    // The threshold of 2 is inclusive: 1.5 adds nothing, while 2.0 is added whole. Idle and
    // released hooks gain no offset even at 5 units.
    for (const Case& c : {Case{1.5f, flying, 0.0f}, Case{2.0f, flying, 2.0f},
                          Case{5.0f, static_cast<int32_t>(core::HookState::Idle), 0.0f},
                          Case{5.0f, static_cast<int32_t>(core::HookState::Released), 0.0f}}) {
        SCOPED_TRACE(c.correction);
        RefreshFixture f;
        // Refers into the authoritative world and is used again after a refresh, so a refresh must
        // leave that world in place.
        core::HookComponent& hook = *f.ctx.session.authoritative.world->TryGetMutablePlayerHook(0);
        hook.state = c.state;
        hook.tip = {7100.0f, 8600.0f};
        f.ctx.session.prediction.predictionActive = false;  // install this hook without a correction
        RefreshPredictedLocalPlayer(f.ctx);
        ASSERT_EQ(f.ctx.session.prediction.localHookOffset, core::Vec2{});
        // Moving the tip back by the correction makes the offset, old minus new, positive.
        hook.tip.x -= c.correction;
        RefreshPredictedLocalPlayer(f.ctx);
        EXPECT_FLOAT_EQ(f.ctx.session.prediction.localHookOffset.x, c.expected);
    }
}

TEST(PredictionRefresh, CorrectionRingKeepsTheNewest128Samples) {
    RefreshFixture f;
    // One more sample than the ring holds: the 129th overwrites slot 0 and next moves to 1, while
    // count stays at 128 and total goes on to 129. The refresh in the fixture adds no sample, as
    // there was no earlier prediction to compare with.
    for (int i = 0; i < 129; ++i) {
        f.Truth().value.x += 1.0f;
        RefreshPredictedLocalPlayer(f.ctx);
    }
    const SampleHistory& ring = f.ctx.session.positionCorrections;
    EXPECT_EQ(ring.count, 128u);
    EXPECT_EQ(ring.next, 1u);
    EXPECT_EQ(ring.total, 129u);
    EXPECT_FLOAT_EQ(ring.maximum, 1.0f);
    // A hook sample is recorded in each of these refreshes as well, though the test moves only the
    // player.
    EXPECT_EQ(f.ctx.session.hookCorrections.total, 129u);
}

}  // namespace
