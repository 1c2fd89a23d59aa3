/*
 * Checks what happens to a match when players arrive, leave or switch to spectating. Each test
 * drives the presence functions and then reads positions, scores and capture links back from the
 * world. Many of them set the round-over flag by hand first: a restart clears it, so its value
 * afterwards tells whether the call restarted the round. Scores serve the same way, since they
 * survive a restart within the duel mode but are cleared when the mode changes.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "core/player_presence.h"
#include "core/spawning.h"
#include "tests/core/sim_fixtures.h"

namespace {

using core::Vec2;

// This helper and the two below dereference the lookup directly, so the id must belong to a player
// in the world.
Vec2 PositionOf(core::GameState const& state, int id) { return state.world->TryGetPlayerPosition(id)->value; }

void SetScore(core::GameState& state, int id, int score) { state.world->TryGetMutablePlayerState(id)->score = score; }

int ScoreOf(core::GameState const& state, int id) { return state.world->TryGetPlayerState(id)->score; }

// The world's own visiting order, which need not follow the ids. A round restart places players in
// this order, so the duel tests look up positions through it.
std::vector<int> VisitOrder(core::GameState const& state) {
    std::vector<int> ids;
    state.world->VisitPlayers([&](core::GameWorld::PlayerView const& view) { ids.push_back(view.id); });
    return ids;
}

core::GameState DuelState(uint32_t seed) {
    core::GameState state;
    core::InstallMap(state, simtest::DuelMap({1, 1, 2, 2}));
    // A seed of 0 leaves random duel spawns off, and any other value turns them on for this map's
    // two flagged pairs.
    state.rngState = seed;
    return state;
}

TEST(PlayerPresence, WithoutSpawnPointsPlayersTakeTheBuiltInPointsFarthestFirst) {
    core::GameState state = simtest::FloorState();
    core::SpawnPlayer(state, 0);
    EXPECT_EQ(PositionOf(state, 0), (Vec2{384.0f, 1408.0f}));
    core::SpawnPlayer(state, 1);
    // Player 0 holds the first built-in point, and this one lies 2176 units away from it.
    EXPECT_EQ(PositionOf(state, 1), (Vec2{2560.0f, 1408.0f}));
    char const* name = state.world->TryGetPlayerState(1)->name.data();
    EXPECT_STREQ(name, "Player 1");
}

TEST(PlayerPresence, TheSecondDuellistRestartsTheRoundOnOnePairKeepingScores) {
    core::GameState state = DuelState(1);
    core::SpawnPlayer(state, 0);
    SetScore(state, 0, 4);
    state.roundOver = true;
    // The draws the two placements make: one for the newcomer, one for the restart.
    uint32_t expected = 1;
    // Stands for the draw made when player 0 arrived. The next call is the newcomer's own draw and
    // the third is the restart's. The later comparison with the random state therefore also proves
    // that exactly three numbers were used.
    core::NextRandom(expected);
    core::NextRandom(expected);
    const uint32_t restart = core::NextRandom(expected);
    core::SpawnPlayer(state, 1);

    EXPECT_FALSE(state.roundOver) << "the round restarted";
    EXPECT_EQ(ScoreOf(state, 0), 4);
    EXPECT_EQ(state.rngState, restart);
    // Bit 1 of the draw picks the pair and bit 0 the point for the first player visited; the
    // second gets the other point of the same pair. From seed 1 the third draw is 2647435461,
    // which ends in binary 01: pair 0, so the first visited stands on point 1 and the second on
    // point 0.
    const uint32_t pair = (restart >> 1) & 1u;
    const uint32_t first = restart & 1u;
    const std::vector<int> order = VisitOrder(state);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(PositionOf(state, order[0]), simtest::DuelSpawnCentre(static_cast<int>(2 * pair + first)));
    EXPECT_EQ(PositionOf(state, order[1]), simtest::DuelSpawnCentre(static_cast<int>(2 * pair + (first ^ 1u))));

    // Spawning an id that is already there moves it, and restarts nothing.
    state.roundOver = true;
    core::SpawnPlayer(state, 0);
    EXPECT_TRUE(state.roundOver);
}

// Unseeded (a client's copy, a replay), the restart forces no pair: the
// ordinary choice places the second duellist away from the first.
TEST(PlayerPresence, AnUnseededDuelRestartUsesTheOrdinarySpawnChoice) {
    core::GameState state = DuelState(0);
    core::SpawnPlayer(state, 0);
    core::SpawnPlayer(state, 1);
    const std::vector<int> order = VisitOrder(state);
    ASSERT_EQ(order.size(), 2u);
    // The two outermost of the four points, 900 units apart. Which player gets which depends on
    // the visiting order.
    EXPECT_EQ(PositionOf(state, order[0]), (Vec2{1016.0f, 516.0f}));
    EXPECT_EQ(PositionOf(state, order[1]), (Vec2{116.0f, 516.0f}));
    EXPECT_EQ(state.rngState, 0u);
}

TEST(PlayerPresence, ModeSwitchesByArrivalAndSpectatingRestartWithClearedScores) {
    core::GameState state = simtest::FloorState();
    core::SpawnPlayer(state, 0);
    core::SpawnPlayer(state, 1);
    SetScore(state, 0, 3);
    SetScore(state, 1, 5);
    // The third arrival turns the automatic mode from duel to zCatch, and that change wipes the
    // scores set above.
    core::SpawnPlayer(state, 2);
    EXPECT_EQ(core::EffectiveMatchMode(state), static_cast<uint8_t>(core::MatchMode::ZCatch));
    for (int id : {0, 1, 2}) EXPECT_EQ(ScoreOf(state, id), 0) << id;

    // Fresh scores and a set round-over flag make the next restart visible. The spectator's own
    // score is cleared along with the others.
    for (int id : {0, 1, 2}) SetScore(state, id, 1);
    state.roundOver = true;
    core::SetPlayerSpectating(state, 2, true);
    EXPECT_TRUE(core::IsPlayerSpectating(state, 2));
    EXPECT_EQ(core::EffectiveMatchMode(state), static_cast<uint8_t>(core::MatchMode::Duel));
    EXPECT_FALSE(state.roundOver);
    for (int id : {0, 1, 2}) EXPECT_EQ(ScoreOf(state, id), 0) << id;
    core::Health const* health = state.world->TryGetPlayerHealth(2);
    // A spectator stays in the world as a dead player with no health, but it no longer counts
    // towards the mode, which falls back to duel.
    EXPECT_FALSE(health->alive);
    EXPECT_EQ(health->hp, 0.0f);

    // The same flag again changes nothing.
    state.roundOver = true;
    // These values would be lost in a restart, so finding them unchanged shows that the repeated
    // call did nothing.
    SetScore(state, 0, 2);
    core::SetPlayerSpectating(state, 2, true);
    EXPECT_TRUE(state.roundOver);
    EXPECT_EQ(ScoreOf(state, 0), 2);

    core::SetPlayerSpectating(state, 2, false);
    EXPECT_FALSE(core::IsPlayerSpectating(state, 2));
    EXPECT_TRUE(state.world->TryGetPlayerHealth(2)->alive);
    EXPECT_EQ(core::EffectiveMatchMode(state), static_cast<uint8_t>(core::MatchMode::ZCatch));
    EXPECT_FALSE(core::IsPlayerSpectating(state, 9)) << "no such player";
}

// Player 0 holds player 1 captive.
void Capture(core::GameState& state) {
    // Writes both ends of the link by hand: the captor's list with its count, and the captive's
    // flag, captor id and death. Both ends have to agree, because leaving is handled from either
    // side.
    core::CaptureState* captor = state.world->TryGetMutablePlayerCapture(0);
    captor->captured = {1};
    captor->capturedCount = 1;
    core::CaptureState* captive = state.world->TryGetMutablePlayerCapture(1);
    captive->isCaptured = true;
    captive->capturedBy = 0;
    state.world->TryGetMutablePlayerHealth(1)->alive = false;
}

TEST(PlayerPresence, LeavingSetsCaptivesFreeAndALeavingCaptiveLeavesItsCaptorsList) {
    core::GameState state = simtest::FloorState();
    // Five players, so that four remain after each removal. The mode then stays zCatch and no
    // restart hides what the removal itself does to the captures.
    for (int id = 0; id < 5; ++id) core::SpawnPlayer(state, id);
    Capture(state);
    state.roundOver = true;  // a restart would clear it
    core::RemovePlayer(state, 1);
    EXPECT_TRUE(state.world->TryGetPlayerCapture(0)->captured.empty());
    EXPECT_EQ(state.world->TryGetPlayerCapture(0)->capturedCount, 0);
    EXPECT_TRUE(state.roundOver) << "four players left: still zCatch";

    // Player 1 was removed above and has to return before it can be captured again.
    core::SpawnPlayer(state, 1);
    Capture(state);
    // Taken before the captor leaves, so that the check below sees exactly one respawn and not
    // merely a living player.
    const int spawnsBefore = state.world->TryGetPlayerState(1)->spawnCount;
    core::RemovePlayer(state, 0);
    EXPECT_FALSE(state.world->HasPlayer(0));
    core::CaptureState const* freed = state.world->TryGetPlayerCapture(1);
    EXPECT_FALSE(freed->isCaptured);
    EXPECT_EQ(freed->capturedBy, -1);
    EXPECT_TRUE(state.world->TryGetPlayerHealth(1)->alive);
    EXPECT_EQ(state.world->TryGetPlayerState(1)->spawnCount, spawnsBefore + 1) << "respawned";

    core::RemovePlayer(state, 0);  // gone already: nothing happens
    EXPECT_EQ(VisitOrder(state).size(), 4u);
}

TEST(PlayerPresence, RandomDuelSpawnsAreSeededWithANonZeroValue) {
    core::GameState state;
    core::EnableRandomDuelSpawns(state);
    // Zero would count as unseeded, and a xorshift generator cannot leave zero either.
    EXPECT_NE(state.rngState, 0u);
}

}  // namespace
