/*
 * Checks how overlapping players push each other apart, in position and in velocity. The fixture
 * stands players on a floor map and mostly runs the contact pass alone, so gravity, friction and
 * input cannot blur the numbers; one test goes through a whole physics step. The expected values
 * rest on a contact distance of 28 units, three position passes that each remove 35 percent of the
 * remaining overlap, and a single velocity impulse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/player_movement.h"
#include "core/simulation_step.h"
#include "sim_fixtures.h"

namespace {

struct ContactFixture : ::testing::Test {
    core::GameState state = simtest::FloorState();

    void AddPlayer(int id, float x, core::Vec2 velocity = {}) {
        state.world->SpawnPlayerEntity(id, "p", {x, simtest::kStandingY});
        state.world->TryGetMutablePlayerVelocity(id)->value = velocity;
    }
    core::Vec2 Position(int id) { return state.world->TryGetPlayerPosition(id)->value; }
    core::Vec2 Velocity(int id) { return state.world->TryGetPlayerVelocity(id)->value; }
    core::PlayerStateComponent& State(int id) { return *state.world->TryGetMutablePlayerState(id); }
    void Contacts() { core::ecs_internal::ApplyPlayerContacts(*state.world, state); }
};

TEST_F(ContactFixture, StandingPairTwentyApartEndsAbout25_8Apart) {
    state.matchMode = 1;
    AddPlayer(0, 300.0f);
    AddPlayer(1, 320.0f);
    core::UpdatePhysics(state, 0.02f, core::InputTable{});
    const float distance = Position(1).x - Position(0).x;
    // The overlap of 8 shrinks by the factor 0.65 in each pass: 5.2, 3.38, 2.197, leaving the pair
    // 25.803 apart. The impulse adds no travel in this step, or the gap would be wider.
    EXPECT_NEAR(distance, 28.0f - 8.0f * 0.65f * 0.65f * 0.65f, 1e-3f);
    EXPECT_NEAR(Position(0).x + Position(1).x, 620.0f, 1e-3f);  // symmetric
    // One impulse of 0.5 x 17 x 8 each, not one per pass.
    EXPECT_NEAR(Velocity(0).x, -68.0f, 1e-3f);
    EXPECT_NEAR(Velocity(1).x, 68.0f, 1e-3f);
    EXPECT_TRUE(State(0).touching);
    EXPECT_TRUE(State(1).touching);
}

TEST_F(ContactFixture, CoincidentPlayersSplitByIdLowerGoesLeft) {
    // Added in reverse id order, so the result cannot come from the order of creation. Equal
    // positions give no direction to push in, and the ids supply one.
    AddPlayer(3, 300.0f);
    AddPlayer(1, 300.0f);
    Contacts();
    EXPECT_LT(Position(1).x, 300.0f);
    EXPECT_GT(Position(3).x, 300.0f);
}

TEST_F(ContactFixture, ImpulseDependsOnApproachSpeed) {
    struct Case {
        core::Vec2 v0;
        core::Vec2 v1;
        float expected0;
        float expected1;
    };
    // Closing at 100 units/s adds 15 to the 136 that the overlap gives, and each player takes
    // half: 50 - 75.5 = -25.5. Separating at 1000 units/s takes nothing off, so each still gets
    // 68.
    const Case cases[] = {
        {{50.0f, 0.0f}, {-50.0f, 0.0f}, 50.0f - 0.5f * (136.0f + 15.0f), -50.0f + 0.5f * (136.0f + 15.0f)},
        {{-500.0f, 0.0f}, {500.0f, 0.0f}, -568.0f, 568.0f},  // separating: still 17 x overlap
    };
    for (Case const& c : cases) {
        state = simtest::FloorState();
        AddPlayer(0, 300.0f, c.v0);
        AddPlayer(1, 320.0f, c.v1);
        Contacts();
        EXPECT_NEAR(Velocity(0).x, c.expected0, 1e-3f);
        EXPECT_NEAR(Velocity(1).x, c.expected1, 1e-3f);
    }
}

TEST_F(ContactFixture, AnchoredPlayerGivesWayToNobody) {
    AddPlayer(0, 300.0f);
    AddPlayer(1, 320.0f);
    State(0).contactAnchored = true;
    Contacts();
    EXPECT_EQ(Position(0).x, 300.0f);
    EXPECT_EQ(Velocity(0).x, 0.0f);
    // The free player takes the whole push and the whole impulse of 136 instead of half, so the
    // final gap is the same as for two free players.
    EXPECT_NEAR(Position(1).x - 300.0f, 28.0f - 8.0f * 0.65f * 0.65f * 0.65f, 1e-3f);
    EXPECT_NEAR(Velocity(1).x, 17.0f * 8.0f, 1e-3f);

    State(1).contactAnchored = true;
    state.world->TryGetMutablePlayerPosition(1)->value.x = 310.0f;
    // The first contact set these flags, so they are cleared to show that two anchored players,
    // though 18 units deep in each other, do not count as touching.
    State(0).touching = State(1).touching = false;
    Contacts();
    EXPECT_EQ(Position(1).x, 310.0f);
    EXPECT_FALSE(State(0).touching);
    EXPECT_FALSE(State(1).touching);
}

TEST_F(ContactFixture, WallStopsOnePushTheOtherStillMoves) {
    simtest::SetTile(state.map, 8, 19, core::TileType::Solid);
    const float wallSide = 9.0f * 32.0f + 14.0f;  // box touching the wall's right face
    AddPlayer(0, wallSide);
    AddPlayer(1, wallSide + 20.0f);
    Contacts();
    EXPECT_EQ(Position(0).x, wallSide);
    // The half of the push that the wall blocks is not handed to the other player. The overlap
    // therefore goes 8, 6.6, 5.445, and player 1 moves half of 35 percent of each: 1.4 + 1.155 +
    // 0.953, about 3.508.
    EXPECT_NEAR(Position(1).x - (wallSide + 20.0f), 1.4f + 0.35f * 6.6f * 0.5f + 0.35f * 5.445f * 0.5f, 1e-3f);
}

TEST_F(ContactFixture, DeadAndCapturedPlayersAreIgnored) {
    AddPlayer(0, 300.0f);
    AddPlayer(1, 310.0f);
    AddPlayer(2, 320.0f);
    // All three overlap, so player 0 would be pushed by either neighbour if the dead or the
    // captured one still counted.
    state.world->TryGetMutablePlayerHealth(1)->alive = false;
    state.world->TryGetMutablePlayerCapture(2)->isCaptured = true;
    Contacts();
    EXPECT_EQ(Position(0).x, 300.0f);
    EXPECT_EQ(Position(1).x, 310.0f);
    EXPECT_EQ(Position(2).x, 320.0f);
    EXPECT_FALSE(State(0).touching);
}

}  // namespace
