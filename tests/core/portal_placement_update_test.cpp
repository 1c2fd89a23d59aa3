/*
 * Checks how held portal buttons turn into placed portals. Scene keeps one player above a floor,
 * and its Hold writes the button state and then runs one placement update, so a row of Hold calls
 * plays out successive steps. Each update compares the buttons with the latch the one before left
 * in portalButtons, which is why the order of calls matters. The table-driven tests build a new
 * Scene for each case, so no latch, serial or portal carries over.
 */
#include <gtest/gtest.h>

#include "core/game_state.h"
#include "core/portals.h"
#include "core/simulation_step.h"
#include "sim_fixtures.h"

namespace {

// Player 0 stands above a tile floor (y 640) aiming straight down at it.
struct Scene {
    core::GameState state;

    Scene() {
        core::InstallMap(state, simtest::FloorMap());
        state.matchMode = 1;
        state.portalsEnabled = true;
        state.world->SpawnPlayerEntity(0, "p", {300.0f, 600.0f});
        // The player has to be spawned before this, because Player() dereferences whatever the
        // lookup returns.
        Player().aimOffset = {0.0f, 1.0f};
    }

    core::PlayerStateComponent& Player() { return *state.world->TryGetMutablePlayerState(0); }
    void Hold(bool a, bool b) {
        Player().lastInput.portalA = a ? 1 : 0;
        Player().lastInput.portalB = b ? 1 : 0;
        core::UpdatePortalPlacement(state);
    }
    void MoveTo(float x) { state.world->TryGetMutablePlayerPosition(0)->value.x = x; }
};

TEST(PortalPlacementUpdate, OnlyThePressOfAButtonPlacesAPortal) {
    Scene scene;
    scene.Hold(true, false);
    EXPECT_TRUE(scene.Player().portals[0].active);
    EXPECT_EQ(scene.Player().portalSerial, 1);
    scene.MoveTo(600.0f);  // a new spot, far from the first portal
    scene.Hold(true, false);
    EXPECT_EQ(scene.Player().portalSerial, 1) << "held, not pressed";
    EXPECT_EQ(scene.Player().portals[0].center.x, 300.0f);
    // Letting go clears the latch. Without this step the next Hold would still count as held and
    // the serial would stay at 1.
    scene.Hold(false, false);
    scene.Hold(true, false);
    EXPECT_EQ(scene.Player().portalSerial, 2);
    EXPECT_EQ(scene.Player().portals[0].center.x, 600.0f) << "the same portal moves";
}

TEST(PortalPlacementUpdate, BothButtonsTryPortalZeroFirst) {
    Scene scene;
    scene.Hold(true, true);
    EXPECT_TRUE(scene.Player().portals[0].active);
    EXPECT_FALSE(scene.Player().portals[1].active) << "too close to portal 0";
    // Button A is bit 0 and button B is bit 1, so 1 + 2 = 3: the press that placed nothing is
    // latched as well.
    EXPECT_EQ(scene.Player().portalButtons, 3);
}

TEST(PortalPlacementUpdate, PlayersWhoMayNotPlaceKeepOnlyTheirLatch) {
    struct Case {
        const char* what;
        void (*forbid)(core::PlayerStateComponent&);
    };
    const Case cases[] = {
        {"no permission", [](core::PlayerStateComponent& p) { p.portalsAllowed = false; }},
        {"scripted walk", [](core::PlayerStateComponent& p) { p.autoWalk = true; }},
        {"button lock", [](core::PlayerStateComponent& p) { p.inputLatch = true; }},
    };
    for (const Case& c : cases) {
        Scene fresh;
        c.forbid(fresh.Player());
        fresh.Hold(true, false);
        EXPECT_FALSE(fresh.Player().portals[0].active) << c.what;
        // The press is latched although nothing was placed, so a button kept down until the ban
        // ends is not taken for a new press.
        EXPECT_EQ(fresh.Player().portalButtons, 1) << c.what;
    }
}

TEST(PortalPlacementUpdate, DeadOrCapturedPlayersLoseTheirPortals) {
    struct Case {
        const char* what;
        void (*disable)(core::GameState&);
    };
    const Case cases[] = {
        {"dead", [](core::GameState& s) { s.world->TryGetMutablePlayerHealth(0)->alive = false; }},
        {"no health left", [](core::GameState& s) { s.world->TryGetMutablePlayerHealth(0)->hp = 0.0f; }},
        {"captured", [](core::GameState& s) { s.world->TryGetMutablePlayerCapture(0)->isCaptured = true; }},
    };
    for (const Case& c : cases) {
        Scene fresh;
        fresh.Hold(true, false);
        ASSERT_TRUE(fresh.Player().portals[0].active) << c.what;
        // Owner 0, portal 1, serial 1: a guard in use, so that the reset below has something to
        // clear.
        fresh.Player().exitGuard = {0, 1, 1};
        c.disable(fresh.state);
        fresh.Hold(true, false);
        EXPECT_FALSE(fresh.Player().portals[0].active) << c.what;
        EXPECT_EQ(fresh.Player().portalSerial, 0) << c.what;
        // Button A is still down here, yet the latch reads 0: losing the portals wipes the latch
        // too, unlike the bans in the test above.
        EXPECT_EQ(fresh.Player().portalButtons, 0) << c.what;
        EXPECT_EQ(fresh.Player().exitGuard.owner, -1) << c.what;
    }
}

}  // namespace
