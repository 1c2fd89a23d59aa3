#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/game_map.h"
#include "core/game_world.h"
#include "core/match_records.h"
#include "core/vec2.h"

namespace core {

enum class MatchMode : uint8_t {
    Automatic = 0,
    Training = 1,
    Duel = 2,
    ZCatch = 3,
};

// The whole simulated match. It owns its map, spawn cache and world, so it is
// moved, never copied: a second state (prediction, replays) is built member
// by member with a copy of the world.
struct GameState {
    GameMap map;
    int32_t spawnCursor = 0;
    bool roundOver = false;
    bool portalsEnabled = false;  // honoured only in training; the step clears it otherwise
    int32_t winnerId = -1;
    float roundResetTimer = 0.0f;
    uint8_t matchMode = 0;  // a MatchMode value
    uint16_t scoreLimit = 0;
    uint16_t timeLimitMinutes = 0;
    bool matchModeFixed = false;
    float roundClock = 0.0f;
    std::array<ProjectileSnapshot, kMaxProjectileSnapshots> projectiles{};
    std::array<ExplosionMarker, kMaxExplosionMarkers> explosions{};
    std::array<KillRecord, kMaxKillRecords> kills{};
    int32_t killCount = 0;
    std::array<HitRecord, kMaxHitRecords> hits{};
    int32_t hitCount = 0;
    std::vector<Vec2> spawnPoints;
    uint32_t spawnPointsRevision = 0;
    uint32_t rngState = 0;  // 0 keeps the duel spawn-pair draw off
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();

    GameState() = default;
    ~GameState() = default;
    GameState(GameState const&) = delete;
    GameState& operator=(GameState const&) = delete;
    GameState(GameState&& other) noexcept;
    GameState& operator=(GameState&& other) noexcept;
};

// Puts a new map into the state and forgets the spawn points of the old one.
// The spawn cache is keyed by revision alone and a fresh map usually starts
// at revision 1 again, so every map replacement must go through here.
void InstallMap(GameState& state, GameMap map);

// A default state whose map is the built-in arena; the world is empty.
GameState CreateGameState();

// The rules that apply now: 1 training, 2 duel or 3 zCatch.
uint8_t EffectiveMatchMode(GameState const& state);

// The number of players that count for the rules: no Health, or not inactive.
int CountActivePlayers(GameWorld const* world);

}  // namespace core
