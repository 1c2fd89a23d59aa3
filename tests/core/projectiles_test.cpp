/*
 * Tests grenades through their whole life: the shot and its ammunition, the flight, the contact
 * with terrain, robots or portals, and the blast with its push, defeats and boost counts. Some
 * tests drive full physics steps with an input table, while others call a single stage, such as
 * FireProjectiles, Explode or IncludePlayerContacts, with hand-made arguments to reach exact
 * limits. A shot's serial, launch velocity and age travel with the grenade, and the blast uses
 * them to decide what the throw of its shooter counts as and whether a round comes back. Many
 * tests replace the whole state, so players have to be spawned again after that.
 */
#include "core/projectiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/explosion.h"
#include "core/simulation_step.h"
#include "core/swept_contact.h"
#include "sim_fixtures.h"

namespace {

using core::Vec2;

using simtest::kDt;

struct GrenadeFixture : ::testing::Test {
    core::GameState state = simtest::FloorState();

    // Tests that assign a new state lose this setting and have to set it again if they need it.
    GrenadeFixture() { state.matchMode = 1; }

    void AddPlayer(int id, Vec2 position) { state.world->SpawnPlayerEntity(id, "p", position); }
    core::PlayerStateComponent& State(int id) { return *state.world->TryGetMutablePlayerState(id); }
    core::Health& Health(int id) { return *state.world->TryGetMutablePlayerHealth(id); }
    Vec2& Velocity(int id) { return state.world->TryGetMutablePlayerVelocity(id)->value; }
    // Runs one full physics step with input for a single player. The present flag marks that slot
    // as filled; the other slots stay as the table's defaults leave them.
    void Step(bool fire, int id = 0) {
        core::InputTable table;
        table.slots[static_cast<size_t>(id)].fire = fire ? 1 : 0;
        table.present[static_cast<size_t>(id)] = 1;
        core::UpdatePhysics(state, kDt, table);
    }
    // The views point at components instead of holding their values, so the tests gather a new
    // list after each step.
    std::vector<core::GameWorld::ProjectileView> Projectiles() {
        std::vector<core::GameWorld::ProjectileView> views;
        state.world->VisitProjectiles([&](core::GameWorld::ProjectileView const& view) { views.push_back(view); });
        return views;
    }
    void AddGrenade(Vec2 position, Vec2 velocity, int ownerId) {
        core::WorldRegistry& registry = state.world->Registry();
        const core::Entity entity = registry.Create();
        registry.Emplace(entity, core::Position{position});
        registry.Emplace(entity, core::Velocity{velocity});
        registry.Emplace(entity, core::ProjectileTag{ownerId, {}, 1, velocity, 0.0f});
        registry.Emplace(entity, core::CircleCollider{5.0f});
        registry.Emplace(entity, core::LifeTime{2.0f});
    }
};

TEST_F(GrenadeFixture, ShotLeavesTheCentreAlongTheAimOrToTheRight) {
    struct Case {
        Vec2 aim;
        Vec2 launch;
    };
    // The aim gives a direction and its length is dropped: (3, 4) has length 5, so at speed 1000
    // the launch is (600, 800). An aim too short to have a direction falls back to the right.
    const Case cases[] = {
        {{0.0f, 0.0f}, {1000.0f, 0.0f}},
        {{1e-4f, 0.0f}, {1000.0f, 0.0f}},  // too short to have a direction
        {{3.0f, 4.0f}, {600.0f, 800.0f}},
        {{0.0f, -2.0f}, {0.0f, -1000.0f}},
    };
    for (Case const& c : cases) {
        state = core::GameState{};
        AddPlayer(0, {1000.0f, 1000.0f});
        State(0).aimOffset = c.aim;
        Velocity(0) = {30.0f, -40.0f};
        // Set directly on the component because the firing stage is called alone here, without the
        // step that would bring in the input.
        state.world->Registry().TryGet<core::InputComponent>(state.world->PlayerEntity(0))->input.fire = 1;
        core::ecs_internal::FireProjectiles(*state.world, state, kDt);
        const auto projectiles = Projectiles();
        ASSERT_EQ(projectiles.size(), 1u);
        core::GameWorld::ProjectileView const& shot = projectiles[0];
        EXPECT_EQ(shot.position->value, (Vec2{1000.0f, 1000.0f}));
        EXPECT_NEAR(shot.velocity->value.x, c.launch.x, 1e-3f) << c.aim.x << "," << c.aim.y;
        EXPECT_NEAR(shot.velocity->value.y, c.launch.y, 1e-3f) << c.aim.x << "," << c.aim.y;
        EXPECT_EQ(shot.tag->launchVelocity, shot.velocity->value);
        // The shooter's speed is recorded beside the shot but not added to it: the launch stays at
        // exactly 1000 while the shooter moves at (30, -40).
        EXPECT_EQ(shot.tag->shooterVelocity, (Vec2{30.0f, -40.0f}));
        EXPECT_EQ(shot.tag->ownerId, 0);
        EXPECT_EQ(shot.tag->serial, 1);
        EXPECT_EQ(shot.lifeTime->remaining, 2.0f);
        ASSERT_NE(shot.collider, nullptr);
        EXPECT_EQ(shot.collider->radius, 5.0f);
        EXPECT_EQ(State(0).fireCooldown, 0.5f);
        EXPECT_EQ(State(0).shotsFired, 1);
        // A full magazine holds 5 rounds, and this shot took one.
        EXPECT_EQ(State(0).ammo, 4);
    }
}

TEST_F(GrenadeFixture, SteppedFlightFollowsTheClosedFormUntilTheLifetimeEnds) {
    state = core::GameState{};  // open air: nothing to hit
    AddPlayer(0, {1000.0f, 1000.0f});
    State(0).aimOffset = {3.0f, -4.0f};
    const Vec2 launch{600.0f, -800.0f};
    Step(true);  // fired from where the falling robot is after its move, and moved once
    // Read after the step, because the shot leaves from where the robot ends its own move. The
    // grenade has already flown one step by then, so the loop starts at k = 1 and not 0.
    const Vec2 start = state.world->TryGetPlayerPosition(0)->value;
    for (int k = 1; k <= 100; ++k) {
        const auto projectiles = Projectiles();
        ASSERT_EQ(projectiles.size(), 1u) << k;
        const Vec2 expected = core::GrenadePositionAtTime(start, launch, 0.02f * static_cast<float>(k));
        EXPECT_NEAR(projectiles[0].position->value.x, expected.x, 0.02f) << k;
        EXPECT_NEAR(projectiles[0].position->value.y, expected.y, 0.02f) << k;
        Step(false);
    }
    // 2.0 minus a hundred float steps of 0.02 stays a hair above zero, so the
    // lifetime runs out on the 101st update, which explodes without moving.
    EXPECT_TRUE(Projectiles().empty());
    ASSERT_TRUE(state.explosions[0].active);
    // The blast happens where the grenade was after 100 moves, hence the closed form at 2.0 s and
    // not 2.02 s.
    const Vec2 last = core::GrenadePositionAtTime(start, launch, 2.0f);
    EXPECT_NEAR(state.explosions[0].position.x, last.x, 0.05f);
    EXPECT_NEAR(state.explosions[0].position.y, last.y, 0.05f);
    EXPECT_EQ(state.explosions[0].ownerId, 0);
}

TEST_F(GrenadeFixture, MagazineEmptiesAfterFiveShotsAndIsFullAgainOneAndAHalfSecondsLater) {
    state = core::GameState{};  // open air, so no shot can boost its shooter
    AddPlayer(0, {8000.0f, 1000.0f});
    State(0).aimOffset = {1.0f, 0.0f};
    std::vector<int> shotSteps;
    for (int step = 0; step < 200; ++step) {
        const int before = State(0).shotsFired;
        Step(true);
        // The trigger is held down all the time, so a change in the counter is what tells a step
        // that fired from one that waited.
        if (State(0).shotsFired != before) {
            shotSteps.push_back(step);
        }
        // The last step of the reload: the magazine is still empty here, is filled on step 175 and
        // fires at once, which leaves 4.
        if (step == 174) {
            EXPECT_EQ(State(0).ammo, 0);
        }
    }
    // One shot per 0.5 s cooldown, then 1.5 s of nothing after the fifth.
    EXPECT_EQ(shotSteps, (std::vector<int>{0, 25, 50, 75, 100, 175}));
    EXPECT_EQ(State(0).ammo, 4);
}

TEST_F(GrenadeFixture, EmptyMagazinesStillAllowShotsThatBoostOrHitAWallPointBlank) {
    struct Case {
        char const* what;
        bool magazine;
        bool refund;
        int ammo;
        Vec2 aim;
        bool fired;
        int ammoAfter;
    };
    const Vec2 down{0.0f, 1.0f};
    const Vec2 right{1.0f, 0.0f};
    // Two rules let a shot out of an empty magazine. With refunds on, it has to boost its shooter,
    // and the round it uses comes back. With refunds off, a shot at a wall point blank costs
    // nothing at all. Aiming right along the floor meets neither rule, so it needs a round unless
    // the magazine is switched off.
    const Case cases[] = {
        {"refund: a boosting shot gives its round back", true, true, 5, down, true, 5},
        {"refund: empty, but the shot boosts", true, true, 0, down, true, 0},
        {"refund: empty and no boost", true, true, 0, right, false, 0},
        {"no refund: the wall under the feet is free", true, false, 5, down, true, 5},
        {"no refund: free even when empty", true, false, 0, down, true, 0},
        {"no refund: empty", true, false, 0, right, false, 0},
        {"no refund: an ordinary shot", true, false, 3, right, true, 2},
        {"no magazine", false, false, 0, right, true, 0},
    };
    for (Case const& c : cases) {
        state = simtest::FloorState();
        state.matchMode = 1;
        AddPlayer(0, {300.0f, simtest::kStandingY});
        core::PlayerStateComponent& shooter = State(0);
        shooter.magazineEnabled = c.magazine;
        shooter.boostRefund = c.refund;
        shooter.ammo = c.ammo;
        shooter.aimOffset = c.aim;
        Step(true);
        EXPECT_EQ(State(0).shotsFired, c.fired ? 1 : 0) << c.what;
        EXPECT_EQ(State(0).ammo, c.ammoAfter) << c.what;
        if (c.fired && c.aim.y > 0.0f) {
            // The grenade burst on the floor 14 units below in the same step and
            // threw its shooter upwards.
            EXPECT_TRUE(Projectiles().empty()) << c.what;
            // A burst 14 units away pushes at about 800 * (1 - 14/150) = 725, which leaves room
            // below the 600 asked for.
            EXPECT_LT(Velocity(0).y, -600.0f) << c.what;
            EXPECT_EQ(State(0).selfBoosts, 1) << c.what;
            EXPECT_EQ(State(0).downShotBoosts, 1) << c.what;
            EXPECT_EQ(State(0).boostsWithoutKill, 1) << c.what;
            EXPECT_EQ(State(0).shotHistory, 0) << c.what;
            EXPECT_FALSE(State(0).grounded) << c.what;
        }
    }
}

TEST_F(GrenadeFixture, ExplosionPushesWithin150AndDefeatsOthersWithin75) {
    state = core::GameState{};
    const Vec2 blast{5000.0f, 5000.0f};
    struct Case {
        float distance;
        float push;  // speed gained away from the blast
        bool defeated;
    };
    // The push falls off in a straight line as 800 * (1 - d/150) and is gone at 150, while defeat
    // includes 75 itself and ends there without fading. At distance 75 both apply: a push of 400
    // and a defeat. At distance 0 there is no push, but the robot is still defeated.
    const Case cases[] = {
        {0.0f, 0.0f, true},  // no direction to push along
        {50.0f, 800.0f * (1.0f - 50.0f / 150.0f), true},
        {75.0f, 400.0f, true},
        {75.5f, 800.0f * (1.0f - 75.5f / 150.0f), false},
        {100.0f, 800.0f * (1.0f - 100.0f / 150.0f), false},
        {149.5f, 800.0f * (1.0f - 149.5f / 150.0f), false},
        {150.0f, 0.0f, false},
        {200.0f, 0.0f, false},
    };
    AddPlayer(0, {blast.x - 10.0f, blast.y});  // the owner, right next to its own blast
    int id = 1;
    for (Case const& c : cases) {
        // Ids run from 1 in table order, so case i is player i + 1. The robots stand straight
        // below the blast, so the push shows up in y alone and x must stay 0.
        AddPlayer(id++, {blast.x, blast.y + c.distance});
    }
    core::ecs_internal::Explode(*state.world, state, blast, 0, {7.0f, 8.0f}, 1.0f, 0, {}, {}, 0.0f);

    id = 1;
    int defeated = 0;
    for (Case const& c : cases) {
        EXPECT_NEAR(Velocity(id).y, c.push, 1e-3f) << c.distance;
        EXPECT_EQ(Velocity(id).x, 0.0f) << c.distance;
        EXPECT_EQ(Health(id).hp == 0.0f, c.defeated) << c.distance;
        EXPECT_EQ(Health(id).lastAttackerId, c.defeated ? 0 : -1) << c.distance;
        // A robot that gets pushed is taken off the ground; one that isn't keeps the grounded flag
        // it was spawned with.
        EXPECT_EQ(State(id).grounded, c.push == 0.0f) << c.distance;
        defeated += c.defeated ? 1 : 0;
        ++id;
    }
    // The owner stands 10 to the left, so it is pushed left at 800 * (1 - 10/150), about 746.7. It
    // takes the push like the others, but not the damage.
    EXPECT_NEAR(Velocity(0).x, -800.0f * (1.0f - 10.0f / 150.0f), 1e-3f);
    EXPECT_EQ(Health(0).hp, 100.0f);  // its own blast never defeats the shooter
    ASSERT_EQ(state.hitCount, defeated);
    for (int i = 0; i < state.hitCount; ++i) {
        EXPECT_EQ(state.hits[static_cast<size_t>(i)].attackerId, 0);
        EXPECT_EQ(state.hits[static_cast<size_t>(i)].position, blast);
        EXPECT_EQ(state.hits[static_cast<size_t>(i)].shooterVelocity, (Vec2{7.0f, 8.0f}));
    }
    EXPECT_TRUE(state.explosions[0].active);
    EXPECT_EQ(state.explosions[0].timeLeft, 0.3f);
    EXPECT_EQ(State(0).boostsWithoutKill, 0);  // it killed

    // With all 64 markers showing, a further blast still acts but leaves none.
    for (core::ExplosionMarker& marker : state.explosions) {
        // Owner 3 is a mark: a slot overwritten by the next blast would show owner 0 instead.
        marker = core::ExplosionMarker{{1.0f, 1.0f}, 0.1f, 3, true};
    }
    // Player 3 stands at distance 75 and was defeated by the first blast. Its health is given back
    // so that the second one has something visible to do.
    Health(3).hp = 100.0f;
    core::ecs_internal::Explode(*state.world, state, blast, 0, {}, 1.0f, 0, {}, {}, 0.0f);
    EXPECT_EQ(Health(3).hp, 0.0f);
    for (core::ExplosionMarker const& marker : state.explosions) {
        EXPECT_EQ(marker.ownerId, 3);
    }
}

// The owner's own blast, 50 units below it, throws it upwards; how the shot
// flew decides what the throw counts as.
TEST_F(GrenadeFixture, OwnBlastsCountSkyAndDownShotsByHowTheShotFlew) {
    struct Case {
        char const* what;
        float launchY;
        float velocityY;
        float age;
        unsigned serial;
        int sky;
        int down;
    };
    // A sky shot needs a launch upwards faster than 500, a grenade that is falling when it bursts,
    // and an age of at least 0.7 s. A down shot needs a launch downwards and a burst no later than
    // 0.25 s. The pairs 0.7 / 0.69 and 0.25 / 0.26 stand on either side of each limit. Serial 0
    // means there is no shot to credit.
    const Case cases[] = {
        {"fired up, falling after 0.7 s", -600.0f, 10.0f, 0.7f, 9u, 1, 0},
        {"fired up, falling too soon", -600.0f, 10.0f, 0.69f, 9u, 0, 0},
        {"fired up, still rising", -600.0f, -10.0f, 1.0f, 9u, 0, 0},
        {"fired up at only 500", -500.0f, 10.0f, 1.0f, 9u, 0, 0},
        {"fired down, burst within 0.25 s", 600.0f, 700.0f, 0.25f, 9u, 0, 1},
        {"fired down, burst later", 600.0f, 700.0f, 0.26f, 9u, 0, 0},
        {"no serial", -600.0f, 10.0f, 1.0f, 0u, 0, 0},
    };
    const Vec2 blast{5000.0f, 5000.0f};
    for (Case const& c : cases) {
        state = core::GameState{};
        AddPlayer(0, {blast.x, blast.y - 50.0f});
        core::ecs_internal::Explode(*state.world, state, blast, 0, {}, 1.0f, c.serial, {0.0f, c.launchY},
                                    {0.0f, c.velocityY}, c.age);
        // At 50 units the push is 800 * (1 - 50/150) = 533, so every case is a real boost, even
        // when it counts as neither kind of shot.
        EXPECT_LT(Velocity(0).y, -500.0f) << c.what;
        EXPECT_EQ(State(0).selfBoosts, 1) << c.what;
        EXPECT_EQ(State(0).skyShotBoosts, c.sky) << c.what;
        EXPECT_EQ(State(0).skyShotSerial, c.sky ? static_cast<int32_t>(c.serial) : 0) << c.what;
        EXPECT_EQ(State(0).downShotBoosts, c.down) << c.what;
        EXPECT_EQ(State(0).downShotSerial, c.down ? static_cast<int32_t>(c.serial) : 0) << c.what;
        EXPECT_EQ(State(0).boostsWithoutKill, 1) << c.what;
    }
}

// With refunds on, a blast finds its shot in the history by how many shots
// have been fired since, serials skipping 0 as they wrap; the bit goes, and
// the round comes back only when the blast sped its shooter up.
TEST_F(GrenadeFixture, RefundsFindTheirShotInTheHistoryAndGiveBackOnlyABoost) {
    struct Case {
        char const* what;
        int32_t latest;
        uint32_t serial;
        uint8_t history;
        int ammo;
        float below;  // distance of the blast below the shooter
        uint8_t historyAfter;
        int ammoAfter;
    };
    // Bit n of the history stands for the shot fired n shots before the latest. With latest 5 and
    // serial 3 that is bit 2, so 0b101 becomes 0b001. Across the wrap, serial 0xFFFFFFFF is
    // followed by 1, which makes it one shot ago and bit 1; a plain subtraction would give 2. With
    // latest 20, serial 12 lies 8 shots back, beyond the eight bits, so nothing changes.
    const Case cases[] = {
        {"the latest shot", 5, 5u, 0b101, 3, 50.0f, 0b100, 4},
        {"the third latest", 5, 3u, 0b101, 3, 50.0f, 0b001, 4},
        {"across the wrap", 1, 0xFFFFFFFFu, 0b010, 3, 50.0f, 0b000, 4},
        {"already given back", 5, 5u, 0b100, 3, 50.0f, 0b100, 3},
        {"no boost", 5, 5u, 0b001, 3, 200.0f, 0b000, 3},
        {"magazine full", 5, 5u, 0b001, 5, 50.0f, 0b000, 5},
        {"older than the history", 20, 12u, 0xFF, 3, 50.0f, 0xFF, 3},
    };
    const Vec2 blast{5000.0f, 5000.0f};
    for (Case const& c : cases) {
        state = core::GameState{};
        // At 200 below, the blast is outside its reach of 150 and gives no push, so the shot
        // leaves the history without returning a round.
        AddPlayer(0, {blast.x, blast.y - c.below});
        core::PlayerStateComponent& shooter = State(0);
        shooter.magazineEnabled = true;
        shooter.boostRefund = true;
        shooter.shotSerial = c.latest;
        shooter.shotHistory = c.history;
        shooter.ammo = c.ammo;
        core::ecs_internal::Explode(*state.world, state, blast, 0, {}, 1.0f, c.serial, {}, {}, 0.0f);
        EXPECT_EQ(State(0).shotHistory, c.historyAfter) << c.what;
        EXPECT_EQ(State(0).ammo, c.ammoAfter) << c.what;
    }
}

TEST_F(GrenadeFixture, GrenadeBurstsOnTheRobotInItsWay) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    AddPlayer(1, {400.0f, simtest::kStandingY});
    State(0).aimOffset = {1.0f, 0.0f};
    int hitStep = -1;
    for (int step = 0; step < 10 && hitStep < 0; ++step) {
        // Fires on the first step only. The loop then ends at the first hit, so the checks below
        // see the state right after the burst.
        Step(step == 0);
        if (state.hitCount > 0) {
            hitStep = step;
        }
    }
    ASSERT_GE(hitStep, 0);
    EXPECT_EQ(state.hits[0].attackerId, 0);
    EXPECT_EQ(state.hits[0].victimId, 1);
    // It burst where it first came within 19 of the robot, well above the floor.
    EXPECT_NEAR(state.hits[0].position.x, 381.0f, 2.0f);
    EXPECT_LT(state.hits[0].position.y, 635.0f);
    EXPECT_EQ(Health(1).hp, 0.0f);
    EXPECT_TRUE(Health(0).alive);
    // 81 is inside the push reach of 150 but outside the defeat reach of 75, and the shooter would
    // be spared anyway.
    EXPECT_LT(Velocity(0).x, 0.0f);  // the shooter, 81 away, is pushed back
    EXPECT_TRUE(Projectiles().empty());
}

TEST(ProjectileContacts, EarliestRobotWinsTiesGoToTheLowerIdAndExactTiesKeepTerrain) {
    struct Robot {
        int id;
        Vec2 at;
        Vec2 from;  // where it was when the step began; same as `at` for a still robot
        bool alive;
    };
    struct Case {
        char const* what;
        std::vector<Robot> robots;  // in spawn order
        core::ecs_internal::ProjectileContact start;
        int expected;
    };
    const core::ecs_internal::ProjectileContact none;
    core::ecs_internal::ProjectileContact wallFirst;
    // A wall met after 20 of the 100 units, before a robot at 50 can be reached.
    wallFirst.point = {20.0f, 0.0f};
    wallFirst.t = 0.2f;
    wallFirst.hit = true;
    // A robot at (50, 0) is met at t = 0.31 by the segment (0, 0) -> (100, 0).
    float robotT = 0.0f;
    // 361 is 19 squared, the distance at which a grenade meets a robot: (50 - 19) / 100 = 0.31.
    ASSERT_TRUE(core::SweptCircleContact({0.0f, 0.0f}, {100.0f, 0.0f}, {50.0f, 0.0f}, {50.0f, 0.0f}, 361.0f, robotT));
    EXPECT_NEAR(robotT, 0.31f, 1e-6f);
    core::ecs_internal::ProjectileContact wallTied = wallFirst;
    // Takes the computed value and not a typed 0.31, because the tie has to be exact to the last
    // bit. A robot replaces terrain only when it is met strictly earlier.
    wallTied.t = robotT;

    const Vec2 r50{50.0f, 0.0f};
    // The crossing robot goes from y -40 to 40 while the grenade passes, and they come within 19
    // at about t = 0.35. The robot that stays at y 40 is never closer than 40, so where a robot
    // was at the start of the step has to count too.
    const Case cases[] = {
        {"same distance, low id first", {{1, r50, r50, true}, {2, r50, r50, true}}, none, 1},
        {"same distance, high id first", {{2, r50, r50, true}, {1, r50, r50, true}}, none, 1},
        {"nearer robot", {{1, {70.0f, 0.0f}, {70.0f, 0.0f}, true}, {2, r50, r50, true}}, none, 2},
        {"the owner is never hit", {{0, r50, r50, true}, {2, {70.0f, 0.0f}, {70.0f, 0.0f}, true}}, none, 2},
        {"dead robots are not hit", {{1, r50, r50, false}}, none, -1},
        {"robot crossing the path during the step", {{1, {50.0f, 40.0f}, {50.0f, -40.0f}, true}}, none, 1},
        {"robot standing beside the path", {{1, {50.0f, 40.0f}, {50.0f, 40.0f}, true}}, none, -1},
        {"an earlier wall", {{1, r50, r50, true}}, wallFirst, -1},
        {"a wall exactly as early", {{1, r50, r50, true}}, wallTied, -1},
    };
    for (Case const& c : cases) {
        core::GameWorld world;
        for (Robot const& robot : c.robots) {
            world.SpawnPlayerEntity(robot.id, "p", robot.at);
            core::PlayerStateComponent& playerState = *world.TryGetMutablePlayerState(robot.id);
            playerState.previousPosition = robot.from;
            // Marks the start position as usable, so that the contact is worked out against the
            // robot's movement over the step.
            playerState.previousPositionValid = true;
            world.TryGetMutablePlayerHealth(robot.id)->alive = robot.alive;
        }
        core::ecs_internal::ProjectileContact contact = c.start;
        core::ecs_internal::IncludePlayerContacts(world, {0.0f, 0.0f}, {100.0f, 0.0f}, 0, contact);
        EXPECT_EQ(contact.playerId, c.expected) << c.what;
        // A wall found beforehand stays a hit even when no robot takes its place.
        EXPECT_EQ(contact.hit, c.expected >= 0 || c.start.hit) << c.what;
        if (c.expected >= 0) {
            EXPECT_EQ(contact.point.x, 100.0f * contact.t) << c.what;
        }
    }
}

TEST(GrenadePortals, AtMostFourPortalCrossingsInOneStep) {
    // A floor portal and a ceiling portal 32 above it face each other: a fast
    // grenade falls from one into the other over and over.
    struct Case {
        float speed;   // downwards, after this step's gravity
        bool bursts;   // ran out of crossings and met the floor under the portal
        float finalY;  // where it is left when it does not burst
    };
    // The grenade crosses with its centre and comes out 0.75 in front of the exit. The first fall
    // is 20 units and each later one is 640 - 608.75 = 31.25, so four passes use 20 + 3 * 31.25 =
    // 113.75. From 160, 46.25 is left, enough to reach the floor. From 140, 26.25 is left, which
    // ends at 608.75 + 26.25 = 635.
    const Case cases[] = {
        {8000.0f, true, 0.0f},     // 160 units: four hops use 113.75, then the floor
        {7000.0f, false, 635.0f},  // 140 units: 26.25 left after the fourth exit
    };
    for (Case const& c : cases) {
        core::GameState state = simtest::FloorState();
        state.matchMode = 1;
        state.portalsEnabled = true;
        for (int x = 0; x < 20; ++x) {
            // Row 18 spans y 576..608, so its bottom face carries the ceiling portal at 608.
            simtest::SetTile(state.map, x, 18, core::TileType::Solid);
        }
        // The pair's owner stands 1200 units away, out of the grenade's path and out of reach of
        // its blast.
        state.world->SpawnPlayerEntity(1, "p", {1500.0f, simtest::kStandingY});
        state.world->TryGetMutablePlayerState(1)->portals = {
            core::Portal{{300.0f, 640.0f}, {0.0f, -1.0f}, true}, core::Portal{{300.0f, 608.0f}, {0.0f, 1.0f}, true}};
        core::WorldRegistry& registry = state.world->Registry();
        const core::Entity grenade = registry.Create();
        registry.Emplace(grenade, core::Position{{300.0f, 620.0f}});
        // Gravity adds 28 during the step, so the start speed is lowered by that much to make the
        // flight speed match the table.
        registry.Emplace(grenade, core::Velocity{{0.0f, c.speed - 28.0f}});
        // The grenade belongs to player 5 and the portals to player 1: a pair carries grenades
        // that are not its owner's.
        registry.Emplace(grenade, core::ProjectileTag{5, {}, 1, {}, 0.0f});
        registry.Emplace(grenade, core::CircleCollider{5.0f});
        registry.Emplace(grenade, core::LifeTime{2.0f});

        core::ecs_internal::UpdateProjectiles(*state.world, state, kDt);

        // A grenade that bursts is removed from the registry, so its components may be read only
        // in the other case.
        EXPECT_EQ(registry.Valid(grenade), !c.bursts) << c.speed;
        EXPECT_EQ(state.explosions[0].active, c.bursts) << c.speed;
        if (c.bursts) {
            EXPECT_NEAR(state.explosions[0].position.y, 640.0f, 1.0f);
            EXPECT_NEAR(state.explosions[0].position.x, 300.0f, 1e-3f);
        } else {
            EXPECT_NEAR(registry.TryGet<core::Position>(grenade)->value.y, c.finalY, 1e-2f);
            EXPECT_NEAR(registry.TryGet<core::Velocity>(grenade)->value.y, c.speed, 1e-2f);
        }
    }
}

}  // namespace
