/*
 * Runs whole UpdatePhysics steps and checks the state they leave behind. One test walks a single
 * robot through placing two portals and jumping between them, with the input of each step given by
 * hand. The other plays a scripted match twice and compares digests, then changes single fields to
 * show that the digest notices each. Both depend on equal inputs giving equal steps, so nothing
 * random enters except the seeded script.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/simulation_step.h"
#include "core/spawning.h"
#include "core/state_digest.h"
#include "sim_fixtures.h"

namespace {

using core::Vec2;

using simtest::kDt;

// Only this slot is marked present. The id indexes the arrays directly, so it must be a valid
// player slot.
core::InputTable One(int id, core::InputState input) {
    core::InputTable table;
    table.slots[static_cast<size_t>(id)] = input;
    table.present[static_cast<size_t>(id)] = 1;
    return table;
}

// A training floor with a wall on column 15 (x 480), rows 10..19.
core::GameState WallState() {
    core::GameState state;
    core::GameMap map = simtest::FloorMap();
    for (int y = 10; y < simtest::kFloorRow; ++y) {
        simtest::SetTile(map, 15, y, core::TileType::Solid);
    }
    // The map is moved into the state, so the wall has to be drawn before this call.
    core::InstallMap(state, std::move(map));
    state.matchMode = 1;
    state.portalsEnabled = true;
    return state;
}

TEST(PortalsInTheStep, ButtonsPlaceOncePerPressAndARobotJumpsThroughThePair) {
    core::GameState state = WallState();
    state.world->SpawnPlayerEntity(0, "p", {400.0f, simtest::kStandingY});
    core::PlayerStateComponent& player = *state.world->TryGetMutablePlayerState(0);
    core::InputState pressA;
    pressA.portalA = 1;
    core::InputState pressB;
    pressB.portalB = 1;

    // The aim is relative to the robot: 400 + 80 = 480, the near face of the wall.
    player.aimOffset = {80.0f, -46.0f};  // the wall, 46 above the robot's centre
    core::UpdatePhysics(state, kDt, One(0, pressA));
    ASSERT_TRUE(player.portals[0].active);
    // Normals point out of the surface, here left towards the robot. With y growing downwards, the
    // floor's normal further down is (0, -1).
    EXPECT_EQ(player.portals[0].normal, (Vec2{-1.0f, 0.0f}));
    EXPECT_NEAR(player.portals[0].center.x, 480.0f, 1e-3f);
    EXPECT_EQ(player.portalSerial, 1);
    core::UpdatePhysics(state, kDt, One(0, pressA));  // still held: nothing new
    EXPECT_EQ(player.portalSerial, 1);
    // A step without input releases the button. Without it the next step would still count as the
    // same press and place nothing.
    core::UpdatePhysics(state, kDt, {});
    core::UpdatePhysics(state, kDt, One(0, pressA));  // pressed again: placed again, replacing itself
    EXPECT_EQ(player.portalSerial, 2);

    player.aimOffset = {-200.0f, 14.0f};  // the floor 200 to the left
    core::UpdatePhysics(state, kDt, One(0, pressB));
    ASSERT_TRUE(player.portals[1].active);
    EXPECT_EQ(player.portals[1].normal, (Vec2{0.0f, -1.0f}));
    EXPECT_NEAR(player.portals[1].center.x, 200.0f, 1.0f);
    EXPECT_EQ(player.portalSerial, 3);

    // In the air in front of the wall portal, flying right at 400 units/s.
    const Vec2 wallPortal = player.portals[0].center;
    state.world->TryGetMutablePlayerPosition(0)->value = {440.0f, wallPortal.y};
    state.world->TryGetMutablePlayerVelocity(0)->value = {400.0f, 0.0f};
    core::InputState right;
    right.right = 1;
    int passedAt = -1;
    for (int step = 0; step < 10 && passedAt < 0; ++step) {
        core::UpdatePhysics(state, kDt, One(0, right));
        // spawnCount serves as the sign of a passage, since nothing else here raises it; passedAt
        // stays -1 if ten steps go by without one.
        if (player.spawnCount > 0) {
            passedAt = step;
        }
    }
    ASSERT_EQ(passedAt, 3);
    const Vec2 at = state.world->TryGetPlayerPosition(0)->value;
    const Vec2 velocity = state.world->TryGetPlayerVelocity(0)->value;
    // Out of the floor portal: its speed into the wall now points up.
    EXPECT_NEAR(at.x, player.portals[1].center.x, 28.0f);
    EXPECT_LT(at.y, 640.0f - 14.75f);
    // Motion into the entrance becomes motion along the exit's normal: 400 to the right turns into
    // 400 upwards, which is negative y.
    EXPECT_NEAR(velocity.y, -400.0f, 1.0f);
    EXPECT_GT(velocity.x, 0.0f);  // it was falling a little: that becomes speed to the right
    // The last position belongs to the entrance, about 280 units from the exit, so it must not be
    // taken as the start of this step's movement.
    EXPECT_FALSE(player.previousPositionValid);
    EXPECT_EQ(player.exitGuard.owner, 0);
    EXPECT_EQ(player.exitGuard.portalIndex, 1);
    // The guard names the portal the robot came out of: its owner, the second of the pair, and the
    // serial reached when that portal was placed.
    EXPECT_EQ(player.exitGuard.serial, 3);
}

// Sixteen robots in training with portals on, walking, jumping, aiming all
// around, hooking, firing and placing portals from a fixed-seed script.
core::GameState RunWeaponsMatch(int steps) {
    core::GameState state = core::CreateGameState();
    state.matchMode = 1;
    state.portalsEnabled = true;
    for (int id = 0; id < core::kMaxPlayers; ++id) {
        state.world->SpawnPlayerEntity(id, "bot", {6700.0f + 175.0f * static_cast<float>(id), 8700.0f});
    }
    uint32_t script = 88172645u;
    // Lives outside the step loop, so a slot keeps its buttons held until its next draw.
    core::InputTable table;
    for (int step = 0; step < steps; ++step) {
        for (int id = 0; id < core::kMaxPlayers; ++id) {
            // Each robot gets new input every seventh step, staggered by id: step 0 serves robots
            // 0, 7 and 14, while robot 1 first waits until step 6.
            if ((step + id) % 7 != 0) {
                continue;
            }
            const uint32_t draw = core::NextRandom(script);
            core::InputState& input = table.slots[static_cast<size_t>(id)];
            // Each button reads its own bits of the draw. The lowest two give left for 1, right
            // for 2 and neither for 0 or 3, so both are never held at once.
            input.left = (draw & 3u) == 1u;
            input.right = (draw & 3u) == 2u;
            input.jump = (draw & 4u) != 0;
            // Either of two bits is enough to hook, three draws in four. Firing needs both of its
            // bits, one in four, and each portal all three of its own, one in eight.
            input.hook = (draw & 24u) != 0;
            input.fire = (draw & 96u) == 96u;
            input.portalA = (draw & 0x380u) == 0x380u;
            input.portalB = (draw & 0x1C00u) == 0x1C00u;
            table.present[static_cast<size_t>(id)] = 1;
            // The upper 16 bits become an angle just short of a full turn at most; 16384 gives a
            // quarter turn.
            const float angle = static_cast<float>(draw >> 16) * (6.2831853f / 65536.0f);
            state.world->TryGetMutablePlayerState(id)->aimOffset = {120.0f * std::cos(angle),
                                                                   120.0f * std::sin(angle)};
        }
        core::UpdatePhysics(state, kDt, table);
    }
    return state;
}

TEST(WeaponsMatch, RepeatsBitForBitAndTheDigestSeesHooksGrenadesAndPortals) {
    core::GameState first = RunWeaponsMatch(1500);
    const uint64_t digest = core::DigestGameState(first);
    EXPECT_EQ(core::DigestGameState(RunWeaponsMatch(1500)), digest);
    // One step fewer must already show, or the digest could be missing what changes between steps.
    EXPECT_NE(core::DigestGameState(RunWeaponsMatch(1499)), digest);

    // The script really exercised every weapon.
    int shots = 0;
    int serials = 0;
    first.world->VisitPlayers([&](core::GameWorld::PlayerView const& view) {
        shots += view.state->shotsFired;
        serials += view.state->portalSerial;
    });
    EXPECT_GT(shots, 100);
    EXPECT_GT(serials, 0);

    core::GameWorld& world = *first.world;
    // Each change is undone before the next, so every inequality is down to one field. The
    // equality at the end proves that all of them were restored exactly.
    world.TryGetMutablePlayerHook(3)->tip.x += 1.0f;
    EXPECT_NE(core::DigestGameState(first), digest);
    world.TryGetMutablePlayerHook(3)->tip.x -= 1.0f;
    world.TryGetMutablePlayerState(3)->portals[1].center.y += 1.0f;
    EXPECT_NE(core::DigestGameState(first), digest);
    world.TryGetMutablePlayerState(3)->portals[1].center.y -= 1.0f;
    world.TryGetMutablePlayerState(3)->exitGuard.serial += 1;
    EXPECT_NE(core::DigestGameState(first), digest);
    world.TryGetMutablePlayerState(3)->exitGuard.serial -= 1;
    EXPECT_EQ(core::DigestGameState(first), digest);
    auto& tags = world.Registry().Storage<core::ProjectileTag>();
    // Whether a grenade is still in flight after the last step is up to the script, so this check
    // is conditional. It comes last because the age is not put back.
    if (tags.Size() > 0) {
        tags.At(0).age += 0.5f;
        EXPECT_NE(core::DigestGameState(first), digest);
    }
}

}  // namespace
