/*
 * Checks where players spawn and how defeats are scored, calling the core functions directly on
 * hand-built states, with no physics step in between. The spawn tests edit the map, cursor or
 * random state and then ask for one position, so the cursor or random value left behind shows
 * which selection path ran. The rules tests share a fixture that adds players on a floor map and
 * pushes them through the defeat handler. The round check is a separate call: a defeat alone
 * changes scores, captures and timers, and the win condition has to be evaluated after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/defeat.h"
#include "core/round_rules.h"
#include "core/spawning.h"
#include "sim_fixtures.h"

namespace {

// Arena coordinates count from tile (200, 225) of the full map, and the half tile moves the point
// to the tile's middle. Column 55, row 19 becomes 255.5 * 32 = 8176 and 244.5 * 32 = 7824.
core::Vec2 ArenaTileCentre(int column, int row) {
    return {(200 + column + 0.5f) * 32.0f, (225 + row + 0.5f) * 32.0f};
}

TEST(Spawning, ArenaCacheHoldsSpawnTilesInRowOrder) {
    core::GameState state = core::CreateGameState();
    core::RefreshSpawnCache(state);
    // Rows come first, then columns within a row: the three tiles of row 44 appear as columns 12,
    // 42, 80. The order matters because the spawn cursor is an index into this list.
    const std::vector<core::Vec2> expected = {ArenaTileCentre(55, 19), ArenaTileCentre(20, 26),
                                              ArenaTileCentre(35, 33), ArenaTileCentre(12, 44),
                                              ArenaTileCentre(42, 44), ArenaTileCentre(80, 44)};
    EXPECT_EQ(state.spawnPoints, expected);
    EXPECT_EQ(state.spawnPointsRevision, 1u);
}

TEST(Spawning, MapWithoutSpawnsUsesFixedPointsFromCursor) {
    core::GameState state = simtest::FloorState();
    // The test adds no players, so there is no distance to compare and the cursor alone picks the
    // point. It then moves on by one, from 7 to 8.
    state.spawnCursor = 7;
    EXPECT_EQ(core::ResolveSpawnPosition(state, 0), (core::Vec2{1344.0f, 1408.0f}));
    EXPECT_EQ(state.spawnCursor, 8);
}

TEST(Spawning, FarthestCandidateWinsAndTiesGoToFirstFromCursor) {
    core::GameState state = simtest::FloorState();
    simtest::SetTile(state.map, 10, 5, core::TileType::Spawn);
    simtest::SetTile(state.map, 30, 5, core::TileType::Spawn);
    simtest::SetTile(state.map, 50, 5, core::TileType::Spawn);
    const core::Vec2 a{10.5f * 32.0f, 5.5f * 32.0f};
    const core::Vec2 b{30.5f * 32.0f, 5.5f * 32.0f};
    const core::Vec2 c{50.5f * 32.0f, 5.5f * 32.0f};
    // Another player halfway between a and b: c is farthest.
    state.world->SpawnPlayerEntity(1, "other", {20.5f * 32.0f, 5.5f * 32.0f});
    // The other player stands at x 656, which is 320 from a (336) and from b (976) but 960 from c
    // (1616). The cursor ends one past the chosen index: c is index 2, so 3.
    EXPECT_EQ(core::ResolveSpawnPosition(state, 0), c);
    EXPECT_EQ(state.spawnCursor, 3);
    // Halfway between a and c (b and the wrapped a are equally far): the search
    // starts at the cursor, so the first of the tied candidates met wins.
    state.world->TryGetMutablePlayerPosition(1)->value = b;
    struct Case {
        int cursor;
        core::Vec2 expected;
        int cursorAfter;
    };
    // With the other player on b, a and c are both 640 away. From cursor 1 the visits go b, c, a:
    // c beats b, and a only ties, so c stays. The cursor is left at the index plus one without
    // wrapping, hence 3 after c.
    for (Case const& k : {Case{0, a, 1}, Case{1, c, 3}, Case{2, c, 3}}) {
        state.spawnCursor = k.cursor;
        EXPECT_EQ(core::ResolveSpawnPosition(state, 0), k.expected) << k.cursor;
        EXPECT_EQ(state.spawnCursor, k.cursorAfter) << k.cursor;
    }
    // A dead or captured player is not kept away from.
    state.world->TryGetMutablePlayerHealth(1)->alive = false;
    // With nobody left to avoid, all three points tie, so the one under the cursor, b, wins even
    // though the dead player lies exactly there.
    state.spawnCursor = 1;
    EXPECT_EQ(core::ResolveSpawnPosition(state, 0), b);
}

TEST(Spawning, RandomGeneratorIsXorshift13_17_5) {
    uint32_t x = 1;
    // Traced from 1: the shift by 13 gives 8193, the shift right by 17 adds nothing, and 8193 ^
    // (8193 << 5) is 270369. The result is both returned and stored back, so the next call
    // continues from it.
    EXPECT_EQ(core::NextRandom(x), 270369u);
    EXPECT_EQ(x, 270369u);
    EXPECT_EQ(core::NextRandom(x), 67634689u);
}

TEST(Spawning, DuelPairsDrawFromRandomState) {
    core::GameState state;
    core::InstallMap(state, simtest::DuelMap({1, 1, 2, 2}));
    state.rngState = 1;
    // The spawning player is already in the world but does not count as its own opponent, so this
    // is still the case without a rival.
    state.world->SpawnPlayerEntity(0, "lone", {});
    // 270369 & 3 == 1: pair 0, second point.
    EXPECT_EQ(core::ResolveSpawnPosition(state, 0), simtest::DuelSpawnCentre(1));
    EXPECT_EQ(state.rngState, 270369u);
    EXPECT_EQ(state.spawnCursor, 0);

    // With one other player, one of the two farthest points: 270369 & 1 picks the second farthest.
    state.rngState = 1;
    state.world->SpawnPlayerEntity(1, "other", simtest::DuelSpawnCentre(0));
    // Seen from point 0 the two farthest points are 3 and 2. Resetting the generator to 1 repeats
    // the draw 270369, whose low bit is 1, so the second farthest is taken.
    EXPECT_EQ(core::ResolveSpawnPosition(state, 0), simtest::DuelSpawnCentre(2));
}

TEST(Spawning, DuelPairsNeedExactlyTwoFlaggedPairsAndASeed) {
    struct Case {
        std::vector<uint8_t> flags;
        uint32_t seed;
    };
    // The four ways to miss the pair rule, in order: three points share a flag, one flag has three
    // points, the flags are fine but the seed is 0, and the flags 1 and 3 have one point each. The
    // seed is part of the check, so a zero seed reports no pairs even on a proper map.
    const Case cases[] = {{{1, 1, 1, 2}, 1}, {{1, 1, 2, 2, 2}, 1}, {{1, 1, 2, 2}, 0}, {{1, 3, 2, 2}, 1}};
    for (Case const& c : cases) {
        core::GameState state;
        // Starts without spawn points because the rows differ in how many they need. The loop adds
        // 32-unit boxes 300 apart, the first centred on (116, 516).
        core::GameMap map = simtest::DuelMap({});
        for (size_t i = 0; i < c.flags.size(); ++i) {
            const float x = 100.0f + 300.0f * static_cast<float>(i);
            map.shapes.push_back(simtest::Box(x, 500.0f, x + 32.0f, 532.0f, 6, c.flags[i]));
        }
        core::InstallMap(state, std::move(map));
        state.rngState = c.seed;
        EXPECT_FALSE(core::FindDuelSpawnPairs(state).found) << c.flags.size() << " seed " << c.seed;
        // The ordinary cursor search takes over: with no players every point ties, so point 0 wins
        // and the cursor becomes 1. The unchanged random state shows that no draw was spent on the
        // failed pair lookup.
        EXPECT_EQ(core::ResolveSpawnPosition(state, 0), simtest::DuelSpawnCentre(0));
        EXPECT_EQ(state.rngState, c.seed);
        EXPECT_EQ(state.spawnCursor, 1);
    }
}

struct RulesFixture : ::testing::Test {
    core::GameState state = simtest::FloorState();

    void AddPlayers(int count) {
        for (int id = 0; id < count; ++id) {
            state.world->SpawnPlayerEntity(id, "p", {100.0f + 100.0f * id, simtest::kStandingY});
        }
    }
    core::Entity EntityOf(int id) { return state.world->PlayerEntity(id); }
    // Sets up what the handler reads, zero health and the attacker's id, then calls it directly.
    // Both players must have been added first, and the round check is not part of this call.
    void Defeat(int victim, int attacker) {
        state.world->TryGetMutablePlayerHealth(victim)->hp = 0.0f;
        state.world->TryGetMutablePlayerHealth(victim)->lastAttackerId = attacker;
        core::ecs_internal::HandlePlayerDefeat(*state.world, state, EntityOf(victim));
    }
};

TEST_F(RulesFixture, SelfDefeatScoresNothingAndRespawnsAfterTwoSeconds) {
    AddPlayers(2);
    // Attacker and victim are the same player. The defeat still enters the kill table as 0 by 0,
    // but no point is given, and the attacker id is cleared to -1 so that it cannot carry over to
    // a later defeat.
    Defeat(0, 0);
    auto const* health = state.world->TryGetPlayerHealth(0);
    EXPECT_FALSE(health->alive);
    EXPECT_EQ(health->respawnTimer, 2.0f);
    EXPECT_EQ(health->lastAttackerId, -1);
    EXPECT_EQ(state.world->TryGetPlayerState(0)->score, 0);
    ASSERT_EQ(state.killCount, 1);
    EXPECT_EQ(state.kills[0].killerId, 0);
    EXPECT_EQ(state.kills[0].victimId, 0);
}

TEST_F(RulesFixture, KillTableKeepsSixteenDefeats) {
    AddPlayers(2);
    for (int i = 0; i < 17; ++i) {
        // The previous defeat left the victim dead, so it is revived by hand before each round of
        // the loop.
        state.world->TryGetMutablePlayerHealth(1)->alive = true;
        Defeat(1, 0);
    }
    // The table stops at 16 entries while the score goes on to 17, so the kill count must not be
    // used to work out scores.
    EXPECT_EQ(state.killCount, 16);
    EXPECT_EQ(state.world->TryGetPlayerState(0)->score, 17);
}

TEST_F(RulesFixture, ZCatchCaptorDefeatFreesItsCapturesAndIsCaptured) {
    state.matchMode = 3;
    // Four players are used, but the mode is pinned here so that the outcome does not depend on
    // the player count.
    state.matchModeFixed = true;
    AddPlayers(4);
    Defeat(2, 1);
    Defeat(3, 1);
    ASSERT_EQ(state.world->TryGetPlayerCapture(1)->captured, (std::vector<int32_t>{2, 3}));
    ASSERT_TRUE(state.world->TryGetPlayerCapture(2)->isCaptured);
    // A captive gets timer 0 instead of the usual 2 seconds. A dead player whose timer is already
    // 0 does not come back by itself, so it waits until its captor is defeated.
    EXPECT_EQ(state.world->TryGetPlayerHealth(2)->respawnTimer, 0.0f);

    Defeat(1, 0);
    for (int freed : {2, 3}) {
        EXPECT_FALSE(state.world->TryGetPlayerCapture(freed)->isCaptured) << freed;
        EXPECT_TRUE(state.world->TryGetPlayerHealth(freed)->alive) << freed;
        EXPECT_EQ(state.world->TryGetPlayerCapture(freed)->capturedBy, -1) << freed;
    }
    auto const* captor = state.world->TryGetPlayerCapture(1);
    EXPECT_TRUE(captor->captured.empty());
    EXPECT_TRUE(captor->isCaptured);
    EXPECT_EQ(captor->capturedBy, 0);
    // The winner gets only the captor it defeated. Players 2 and 3 go free instead of passing from
    // player 1 to player 0.
    EXPECT_EQ(state.world->TryGetPlayerCapture(0)->captured, (std::vector<int32_t>{1}));
    EXPECT_EQ(state.world->TryGetPlayerCapture(0)->capturedCount, 1);
    EXPECT_EQ(state.world->TryGetPlayerState(0)->score, 1);
}

TEST(CaptureReference, RemovesEveryOccurrenceKeepingOrder) {
    core::CaptureState capture;
    capture.captured = {4, 2, 4, 7};
    // The return value is how many entries were removed, here the two 4s. The count afterwards is
    // the size of the remaining list, although the test filled in only the list beforehand.
    EXPECT_EQ(core::RemoveCapturedReference(capture, 4), 2);
    EXPECT_EQ(capture.captured, (std::vector<int32_t>{2, 7}));
    EXPECT_EQ(capture.capturedCount, 2);
}

TEST_F(RulesFixture, DuelDecisions) {
    struct Case {
        uint16_t scoreLimit;
        uint16_t timeLimitMinutes;
        float clock;
        int players;
        int score0;
        int score1;
        bool decided;
        int winner;
    };
    // The leader must reach the score limit, and a tie at the limit ends the round with winner -1.
    // An undecided round also shows -1, so the winner means something only together with the
    // round-over flag. The clock is in seconds and the limit in minutes: 2 minutes are reached at
    // exactly 120, not at 119.99.
    const Case cases[] = {
        {5, 0, 0.0f, 2, 5, 4, true, 0},
        {5, 0, 0.0f, 2, 4, 5, true, 1},
        {5, 0, 0.0f, 2, 5, 5, true, -1},
        {5, 0, 0.0f, 2, 4, 4, false, -1},
        {0, 0, 9999.0f, 2, 9, 0, false, -1},   // no limits: a duel never ends
        {0, 2, 130.0f, 1, 3, 0, false, -1},    // alone: no decision after the time limit
        {0, 2, 119.99f, 2, 3, 1, false, -1},
        {0, 2, 120.0f, 2, 3, 1, true, 0},
        {0, 2, 120.0f, 2, 2, 2, true, -1},
    };
    for (Case const& c : cases) {
        state = simtest::FloorState();
        state.scoreLimit = c.scoreLimit;
        state.timeLimitMinutes = c.timeLimitMinutes;
        state.roundClock = c.clock;
        AddPlayers(c.players);
        state.world->TryGetMutablePlayerState(0)->score = c.score0;
        // A one-player row has no player 1 whose score could be set.
        if (c.players > 1) {
            state.world->TryGetMutablePlayerState(1)->score = c.score1;
        }
        core::ecs_internal::CheckRoundWinCondition(*state.world, state);
        EXPECT_EQ(state.roundOver, c.decided) << c.score0 << ":" << c.score1 << " clock " << c.clock;
        EXPECT_EQ(state.winnerId, c.winner) << c.score0 << ":" << c.score1 << " clock " << c.clock;
        if (c.decided) {
            EXPECT_EQ(state.roundResetTimer, 5.0f);
        }
    }
}

TEST_F(RulesFixture, ZCatchWinnerHoldsEveryOtherActivePlayer) {
    AddPlayers(3);  // automatic with three players plays zCatch
    core::ecs_internal::CheckRoundWinCondition(*state.world, state);
    EXPECT_FALSE(state.roundOver);
    // After this defeat player 2 holds one of its two rivals, which is not enough. The round ends
    // only when the second is caught too.
    Defeat(0, 2);
    core::ecs_internal::CheckRoundWinCondition(*state.world, state);
    EXPECT_FALSE(state.roundOver);
    Defeat(1, 2);
    core::ecs_internal::CheckRoundWinCondition(*state.world, state);
    EXPECT_TRUE(state.roundOver);
    EXPECT_EQ(state.winnerId, 2);
}

TEST_F(RulesFixture, TrainingNeverEndsARound) {
    state.matchMode = 1;
    // Ten points against a limit of 1 would decide a duel at once, so the result depends on the
    // training mode alone.
    state.scoreLimit = 1;
    AddPlayers(2);
    state.world->TryGetMutablePlayerState(0)->score = 10;
    core::ecs_internal::CheckRoundWinCondition(*state.world, state);
    EXPECT_FALSE(state.roundOver);
}

}  // namespace
