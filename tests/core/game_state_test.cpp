/*
 * Checks the game state as a whole: its defaults, the built-in arena, the choice of match mode,
 * and what moving a state or replacing its map does to the data it owns. The mode follows from the
 * configured value and the number of active players in the world, while the spawn points are a
 * cache drawn from the map by RefreshSpawnCache, so both must stay correct when world or map goes
 * away.
 */
#include "core/game_state.h"

#include <gtest/gtest.h>

#include "core/spawning.h"
#include "sim_fixtures.h"

namespace {

int CountTiles(core::GameMap const& map, core::TileType type) {
    int count = 0;
    for (core::MapTile tile : map.tiles) {
        count += tile.type == static_cast<uint8_t>(type) ? 1 : 0;
    }
    return count;
}

TEST(GameState, DefaultState) {
    core::GameState state;
    EXPECT_EQ(state.winnerId, -1);
    EXPECT_FALSE(state.roundOver);
    // With no players the automatic choice falls back to 2.
    EXPECT_EQ(core::EffectiveMatchMode(state), 2);
    EXPECT_EQ(state.map.tiles.size(), 250000u);
    EXPECT_EQ(CountTiles(state.map, core::TileType::Empty), 250000);
    ASSERT_NE(state.world, nullptr);
    EXPECT_EQ(state.projectiles[0].ownerId, -1);
    EXPECT_EQ(state.kills[15].killerId, -1);
}

TEST(GameState, BuiltInArena) {
    const core::GameState state = core::CreateGameState();
    core::GameMap const& map = state.map;
    EXPECT_EQ(map.revision, 1u);
    EXPECT_FALSE(map.vectorMode);
    EXPECT_EQ(CountTiles(map, core::TileType::Spawn), 6);
    EXPECT_EQ(CountTiles(map, core::TileType::Death), 3);
    EXPECT_EQ(CountTiles(map, core::TileType::TeleIn), 1);
    EXPECT_EQ(CountTiles(map, core::TileType::TeleOut), 1);
    // The arena's own (0, 0) lies at tile (200, 225) of the 500 x 500 grid, so its (8, 44) becomes
    // (208, 269).
    EXPECT_EQ(map.TileTypeAt(200, 225), 1);
    EXPECT_EQ(map.TileTypeAt(201, 226), 0);
    EXPECT_EQ(map.tiles[208 + 269 * 500].extra, 1);  // TeleIn at (8, 44)
    EXPECT_EQ(map.tiles[272 + 244 * 500].extra, 1);  // TeleOut at (72, 19)
    EXPECT_EQ(map.TileTypeAt(252, 245), 2);          // NoHook on row 20
    EXPECT_EQ(map.TileTypeAt(225, 245), 2);          // top of the column-25 wall
    EXPECT_EQ(map.TileTypeAt(225, 250), 1);
    EXPECT_EQ(state.world->Registry().AliveCount(), 0u);
}

TEST(GameState, EffectiveMatchMode) {
    struct Case {
        uint8_t mode;
        bool fixed;
        int players;
        int inactive;
        int expected;
    };
    // Automatic mode yields 3 from three active players up and 2 below that. Mode 1 holds with or
    // without the fixed flag, whereas 2 counts only when fixed: seven players then still give 2.
    const Case cases[] = {
        {2, false, 3, 0, 3},  // a configured duel without the fixed flag is automatic
        {0, true, 3, 0, 3},   // fixed automatic is still automatic
        {0, true, 1, 0, 2},
        {3, true, 1, 0, 3},
        {1, false, 5, 0, 1},
        {1, true, 5, 0, 1},
        {0, false, 3, 1, 2},  // an inactive player does not count
        {2, true, 7, 0, 2},
    };
    for (Case const& c : cases) {
        core::GameState state;
        state.matchMode = c.mode;
        state.matchModeFixed = c.fixed;
        for (int id = 0; id < c.players; ++id) {
            state.world->SpawnPlayerEntity(id, "p", {});
        }
        for (int id = 0; id < c.inactive; ++id) {
            state.world->TryGetMutablePlayerHealth(id)->inactive = true;
        }
        EXPECT_EQ(core::EffectiveMatchMode(state), c.expected)
            << int(c.mode) << " fixed " << c.fixed << " players " << c.players;
    }
}

TEST(GameState, PlayerWithoutHealthCountsAsActive) {
    core::GameState state;
    for (int id = 0; id < 3; ++id) {
        state.world->SpawnPlayerEntity(id, "p", {});
    }
    // Player 0 loses the component altogether and player 1 is marked inactive, so the expected 2
    // is made up of players 0 and 2.
    state.world->Registry().Remove<core::Health>(state.world->PlayerEntity(0));
    state.world->TryGetMutablePlayerHealth(1)->inactive = true;
    EXPECT_EQ(core::CountActivePlayers(state.world.get()), 2);
    EXPECT_EQ(core::EffectiveMatchMode(state), 2);
}

TEST(GameState, MoveLeavesSourceWithoutWorld) {
    core::GameState source = core::CreateGameState();
    source.world->SpawnPlayerEntity(0, "a", {});
    source.world->SpawnPlayerEntity(1, "b", {});
    source.world->SpawnPlayerEntity(2, "c", {});
    source.rngState = 99;
    core::RefreshSpawnCache(source);
    core::GameState target;
    target = std::move(source);
    EXPECT_EQ(source.world, nullptr);
    EXPECT_TRUE(source.map.tiles.empty());
    EXPECT_TRUE(source.spawnPoints.empty());
    // The mode must still be computable without a world: no players are counted, giving 2, and a
    // configured 1 is returned as it is.
    EXPECT_EQ(core::EffectiveMatchMode(source), 2);
    source.matchMode = 1;
    EXPECT_EQ(core::EffectiveMatchMode(source), 1);
    EXPECT_EQ(core::EffectiveMatchMode(target), 3);
    EXPECT_EQ(target.rngState, 99u);
    // The cached spawn points travel with the map, so the target needs no refresh.
    EXPECT_EQ(target.spawnPoints.size(), 6u);
    EXPECT_EQ(target.map.tiles.size(), 250000u);

    const core::GameState constructed(std::move(target));
    EXPECT_EQ(target.world, nullptr);
    EXPECT_TRUE(target.map.tiles.empty());
    ASSERT_NE(constructed.world, nullptr);
    EXPECT_TRUE(constructed.world->HasPlayer(2));
    EXPECT_EQ(constructed.map.TileTypeAt(200, 225), 1);
}

// A replaced map must not keep the old map's spawn points, even when both
// maps carry the same revision.
TEST(GameState, InstallMapForgetsSpawnCacheOfSameRevision) {
    core::GameState state = core::CreateGameState();
    core::RefreshSpawnCache(state);
    ASSERT_EQ(state.spawnPoints.size(), 6u);
    core::GameMap other = simtest::FloorMap();
    simtest::SetTile(other, 3, 4, core::TileType::Spawn);
    // Guards the premise: with equal revisions, comparing revision numbers cannot reveal the swap,
    // so InstallMap itself has to invalidate the cache.
    ASSERT_EQ(other.revision, state.map.revision);
    core::InstallMap(state, std::move(other));
    core::RefreshSpawnCache(state);
    ASSERT_EQ(state.spawnPoints.size(), 1u);
    // Spawn points are tile centres: tile (3, 4) gives (112, 144).
    EXPECT_EQ(state.spawnPoints[0], (core::Vec2{3.5f * 32.0f, 4.5f * 32.0f}));
}

}  // namespace
