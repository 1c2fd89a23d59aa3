#pragma once

#include <array>
#include <optional>

#include "core/game_state.h"

namespace core {

// Used when the map has no spawn tile or shape.
inline constexpr std::array<Vec2, 6> SPAWN_POINTS = {
    Vec2{384.0f, 1408.0f}, Vec2{1344.0f, 1408.0f}, Vec2{2560.0f, 1408.0f},
    Vec2{1120.0f, 1056.0f}, Vec2{1760.0f, 608.0f}, Vec2{640.0f, 832.0f},
};

// Pair 0 is points[0] and points[1], pair 1 is points[2] and points[3].
struct DuelSpawnPairs {
    std::array<Vec2, 4> points{};
    bool found = false;
};

// The match's xorshift generator (shifts 13, 17, 5); stores and returns the next value.
uint32_t NextRandom(uint32_t& state);

void RefreshSpawnCache(GameState& state);
// The map's duel pair table alone: a shape map whose spawn shapes carry pair
// number 1 or 2 in their flags, exactly two of each.
DuelSpawnPairs DuelSpawnPairTable(GameMap const& map);
// The pair table when the duel placement is in play: a seeded random state,
// duel rules and exactly four spawn points.
DuelSpawnPairs FindDuelSpawnPairs(GameState& state);
// Where player `id` is placed; may advance spawnCursor or rngState.
Vec2 ResolveSpawnPosition(GameState& state, int id);

namespace ecs_internal {

enum class SpawnResetMode : uint8_t {
    Respawn = 0,    // a defeated player comes back
    FullReset = 1,  // round start or a captured player set free: also drops its captures
};

void ResetPlayerForSpawn(GameState& state, Position& position, Velocity& velocity, Health& health,
                         PlayerStateComponent& playerState, HookComponent& hook, CaptureState& capture,
                         SpawnResetMode mode, std::optional<Vec2> spawn);

}  // namespace ecs_internal

}  // namespace core
