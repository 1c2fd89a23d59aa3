/*
 * Runs the simulation step by step and checks what one step does to players, the round and the
 * random state. Input enters as a table with a slot and a present byte per player id, and results
 * are read back from the components in the world. Most tests stand players on a flat tile floor,
 * while the round reset test uses a vector map with known spawn squares. The last tests reduce a
 * whole state to a digest, to show that a scripted match repeats exactly and that single field
 * changes are noticed.
 */
#include "core/simulation_step.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/spawning.h"
#include "core/state_digest.h"
#include "sim_fixtures.h"

namespace {

using simtest::kDt;

// Fills the present bytes as well as the slots, since a slot counts only when its byte is set. A
// test can then clear single bytes.
core::InputTable AllHolding(core::InputState input) {
    core::InputTable table;
    for (int id = 0; id < core::kMaxPlayers; ++id) {
        table.slots[static_cast<size_t>(id)] = input;
        table.present[static_cast<size_t>(id)] = 1;
    }
    return table;
}

struct StepFixture : ::testing::Test {
    core::GameState state = simtest::FloorState();

    // The height puts the player's box right on the floor, so it starts at rest instead of
    // falling.
    void AddPlayer(int id, float x) { state.world->SpawnPlayerEntity(id, "p", {x, simtest::kStandingY}); }
    // Looks the component up on each call, so tests need not keep a reference across a step. The
    // id must already have been added, as the result is dereferenced unchecked.
    core::PlayerStateComponent& State(int id) { return *state.world->TryGetMutablePlayerState(id); }
    // The default is an empty table, which means a step in which nobody sends input.
    void Step(core::InputTable const& table = {}) { core::UpdatePhysics(state, kDt, table); }
    void StepOne(int id, core::InputState input) {
        core::InputTable table;
        table.slots[static_cast<size_t>(id)] = input;
        table.present[static_cast<size_t>(id)] = 1;
        Step(table);
    }
};

TEST_F(StepFixture, InputReachesOnlyPresentSlotsOfValidIds) {
    core::InputState right;
    right.right = 1;
    // Table ids run from 0 to 15, so 16 and -1 lie just outside on either side. Those players
    // exist in the world but have no slot, while player 0 has a slot whose present byte is cleared
    // below. All three must end up without input.
    for (int id : {0, 16, -1}) {
        AddPlayer(id, 300.0f + 100.0f * (id + 1));
    }
    core::InputTable table = AllHolding(right);
    table.present[0] = 0;
    Step(table);
    for (int id : {0, 16, -1}) {
        EXPECT_EQ(State(id).lastInput.right, 0) << id;
        EXPECT_FALSE(State(id).lastInputPresent) << id;
        EXPECT_EQ(state.world->TryGetPlayerVelocity(id)->value.x, 0.0f) << id;
    }
    table.present[0] = 1;
    Step(table);
    EXPECT_EQ(State(0).lastInput.right, 1);
    EXPECT_TRUE(State(0).lastInputPresent);
    Step();  // an empty table does not repeat the previous input
    EXPECT_EQ(State(0).lastInput.right, 0);
}

// The move counter may arrive from a snapshot at its largest value: it wraps.
TEST_F(StepFixture, TheMoveCounterWrapsAroundAtARoundReset) {
    state.matchMode = 1;
    AddPlayer(0, 300.0f);
    state.world->TryGetMutablePlayerState(0)->spawnCount = INT32_MAX;
    state.roundOver = true;
    // Less than one step of 0.02, so a single step ends the round.
    state.roundResetTimer = 0.015f;
    Step();
    EXPECT_FALSE(state.roundOver);
    // A plain signed increment of INT32_MAX would be undefined behaviour, so the step has to wrap
    // the counter explicitly.
    EXPECT_EQ(State(0).spawnCount, INT32_MIN);
}

TEST_F(StepFixture, DecidedRoundFreezesTheWorldUntilTheTimerCrossesZero) {
    state.matchMode = 1;
    AddPlayer(0, 300.0f);
    AddPlayer(1, 500.0f);
    state.world->TryGetMutablePlayerVelocity(0)->value = {300.0f, -200.0f};
    state.world->TryGetMutablePlayerState(0)->score = 4;
    // An active explosion with time left shows whether the frozen world still counts anything
    // down.
    state.explosions[3] = core::ExplosionMarker{{1.0f, 2.0f}, 0.2f, 0, true};
    state.roundOver = true;
    state.winnerId = 1;
    state.roundClock = 33.0f;

    struct Case {
        float timer;
        bool resets;
    };
    // One step takes 0.02 off the timer: 5 leaves 4.98 and 0.03 leaves 0.01, so the round stays
    // frozen. 0.015 goes below zero and 0.02 lands on it, and both reset, so reaching zero is
    // enough.
    for (Case const& c : {Case{5.0f, false}, Case{0.03f, false}, Case{0.015f, true}, Case{0.02f, true}}) {
        // Each case steps a state of its own. The world is held through a pointer, so its contents
        // are assigned, and the original stays as set up for the next case.
        core::GameState copy;
        copy.map = state.map;
        copy.matchMode = state.matchMode;
        copy.roundOver = true;
        copy.winnerId = state.winnerId;
        copy.roundClock = state.roundClock;
        copy.explosions = state.explosions;
        *copy.world = *state.world;
        copy.roundResetTimer = c.timer;
        const core::Vec2 positionBefore = copy.world->TryGetPlayerPosition(0)->value;
        const int spawnsBefore = copy.world->TryGetPlayerState(0)->spawnCount;

        // Everyone holds left and jump, so any movement or input assignment on a frozen or reset
        // step would show.
        core::UpdatePhysics(copy, kDt, AllHolding(core::InputState{1, 0, 1, 0, 0, 0, 0}));

        auto const* player = copy.world->TryGetPlayerState(0);
        if (!c.resets) {
            EXPECT_TRUE(copy.roundOver) << c.timer;
            EXPECT_EQ(copy.world->TryGetPlayerPosition(0)->value, positionBefore) << c.timer;
            EXPECT_EQ(copy.world->TryGetPlayerVelocity(0)->value, (core::Vec2{300.0f, -200.0f})) << c.timer;
            EXPECT_EQ(copy.roundClock, 33.0f) << c.timer;
            EXPECT_TRUE(copy.explosions[3].active) << c.timer;
            EXPECT_EQ(copy.explosions[3].timeLeft, 0.2f) << c.timer;
            EXPECT_EQ(player->lastInput.left, 0) << c.timer;  // no input assignment either
            continue;
        }
        EXPECT_FALSE(copy.roundOver) << c.timer;
        EXPECT_EQ(copy.winnerId, -1);
        EXPECT_EQ(copy.roundClock, 0.0f);
        EXPECT_EQ(copy.roundResetTimer, 0.0f);
        EXPECT_FALSE(copy.explosions[3].active);
        // A reset counts as exactly one new spawn.
        EXPECT_EQ(player->spawnCount, spawnsBefore + 1);
        EXPECT_EQ(player->score, 4);  // training keeps scores
        // Respawned, and no movement ran on the reset step.
        EXPECT_EQ(copy.world->TryGetPlayerVelocity(0)->value, (core::Vec2{0.0f, 0.0f}));
        EXPECT_EQ(player->lastInput.left, 0);
    }
}

// Only a seeded duel forces the pair; an unseeded copy and a training match
// place both by the ordinary choice and leave the random state alone.
TEST_F(StepFixture, RoundResetPlacesDuellistsOnOnePairOnlyInASeededDuel) {
    struct Case {
        const char* label;
        uint32_t seed;
        core::MatchMode mode;
        uint32_t rngAfter;
        core::Vec2 player0;
        core::Vec2 player1;
        int score0;
    };
    // 270369: pair 0 (bit 1 clear), parity 1; player 1 is visited first.
    const Case cases[] = {
        {"seeded duel", 1, core::MatchMode::Automatic, 270369u, simtest::DuelSpawnCentre(0),
         simtest::DuelSpawnCentre(1), 0},
        {"unseeded duel", 0, core::MatchMode::Automatic, 0u, {116.0f, 516.0f}, {1016.0f, 516.0f}, 0},
        {"seeded training", 1, core::MatchMode::Training, 1u, {116.0f, 516.0f}, {1016.0f, 516.0f}, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        core::GameState game;
        // The spawn squares centre on x 116, 416, 716 and 1016; the first two carry flag 1 and the
        // last two flag 2. The seeded duel uses the two squares of one flag, while the ordinary
        // choice puts the players on the outermost squares.
        core::InstallMap(game, simtest::DuelMap({1, 1, 2, 2}));
        game.rngState = c.seed;
        game.matchMode = static_cast<uint8_t>(c.mode);
        game.world->SpawnPlayerEntity(0, "a", {500.0f, 400.0f});
        game.world->SpawnPlayerEntity(1, "b", {900.0f, 400.0f});
        game.world->TryGetMutablePlayerState(0)->score = 3;
        game.roundOver = true;
        game.roundResetTimer = 0.01f;
        core::UpdatePhysics(game, kDt, core::InputTable{});
        EXPECT_FALSE(game.roundOver);
        EXPECT_EQ(game.rngState, c.rngAfter);
        // Exact comparison works because no movement runs on the reset step, so gravity has not
        // yet moved anyone off the spawn centre.
        EXPECT_EQ(game.world->TryGetPlayerPosition(0)->value, c.player0);
        EXPECT_EQ(game.world->TryGetPlayerPosition(1)->value, c.player1);
        EXPECT_EQ(game.world->TryGetPlayerState(0)->score, c.score0) << "a duel clears scores, training keeps them";
    }
}

TEST_F(StepFixture, FireHeldAfterScriptedWalkKeepsLatchUntilReleased) {
    AddPlayer(0, 300.0f);
    State(0).autoWalk = true;
    State(0).autoWalkRight = true;
    // Far beyond the right edge of the map, which is 60 tiles of 32 units or 1920 wide, so the
    // walk cannot finish by itself. The loop below ends it by clearing autoWalk.
    State(0).autoWalkStopX = 10000.0f;
    struct StepCase {
        bool autoWalk;
        core::InputState input;
        bool latchAfter;
        core::InputState expected;  // lastInput of the step
    };
    const core::InputState fire{0, 0, 0, 0, 1, 0, 0};
    const core::InputState fireAndPortal{0, 0, 0, 0, 1, 1, 0};
    const core::InputState portalOnly{0, 0, 0, 0, 0, 1, 0};
    const core::InputState jumpAndPortal{0, 0, 1, 0, 0, 1, 0};
    // The rows build on each other, since the latch carries over from step to step. Fire held
    // during the walk sets it, and it stays set until a step arrives without fire. That step still
    // loses its portal input, so the held portal button first gets through in the last row.
    const StepCase steps[] = {
        {true, fire, true, {0, 1, 0, 0, 0, 0, 0}},           // scripted: right forced, fire latched
        {false, fireAndPortal, true, {0, 0, 0, 0, 0, 0, 0}},  // walk over, fire still held
        {false, fireAndPortal, true, {0, 0, 0, 0, 0, 0, 0}},
        {false, portalOnly, false, {0, 0, 0, 0, 0, 0, 0}},    // released: latch drops, bytes still cleared
        {false, jumpAndPortal, false, {0, 0, 1, 0, 0, 1, 0}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        State(0).autoWalk = steps[i].autoWalk;
        StepOne(0, steps[i].input);
        core::InputState const& got = State(0).lastInput;
        EXPECT_EQ(State(0).inputLatch, steps[i].latchAfter) << "step " << i;
        EXPECT_EQ(got.right, steps[i].expected.right) << "step " << i;
        EXPECT_EQ(got.jump, steps[i].expected.jump) << "step " << i;
        EXPECT_EQ(got.fire, steps[i].expected.fire) << "step " << i;
        EXPECT_EQ(got.portalA, steps[i].expected.portalA) << "step " << i;
    }
    // Up is negative y, and the jump comes from the last row only.
    EXPECT_LT(state.world->TryGetPlayerVelocity(0)->value.y, 0.0f);  // the jump acted
}

TEST_F(StepFixture, RoundClockStandsStillForALoneDuellist) {
    struct Case {
        uint8_t mode;
        bool fixed;
        int players;
        bool advances;
    };
    // With a single player the clock stands still in modes 0 and 2 but runs in modes 1 and 3. A
    // second player is enough to start it in mode 0.
    const Case cases[] = {
        {0, false, 1, false}, {2, true, 1, false}, {0, false, 2, true},
        {1, false, 1, true},  {3, true, 1, true},
    };
    for (Case const& c : cases) {
        // Starting over for each row puts the clock back to 0 and removes the players of the row
        // before.
        state = simtest::FloorState();
        state.matchMode = c.mode;
        state.matchModeFixed = c.fixed;
        for (int id = 0; id < c.players; ++id) {
            AddPlayer(id, 300.0f + 100.0f * id);
        }
        for (int i = 0; i < 5; ++i) {
            Step();
        }
        if (c.advances) {
            // Five steps of 0.02 make 0.1, give or take rounding in the sum. A stopped clock has
            // nothing added to it, so the other branch can ask for exactly 0.
            EXPECT_NEAR(state.roundClock, 0.1f, 1e-6f) << int(c.mode) << " " << c.players;
        } else {
            EXPECT_EQ(state.roundClock, 0.0f) << int(c.mode) << " " << c.players;
        }
    }
}

TEST_F(StepFixture, PortalsExistOnlyInTraining) {
    AddPlayer(0, 300.0f);
    state.matchMode = 1;
    state.portalsEnabled = true;
    // Set by hand, so the test does not depend on firing a portal first.
    State(0).portals[0].active = true;
    State(0).portalSerial = 1;
    Step();
    EXPECT_TRUE(state.portalsEnabled);
    EXPECT_TRUE(State(0).portals[0].active);
    core::InputState portalA;
    portalA.portalA = 1;
    StepOne(0, portalA);
    EXPECT_EQ(State(0).portalButtons, 1);

    // Changing the mode does nothing until a step runs. That one step switches portals off and
    // also clears what the player still holds: the open portal, the serial and the owner of the
    // exit guard.
    state.matchMode = 2;
    Step();
    EXPECT_FALSE(state.portalsEnabled);
    EXPECT_FALSE(State(0).portals[0].active);
    EXPECT_EQ(State(0).portalSerial, 0);
    EXPECT_EQ(State(0).exitGuard.owner, -1);
}

// A scripted 16-player match on the built-in arena: every player walks, turns
// and jumps on its own rhythm, drawn from a fixed-seed generator.
uint64_t RunScriptedMatch(int steps) {
    core::GameState state = core::CreateGameState();
    // A fixed seed, so that every run starts from the same random state.
    state.rngState = 12345;
    for (int id = 0; id < core::kMaxPlayers; ++id) {
        const core::Vec2 spawn = core::ResolveSpawnPosition(state, id);
        state.world->SpawnPlayerEntity(id, "bot", spawn);
        state.world->TryGetMutablePlayerState(id)->aimOffset = {1.0f, -1.0f};
    }
    // The script has its own generator, separate from state.rngState, so drawing inputs does not
    // shift the random numbers used by the simulation.
    uint32_t script = 2463534242u;
    core::InputTable table;
    for (int step = 0; step < steps; ++step) {
        for (int id = 0; id < core::kMaxPlayers; ++id) {
            // Each player draws new input on every ninth step, staggered by id: players 0 and 9 at
            // step 0, player 8 at step 1. The table lives outside the loop, so buttons stay held
            // in between.
            if ((step + id) % 9 == 0) {
                const uint32_t draw = core::NextRandom(script);
                core::InputState& input = table.slots[static_cast<size_t>(id)];
                // The two low bits choose the direction: 1 is left, 2 is right, 0 and 3 are
                // neither, so both are never held together.
                input.left = (draw & 3u) == 1u;
                input.right = (draw & 3u) == 2u;
                input.jump = (draw & 4u) != 0;
                input.hook = (draw & 8u) != 0;
                input.fire = (draw & 16u) != 0;
                // Absent only when all three bits are 0, which is one draw in eight on average, so
                // players also drop out of the table for a while.
                table.present[static_cast<size_t>(id)] = (draw & 0xE0u) != 0;
            }
        }
        core::UpdatePhysics(state, 0.02f, table);
    }
    return core::DigestGameState(state);
}

TEST(ScriptedMatch, SixteenPlayersGiveTheSameDigestOnEveryRun) {
    const uint64_t first = RunScriptedMatch(3000);
    const uint64_t second = RunScriptedMatch(3000);
    EXPECT_EQ(first, second);
    // One step fewer must change the digest; otherwise equal digests above could just mean that it
    // ignores the state.
    EXPECT_NE(first, RunScriptedMatch(2999));
}

TEST(StateDigest, SeesEveryBitOfASimulatedField) {
    core::GameState state = core::CreateGameState();
    state.world->SpawnPlayerEntity(0, "a", {100.0f, 100.0f});
    const uint64_t base = core::DigestGameState(state);
    // Digesting the same state twice gives the same value, so the call itself leaves no mark on
    // what it reads.
    EXPECT_EQ(core::DigestGameState(state), base);

    state.world->TryGetMutablePlayerVelocity(0)->value.x = -0.0f;  // differs from 0 only by its sign bit
    // -0.0f and 0.0f compare equal as floats, so only a digest of the stored bits can tell them
    // apart.
    EXPECT_NE(core::DigestGameState(state), base);
    state.world->TryGetMutablePlayerVelocity(0)->value.x = 0.0f;
    EXPECT_EQ(core::DigestGameState(state), base);

    state.world->TryGetMutablePlayerState(0)->autoWalkStopX = 1.0f;
    EXPECT_NE(core::DigestGameState(state), base);
    // Each change is undone before the next, so every mismatch can be put down to one field.
    state.world->TryGetMutablePlayerState(0)->autoWalkStopX = 0.0f;
    state.map.tiles[12345].type = 1;
    EXPECT_NE(core::DigestGameState(state), base);
    state.map.tiles[12345].type = 0;
    state.rngState = 7;
    EXPECT_NE(core::DigestGameState(state), base);
}

}  // namespace
