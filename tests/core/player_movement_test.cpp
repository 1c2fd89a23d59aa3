#include "core/player_movement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/simulation_step.h"
#include "sim_fixtures.h"

namespace {

using simtest::kDt;

struct MovementFixture : ::testing::Test {
    core::GameState state = simtest::FloorState();

    MovementFixture() { state.matchMode = 1; }  // training: no round rules in the way

    void AddPlayer(int id, core::Vec2 position) { state.world->SpawnPlayerEntity(id, "p", position); }
    core::Vec2& Position(int id) { return state.world->TryGetMutablePlayerPosition(id)->value; }
    core::Vec2& Velocity(int id) { return state.world->TryGetMutablePlayerVelocity(id)->value; }
    core::PlayerStateComponent& State(int id) { return *state.world->TryGetMutablePlayerState(id); }
    core::Health& Health(int id) { return *state.world->TryGetMutablePlayerHealth(id); }

    void Step(core::InputState input = {}, int id = 0) {
        core::InputTable table;
        table.slots[static_cast<size_t>(id)] = input;
        table.present[static_cast<size_t>(id)] = 1;
        core::UpdatePhysics(state, kDt, table);
    }
};

core::InputState Right() {
    core::InputState input;
    input.right = 1;
    return input;
}
core::InputState Jump() {
    core::InputState input;
    input.jump = 1;
    return input;
}

TEST_F(MovementFixture, StandingStillStaysGrounded) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    for (int i = 0; i < 10; ++i) {
        Step();
        EXPECT_EQ(Velocity(0).y, 0.0f);
        EXPECT_TRUE(State(0).grounded);
        EXPECT_EQ(State(0).jumpsLeft, 1);
    }
    EXPECT_EQ(Position(0), (core::Vec2{300.0f, simtest::kStandingY}));
}

TEST_F(MovementFixture, HeldDirectionRampsToGroundMaximumAndFrictionHalves) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    const float held[] = {100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 500.0f};
    for (float expected : held) {
        Step(Right());
        EXPECT_FLOAT_EQ(Velocity(0).x, expected);
    }
    const float released[] = {250.0f, 125.0f, 62.5f};
    for (float expected : released) {
        Step();
        EXPECT_FLOAT_EQ(Velocity(0).x, expected);
    }
}

TEST_F(MovementFixture, FastGroundSpeedIsKeptWhileHeldAndHalvedOnRelease) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    Velocity(0) = {800.0f, 0.0f};
    Step(Right());
    EXPECT_NEAR(Velocity(0).x, 800.0f, 0.01f);
    EXPECT_LT(Position(0).x - 300.0f, 16.0f);  // the travel itself is slowed
    Step();
    EXPECT_NEAR(Velocity(0).x, 400.0f, 0.01f);
}

TEST_F(MovementFixture, JumpSequence) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    struct StepCase {
        bool jump;
        float vy;  // expected vertical velocity after the step
    };
    // Ground jump, held (no second jump), released, air jump, held, a third press
    // (no air jump left): gravity only.
    const StepCase steps[] = {
        {true, -660.0f}, {true, -635.0f}, {false, -610.0f}, {true, -600.0f},
        {true, -575.0f}, {false, -550.0f}, {true, -525.0f},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        Step(steps[i].jump ? Jump() : core::InputState{});
        EXPECT_NEAR(Velocity(0).y, steps[i].vy, 0.001f) << "step " << i;
    }
    // Keep the third press held all the way down: it fires on the first grounded step.
    int stepsUntilJump = 0;
    float yBeforeJump = 0.0f;
    bool wasGrounded = false;
    while (Velocity(0).y != -660.0f && stepsUntilJump < 200) {
        yBeforeJump = Position(0).y;
        wasGrounded = State(0).grounded;
        Step(Jump());
        ++stepsUntilJump;
    }
    EXPECT_LT(stepsUntilJump, 200);
    EXPECT_TRUE(wasGrounded);  // landed on the previous step
    EXPECT_NEAR(yBeforeJump, simtest::kStandingY, 1.0f);
}

TEST_F(MovementFixture, JumpHeights) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    Step(Jump());
    float top = Position(0).y;
    while (Velocity(0).y < 0.0f) {
        Step(Jump());
        top = std::min(top, Position(0).y);
    }
    // 13.2 + 12.7 + ... + 0.2 per step.
    EXPECT_NEAR(simtest::kStandingY - top, 180.9f, 0.01f);

    const float apex = Position(0).y;
    Step();
    Step(Jump());
    float airTop = Position(0).y;
    while (Velocity(0).y < 0.0f) {
        Step(Jump());
        airTop = std::min(airTop, Position(0).y);
    }
    // From a fall speed of 0.3 + gravity: 12.0 + 11.5 + ... + 0.5.
    EXPECT_NEAR(apex - airTop, 150.0f - 0.8f, 0.01f);
}

TEST_F(MovementFixture, HighSpeedSlowsOnlyHorizontalTravel) {
    struct Case {
        core::Vec2 velocity;
        core::InputState input;
        float expectedDx;  // travel of this step
        core::Vec2 expectedVelocity;
    };
    const float s = 1.0f / powf(1.4f, (50.0f * std::sqrt(51.0f * 51.0f + 0.25f) - 550.0f) / 2000.0f);
    const Case cases[] = {
        {{0.0f, 600.0f}, {}, 0.0f, {0.0f, 625.0f}},                // falling straight down: not slowed
        {{2550.0f, 0.0f}, Right(), 51.0f * s, {2550.0f, 25.0f}},  // divided by about 1.4
    };
    for (Case const& c : cases) {
        state = simtest::FloorState();
        state.matchMode = 1;
        AddPlayer(0, {300.0f, 100.0f});
        Velocity(0) = c.velocity;
        const core::Vec2 before = Position(0);
        Step(c.input);
        EXPECT_NEAR(Position(0).x - before.x, c.expectedDx, 1e-3f);
        EXPECT_NEAR(Velocity(0).x, c.expectedVelocity.x, 0.01f);
        EXPECT_NEAR(Velocity(0).y, c.expectedVelocity.y, 0.01f);
    }
    EXPECT_NEAR(s, 1.0f / 1.4f, 1e-4f);
}

TEST_F(MovementFixture, SpeedIsCappedAt6000KeepingDirection) {
    AddPlayer(0, {300.0f, 100.0f});
    Velocity(0) = {7000.0f, 0.0f};
    Step(Right());
    const core::Vec2 v = Velocity(0);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 6000.0f, 0.01f);
    EXPECT_NEAR(v.y / v.x, 25.0f / 7000.0f, 1e-6f);
}

TEST(PlayerDisplacementVelocity, SlowsHorizontalPartAboveThreshold) {
    EXPECT_EQ(core::PlayerDisplacementVelocity({500.0f, 0.0f}), (core::Vec2{500.0f, 0.0f}));
    const core::Vec2 fast = core::PlayerDisplacementVelocity({2550.0f, 0.0f});
    EXPECT_NEAR(fast.x, 2550.0f / 1.4f, 0.01f);
    EXPECT_EQ(core::PlayerDisplacementVelocity({0.0f, 600.0f}), (core::Vec2{0.0f, 600.0f}));
}

TEST_F(MovementFixture, DeathAreaKillsAndDefeatFollowsNextStep) {
    simtest::SetTile(state.map, 9, 19, core::TileType::Death);
    AddPlayer(0, {9.5f * 32.0f - 20.0f, simtest::kStandingY});
    Velocity(0) = {500.0f, 0.0f};  // walks 10 units into the death tile this step
    Health(0).lastAttackerId = 3;
    Step(Right());
    EXPECT_EQ(Health(0).hp, 0.0f);
    EXPECT_EQ(Health(0).lastAttackerId, -1);
    EXPECT_TRUE(Health(0).alive);
    Step();
    EXPECT_FALSE(Health(0).alive);
    EXPECT_EQ(Health(0).respawnTimer, 2.0f);
}

TEST_F(MovementFixture, RespawnWhenTimerRunsOut) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    Health(0).alive = false;
    Health(0).hp = 0.0f;
    Health(0).respawnTimer = 0.01f;
    const int spawns = State(0).spawnCount;
    Step();
    EXPECT_TRUE(Health(0).alive);
    EXPECT_EQ(Health(0).hp, 100.0f);
    EXPECT_EQ(State(0).spawnCount, spawns + 1);
    // A dead player whose timer is already 0 stays dead.
    Health(0).alive = false;
    Health(0).respawnTimer = 0.0f;
    Step();
    EXPECT_FALSE(Health(0).alive);
}

TEST_F(MovementFixture, TeleporterTakesFirstExitInRowOrder) {
    struct Case {
        uint8_t entryNumber;
        bool teleports;
    };
    for (Case const& c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        state = simtest::FloorState();
        state.matchMode = 1;
        simtest::SetTile(state.map, 9, 19, core::TileType::TeleIn, c.entryNumber);
        simtest::SetTile(state.map, 40, 15, core::TileType::TeleOut, 1);
        simtest::SetTile(state.map, 20, 16, core::TileType::TeleOut, 1);  // later row
        simtest::SetTile(state.map, 50, 15, core::TileType::TeleOut, 1);  // same row, further right
        AddPlayer(0, {9.5f * 32.0f, simtest::kStandingY});
        Velocity(0) = {10.0f, 0.0f};
        Step();
        if (c.teleports) {
            EXPECT_EQ(Position(0), (core::Vec2{40.5f * 32.0f, 15.5f * 32.0f}));
            EXPECT_EQ(State(0).spawnCount, 1);
            EXPECT_FALSE(State(0).previousPositionValid);
            EXPECT_FALSE(State(0).grounded);
            EXPECT_NEAR(Velocity(0).x, 5.0f, 1e-4f);  // velocity is not changed by the teleport
        } else {
            EXPECT_NEAR(Position(0).y, simtest::kStandingY, 1e-4f) << int(c.entryNumber);
            EXPECT_EQ(State(0).spawnCount, 0);
        }
    }
}

TEST_F(MovementFixture, ScriptedWalkIsClampedAndStopsAtItsMark) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    State(0).autoWalk = true;
    State(0).autoWalkRight = true;
    State(0).autoWalkStopX = 340.0f;
    State(0).moveSpeedScale = 0.5f;
    Velocity(0) = {800.0f, 0.0f};
    Step();
    EXPECT_FLOAT_EQ(Velocity(0).x, 250.0f);  // clamped to 10 x 0.5 per step, at the scaled maximum
    float last = Position(0).x;
    for (int i = 0; i < 20; ++i) {
        Step();
        EXPECT_LE(Position(0).x, 340.0f);
        EXPECT_GE(Position(0).x, last);
        last = Position(0).x;
    }
    EXPECT_NEAR(Position(0).x, 340.0f, 1e-3f);
    EXPECT_NEAR(Velocity(0).x, 0.0f, 1e-3f);
    EXPECT_TRUE(State(0).inputLatch);
}

TEST_F(MovementFixture, WallBlockSetsTouching) {
    simtest::SetTile(state.map, 11, 19, core::TileType::Solid);
    AddPlayer(0, {11.0f * 32.0f - 14.0f - 1.0f, simtest::kStandingY});
    Velocity(0) = {300.0f, 0.0f};
    Step(Right());
    EXPECT_TRUE(State(0).touching);
    EXPECT_FALSE(State(0).touchingLeft);
    EXPECT_EQ(Velocity(0).x, 0.0f);
}

// Where a robot comes to rest on the tile floor, whose box test keeps half a
// unit clear of its sides: a robot walking there keeps its height, so a rope
// level with it pulls only sideways.
constexpr float kRestY = simtest::kStandingY + 0.5f - 1.0f / 64.0f;

// Robots on the floor (or in the air above it) with their hook attached to the
// terrain or to player 1; player 0 holds or lets go the hook button.
struct PullRun {
    core::GameState state = simtest::FloorState();

    PullRun() { state.matchMode = 1; }

    void Add(int id, core::Vec2 position, core::Vec2 velocity) {
        state.world->SpawnPlayerEntity(id, "p", position);
        state.world->TryGetMutablePlayerVelocity(id)->value = velocity;
    }
    void Attach(int id, core::Vec2 tip, int hookedPlayer) {
        core::HookComponent& hook = *state.world->TryGetMutablePlayerHook(id);
        hook.state = static_cast<int32_t>(core::HookState::Attached);
        hook.held = true;
        hook.tip = tip;
        hook.hookedPlayer = hookedPlayer;
    }
    void Step(bool held) {
        core::InputTable table;
        table.slots[0].hook = held ? 1 : 0;
        table.present[0] = 1;
        core::UpdatePhysics(state, kDt, table);
    }
    core::Vec2 Velocity(int id) { return state.world->TryGetPlayerVelocity(id)->value; }
};

// What a rope anchored in the terrain adds to its owner's velocity in one
// step: the same step run with the hook let go moves the robot alike and
// pulls nothing, so the difference is the pull alone.
TEST(HookPull, TerrainRopePullsTowardsItsAnchorWithinItsLimits) {
    constexpr core::Vec2 kGround{300.0f, kRestY};
    constexpr core::Vec2 kAir{300.0f, 300.0f};
    struct Case {
        char const* what;
        core::Vec2 start;
        core::Vec2 velocity;  // before the step; ground friction halves it
        core::Vec2 tipOffset;
        core::Vec2 pull;
    };
    const Case cases[] = {
        {"upwards at full strength", kGround, {0.0f, 0.0f}, {0.0f, -200.0f}, {0.0f, -150.0f}},
        {"downwards at three tenths", kAir, {0.0f, 0.0f}, {0.0f, 200.0f}, {0.0f, 45.0f}},
        {"sideways along the motion", kGround, {200.0f, 0.0f}, {200.0f, 0.0f}, {142.5f, 0.0f}},
        {"sideways against the motion", kGround, {-200.0f, 0.0f}, {200.0f, 0.0f}, {112.5f, 0.0f}},
        {"sideways from rest", kGround, {0.0f, 0.0f}, {-200.0f, 0.0f}, {-112.5f, 0.0f}},
        {"slack rope", kGround, {0.0f, 0.0f}, {45.0f, 0.0f}, {0.0f, 0.0f}},
        {"never past 750 units/s", kGround, {1480.0f, 0.0f}, {300.0f, 0.0f}, {0.0f, 0.0f}},
        {"slowing a robot beyond 750", kGround, {-2000.0f, 0.0f}, {300.0f, 0.0f}, {112.5f, 0.0f}},
    };
    for (Case const& c : cases) {
        core::Vec2 after[2];
        for (bool held : {false, true}) {
            PullRun run;
            run.Add(0, c.start, c.velocity);
            run.Attach(0, c.start + c.tipOffset, -1);
            run.Step(held);
            after[held ? 1 : 0] = run.Velocity(0);
        }
        EXPECT_NEAR(after[1].x - after[0].x, c.pull.x, 1e-3f) << c.what;
        EXPECT_NEAR(after[1].y - after[0].y, c.pull.y, 1e-3f) << c.what;
    }
}

// A rope holding player 1, 200 units to the right on the same floor: the held
// robot is drawn in at 1.5 shares and the owner at a quarter share of
// 150 * length / 380, and no component is pulled past 750 units/s.
TEST(HookPull, RopeOnAPlayerDrawsBothTogetherWithinTheSpeedLimit) {
    struct Case {
        char const* what;
        float heldVelocity;  // before the step; ground friction halves it
        float heldAfter;
    };
    const float g = 150.0f * 200.0f / 380.0f;
    const Case cases[] = {
        {"both at rest", 0.0f, -1.5f * g},
        {"pulled up to the limit", -1400.0f, -750.0f},
        {"already beyond the limit", -1600.0f, -800.0f},
    };
    for (Case const& c : cases) {
        PullRun run;
        run.Add(0, {300.0f, kRestY}, {0.0f, 0.0f});
        run.Add(1, {500.0f, kRestY}, {c.heldVelocity, 0.0f});
        run.Attach(0, {500.0f, kRestY}, 1);
        run.Step(true);
        ASSERT_EQ(run.state.world->TryGetPlayerHook(0)->state, static_cast<int32_t>(core::HookState::Attached))
            << c.what;
        EXPECT_NEAR(run.Velocity(1).x, c.heldAfter, 1e-3f) << c.what;
        EXPECT_EQ(run.Velocity(1).y, 0.0f) << c.what;
        EXPECT_EQ(run.Velocity(0).y, 0.0f) << c.what;
        if (c.heldVelocity == 0.0f) {
            EXPECT_NEAR(run.Velocity(0).x, 0.25f * g, 1e-3f) << c.what;
        }
    }
}


}  // namespace
