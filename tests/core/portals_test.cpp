/*
 * Tests portals from placement to passage: where a portal may be put, when a moving point or box
 * crosses one, and how a robot comes out of its partner. The fixture builds one map with a floor,
 * a wall and a block, and the tests write portal pairs straight into the player state, so
 * crossings don't depend on placement. FindPortalCrossing answers for a single stretch of
 * movement, while MoveThroughPortals carries a whole step through and keeps the mover's exit guard
 * up to date. That guard names an owner, a portal index and a pair serial, and it stops a robot
 * from falling straight back into the portal it just left.
 */
#include "core/portals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/game_state.h"
#include "core/portal_move.h"
#include "sim_fixtures.h"

namespace {

using core::Portal;
using core::Vec2;

// A training state on a tile floor (row 20, y 640) with a wall (column 15,
// x 480..512, rows 10..19) and a one-tile block at column 30, row 19.
struct PortalFixture : ::testing::Test {
    core::GameState state;

    PortalFixture() {
        core::GameMap map = simtest::FloorMap();
        for (int y = 10; y < simtest::kFloorRow; ++y) {
            simtest::SetTile(map, 15, y, core::TileType::Solid);
        }
        simtest::SetTile(map, 30, 19, core::TileType::Solid);
        core::InstallMap(state, std::move(map));
        state.matchMode = 1;
        state.portalsEnabled = true;
    }

    void AddPlayer(int id, Vec2 position) { state.world->SpawnPlayerEntity(id, "p", position); }
    core::PlayerStateComponent& State(int id) { return *state.world->TryGetMutablePlayerState(id); }
    // The serial identifies this pair. A guard holding another serial belongs to an older pair and
    // has no effect, so tests with guards pass a serial of their own.
    void SetPortals(int id, Portal a, Portal b, int serial = 1) {
        State(id).portals = {a, b};
        State(id).portalSerial = serial;
    }
};

// A portal on the wall's left face and one on the floor far to the right.
const Portal kWallPortal{{480.0f, 560.0f}, {-1.0f, 0.0f}, true};
// Lies at the left edge of column 25 (x 800..832), with the normal pointing up out of the floor.
// Tests block this exit by changing the tile at column 25, row 19.
const Portal kFloorPortal{{800.0f, 640.0f}, {0.0f, -1.0f}, true};

TEST_F(PortalFixture, PlacementNeedsAFlatWallFacingTheShooterWithRoom) {
    AddPlayer(0, {300.0f, simtest::kStandingY});
    struct Case {
        char const* what;
        Vec2 origin;
        Vec2 aim;
        bool placed;
        Vec2 center;
        Vec2 normal;
    };
    // A portal reaches 28 to each side of its centre, 56 in all. The block is 32 tall, so it has
    // no room. At y 330 the portal would span 302..358, but the wall starts at y 320. The
    // out-of-range shot has 1140 units to go from y -500 to the floor.
    const Case cases[] = {
        {"floor below", {300.0f, 600.0f}, {0.0f, 1.0f}, true, {300.0f, 640.0f}, {0.0f, -1.0f}},
        {"wall face", {400.0f, 560.0f}, {1.0f, 0.0f}, true, {480.0f, 560.0f}, {-1.0f, 0.0f}},
        {"aim too short", {300.0f, 600.0f}, {0.02f, 0.02f}, false, {}, {}},
        {"out of range", {300.0f, -500.0f}, {0.0f, 1.0f}, false, {}, {}},
        {"block shorter than a portal", {900.0f, 620.0f}, {1.0f, 0.0f}, false, {}, {}},
        {"wall ends beside the portal", {400.0f, 330.0f}, {1.0f, 0.0f}, false, {}, {}},
        {"origin not finite", {300.0f, NAN}, {0.0f, 1.0f}, false, {}, {}},
    };
    for (Case const& c : cases) {
        // Filled with an active portal on purpose, so that a failed search has to clear it and
        // cannot pass by leaving it untouched.
        Portal portal{{1.0f, 1.0f}, {1.0f, 0.0f}, true};
        EXPECT_EQ(core::FindPortalPlacement(state, 0, 0, c.origin, c.aim, portal), c.placed) << c.what;
        EXPECT_EQ(portal.active, c.placed) << c.what;
        if (c.placed) {
            EXPECT_NEAR(portal.center.x, c.center.x, 1e-3f) << c.what;
            EXPECT_NEAR(portal.center.y, c.center.y, 1e-3f) << c.what;
            EXPECT_EQ(portal.normal, c.normal) << c.what;
        } else {
            EXPECT_EQ(portal.center, Vec2{}) << c.what;  // a failed placement leaves nothing behind
        }
    }
}

TEST_F(PortalFixture, PlacementKeepsDistanceFromOtherPortalsButReplacesItsOwn) {
    AddPlayer(0, {300.0f, 600.0f});
    AddPlayer(1, {600.0f, 600.0f});
    SetPortals(0, Portal{{300.0f, 640.0f}, {0.0f, -1.0f}, true}, Portal{});
    SetPortals(1, Portal{{600.0f, 640.0f}, {0.0f, -1.0f}, true}, Portal{});
    const Vec2 down{0.0f, 1.0f};
    struct Case {
        int player;
        int index;
        float x;
        bool placed;
    };
    // Distances along the floor: 55 is still refused and 60 is accepted, whoever owns the other
    // portal. The result goes into a local and is not stored in the player, so each case is
    // measured from the portals at 300 and 600. That is why 360 passes even though the first case
    // found a place at 320.
    const Case cases[] = {
        {0, 0, 320.0f, true},   // replaces its own portal 0
        {0, 1, 340.0f, false},  // 40 from its own portal 0
        {0, 1, 360.0f, true},   // 60 away
        {0, 0, 550.0f, false},  // 50 from player 1's portal
        {1, 1, 545.0f, false},
        {1, 1, 660.0f, true},
    };
    for (Case const& c : cases) {
        Portal portal;
        EXPECT_EQ(core::FindPortalPlacement(state, c.player, c.index, {c.x, 600.0f}, down, portal), c.placed)
            << c.player << " " << c.index << " " << c.x;
    }
}

TEST_F(PortalFixture, PlacementOnlyInTrainingWithPortalsOn) {
    AddPlayer(0, {300.0f, 600.0f});
    Portal portal;
    // The conditions are broken one at a time and put back, so each refusal has a single cause.
    // The last call proves that the spot itself is good.
    state.matchMode = 2;
    EXPECT_FALSE(core::FindPortalPlacement(state, 0, 0, {300.0f, 600.0f}, {0.0f, 1.0f}, portal));
    state.matchMode = 1;
    state.portalsEnabled = false;
    EXPECT_FALSE(core::FindPortalPlacement(state, 0, 0, {300.0f, 600.0f}, {0.0f, 1.0f}, portal));
    state.portalsEnabled = true;
    // A player has two portals, so index 2 is outside the valid range 0..1.
    EXPECT_FALSE(core::FindPortalPlacement(state, 0, 2, {300.0f, 600.0f}, {0.0f, 1.0f}, portal));
    EXPECT_TRUE(core::FindPortalPlacement(state, 0, 1, {300.0f, 600.0f}, {0.0f, 1.0f}, portal));
}

TEST_F(PortalFixture, NoHookWallsCarryPortals) {
    for (int x = 0; x < 60; ++x) {
        simtest::SetTile(state.map, x, simtest::kFloorRow, core::TileType::NoHook);
    }
    AddPlayer(0, {300.0f, 600.0f});
    Portal portal;
    EXPECT_TRUE(core::FindPortalPlacement(state, 0, 0, {300.0f, 600.0f}, {0.0f, 1.0f}, portal));
}

TEST_F(PortalFixture, CrossingsOfPointsAndBoxes) {
    AddPlayer(0, {100.0f, simtest::kStandingY});
    SetPortals(0, kWallPortal, kFloorPortal, 3);
    const core::PortalExitGuard guardOnWall{0, 0, 3};
    const core::PortalExitGuard staleGuard{0, 0, 2};
    struct Case {
        char const* what;
        Vec2 from;
        Vec2 to;
        Vec2 half;
        core::PortalExitGuard const* guard;
        bool found;
        float t;
        float offset;
    };
    // The wall plane is at x 480. The box's leading edge starts at 450 + 14 = 464 and needs 16 of
    // its 20 units, so t = 0.8. The offset runs along the tangent (0, -1), so y 570 gives -10 and
    // y 532 gives 28, the very end. The box at y 545.9 reaches 14.1 + 14 = 28.1 from the centre
    // and no longer fits.
    const Case cases[] = {
        {"point straight in", {470.0f, 560.0f}, {490.0f, 560.0f}, {}, nullptr, true, 0.5f, 0.0f},
        {"box touches at its edge", {450.0f, 570.0f}, {470.0f, 570.0f}, {14.0f, 14.0f}, nullptr, true, 0.8f, -10.0f},
        {"starts 0.5 behind the plane", {480.5f, 560.0f}, {490.0f, 560.0f}, {}, nullptr, true, 0.0f, 0.0f},
        {"starts 0.7 behind the plane", {480.7f, 560.0f}, {490.0f, 560.0f}, {}, nullptr, false, 1.0f, 0.0f},
        {"moving away", {470.0f, 560.0f}, {460.0f, 560.0f}, {}, nullptr, false, 1.0f, 0.0f},
        {"point beside the portal", {470.0f, 531.9f}, {490.0f, 531.9f}, {}, nullptr, false, 1.0f, 0.0f},
        {"point on the portal's end", {470.0f, 532.0f}, {490.0f, 532.0f}, {}, nullptr, true, 0.5f, 28.0f},
        {"box wider than what is left", {450.0f, 545.9f}, {470.0f, 545.9f}, {14.0f, 14.0f}, nullptr, false, 1.0f,
         0.0f},
        {"guarded portal", {470.0f, 560.0f}, {490.0f, 560.0f}, {}, &guardOnWall, false, 1.0f, 0.0f},
        {"guard of an older pair", {470.0f, 560.0f}, {490.0f, 560.0f}, {}, &staleGuard, true, 0.5f, 0.0f},
    };
    for (Case const& c : cases) {
        const core::PortalCrossing crossing = core::FindPortalCrossing(state, c.from, c.to, c.half, c.guard);
        EXPECT_EQ(crossing.found, c.found) << c.what;
        // Without a crossing t stays 1, meaning the whole move is free of portals.
        EXPECT_NEAR(crossing.t, c.t, 1e-5f) << c.what;
        if (c.found) {
            EXPECT_NEAR(crossing.offset, c.offset, 1e-4f) << c.what;
            EXPECT_EQ(crossing.owner, 0) << c.what;
            EXPECT_EQ(crossing.portalIndex, 0) << c.what;
            EXPECT_EQ(crossing.serial, 3) << c.what;
            EXPECT_EQ(crossing.exitPortal.center, kFloorPortal.center) << c.what;
        } else {
            EXPECT_EQ(crossing.owner, -1) << c.what;
        }
    }
}

TEST_F(PortalFixture, BlockedOrDeadlyExitsAndBrokenPairsAreRefused) {
    AddPlayer(0, {100.0f, simtest::kStandingY});
    SetPortals(0, kWallPortal, kFloorPortal);
    // Captures the state by reference, so every call judges the tiles, portals and health as they
    // are at that moment.
    auto crosses = [&] {
        return core::FindPortalCrossing(state, {470.0f, 560.0f}, {490.0f, 560.0f}, {}, nullptr).found;
    };
    ASSERT_TRUE(crosses());
    // This tile covers y 608..640 over the right half of the floor portal, which is where a
    // traveller would come out.
    simtest::SetTile(state.map, 25, 19, core::TileType::Solid);  // right behind the floor portal
    EXPECT_FALSE(crosses());
    simtest::SetTile(state.map, 25, 19, core::TileType::Death);
    EXPECT_FALSE(crosses());
    simtest::SetTile(state.map, 25, 19, core::TileType::Empty);
    ASSERT_TRUE(crosses());
    State(0).portals[1].active = false;
    EXPECT_FALSE(crosses());
    State(0).portals[1].active = true;
    state.world->TryGetMutablePlayerHealth(0)->alive = false;
    EXPECT_FALSE(crosses());
}

TEST_F(PortalFixture, EqualCrossingsGoToTheLowerOwnerWhateverTheVisitOrder) {
    // Both players own a portal at the same spot on the wall, so the two crossings have equal t.
    // Spawning them in both orders shows that the id settles the tie. Owner 1's exit is at 800 +
    // 100 = 900, owner 2's at 1000.
    for (bool lowFirst : {true, false}) {
        core::GameState copy;
        copy.map = state.map;
        copy.matchMode = 1;
        copy.portalsEnabled = true;
        const int order[2] = {lowFirst ? 1 : 2, lowFirst ? 2 : 1};
        for (int id : order) {
            copy.world->SpawnPlayerEntity(id, "p", {100.0f * id, simtest::kStandingY});
            core::PlayerStateComponent& playerState = *copy.world->TryGetMutablePlayerState(id);
            Portal exit = kFloorPortal;
            exit.center.x += 100.0f * id;
            playerState.portals = {kWallPortal, exit};
        }
        const core::PortalCrossing crossing =
            core::FindPortalCrossing(copy, {470.0f, 560.0f}, {490.0f, 560.0f}, {}, nullptr);
        ASSERT_TRUE(crossing.found);
        EXPECT_EQ(crossing.owner, 1) << lowFirst;
        EXPECT_EQ(crossing.exitPortal.center.x, 900.0f) << lowFirst;
    }
}

TEST(PortalTurn, WallIntoFloorTurnsFallingSpeedSideways) {
    // The 300 going into the wall comes out along the exit normal as (0, -300). The 100 downwards
    // is -100 along the entry tangent (0, -1) and is mirrored to +100 along the exit tangent (1,
    // 0).
    const Vec2 turned = core::TurnThroughPortal({300.0f, 100.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f});
    EXPECT_EQ(turned, (Vec2{100.0f, -300.0f}));
    EXPECT_EQ(core::PortalTangent({0.0f, -1.0f}), (Vec2{1.0f, 0.0f}));
}

TEST_F(PortalFixture, RobotLeavesTheFloorPortalMirroredWithItsSpeedTurned) {
    AddPlayer(0, {462.0f, 560.0f});
    SetPortals(0, kWallPortal, kFloorPortal);
    core::PlayerStateComponent& mover = State(0);
    // 300 units/s to the right and 100 down, entering 1.33 below the wall portal's centre.
    const core::ecs_internal::PortalMove move = core::ecs_internal::MoveThroughPortals(
        *state.world, state, 0, mover, {462.0f, 560.0f}, {6.0f, 2.0f}, {300.0f, 100.0f});
    ASSERT_TRUE(move.passed);
    EXPECT_NEAR(move.velocity.x, 100.0f, 1e-3f);
    EXPECT_NEAR(move.velocity.y, -300.0f, 1e-3f);
    // Entered at offset -4/3 along the wall tangent (0, -1): leaves at +4/3 along (1, 0),
    // 14.75 above the floor, then finishes the turned remaining move (2/3, -2).
    EXPECT_NEAR(move.position.x, 800.0f + 4.0f / 3.0f + 2.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(move.position.y, 640.0f - 14.75f - 2.0f, 1e-3f);
    EXPECT_FALSE(move.contact);
    EXPECT_EQ(mover.exitGuard.owner, 0);
    EXPECT_EQ(mover.exitGuard.portalIndex, 1);
    EXPECT_EQ(mover.exitGuard.serial, 1);

    // Standing in front of the exit, the guard keeps it from being re-entered.
    const core::ecs_internal::PortalMove back = core::ecs_internal::MoveThroughPortals(
        *state.world, state, 0, mover, move.position, {0.0f, 5.0f}, {0.0f, 250.0f});
    EXPECT_FALSE(back.passed);
    EXPECT_EQ(mover.exitGuard.owner, 0);
}

TEST_F(PortalFixture, GuardIsDroppedBeyondItsZoneOrWhenThePairChanges) {
    AddPlayer(0, {100.0f, simtest::kStandingY});
    SetPortals(0, kWallPortal, kFloorPortal, 4);
    struct Case {
        char const* what;
        Vec2 at;
        bool kept;
    };
    // The guard names the floor portal; robots are measured from its centre (800, 640).
    const Case cases[] = {
        {"just in front", {800.0f, 625.0f}, true},
        {"29.9 in front", {800.0f, 610.1f}, true},
        {"30.1 in front", {800.0f, 609.9f}, false},
        {"43.9 to the side", {843.9f, 625.0f}, true},
        {"44.1 to the side", {755.9f, 625.0f}, false},
    };
    for (Case const& c : cases) {
        // Set anew for each case, since a guard that was dropped would stay dropped for the cases
        // after it.
        State(0).exitGuard = {0, 1, 4};
        // The position passed in is what gets measured, not the one the player was spawned at. An
        // empty move is enough to have the guard checked.
        core::ecs_internal::MoveThroughPortals(*state.world, state, 0, State(0), c.at, {}, {});
        EXPECT_EQ(State(0).exitGuard.owner, c.kept ? 0 : -1) << c.what;
    }
    State(0).exitGuard = {0, 1, 3};  // an older pair
    core::ecs_internal::MoveThroughPortals(*state.world, state, 0, State(0), {800.0f, 625.0f}, {}, {});
    EXPECT_EQ(State(0).exitGuard.owner, -1);
    EXPECT_EQ(State(0).exitGuard.serial, 0);
}

TEST_F(PortalFixture, FacingPortalsPassAtMostFourTimesInOneStep) {
    // A ceiling at row 16 (bottom face y 544) above the floor; portals face each other.
    for (int x = 20; x < 30; ++x) {
        simtest::SetTile(state.map, x, 16, core::TileType::Solid);
    }
    AddPlayer(0, {100.0f, simtest::kStandingY});
    SetPortals(0, Portal{{800.0f, 640.0f}, {0.0f, -1.0f}, true}, Portal{{800.0f, 544.0f}, {0.0f, 1.0f}, true});
    // Each hop from the ceiling exit down to the floor portal is 96 - 28.75 = 67.25 units;
    // 400 units of travel would allow five.
    const core::ecs_internal::PortalMove move = core::ecs_internal::MoveThroughPortals(
        *state.world, state, 0, State(0), {800.0f, 568.75f}, {0.0f, 400.0f}, {0.0f, 20000.0f});
    ASSERT_TRUE(move.passed);
    EXPECT_EQ(State(0).exitGuard.portalIndex, 1);  // came out of the ceiling portal last
    // The rest of the move ends on the floor below the fourth exit, and the
    // blocked vertical speed is gone.
    EXPECT_NEAR(move.position.y, simtest::kStandingY, 0.5f);
    EXPECT_NEAR(move.position.x, 800.0f, 1e-3f);
    EXPECT_TRUE(move.contact);
    EXPECT_EQ(move.velocity.y, 0.0f);
}

}  // namespace
