/*
 * Chooses where a player appears and puts the player's components into their starting state.
 * ResetPlayerForSpawn uses the point it is given or asks ResolveSpawnPosition, which tries the
 * duel pairs first, then the map's cached spawn points, then the fixed SPAWN_POINTS. Duel choices
 * advance the random state and the others move the spawn cursor. Both are kept in GameState, so
 * equal states lead to equal spawns.
 */
#include "core/spawning.h"

#include <algorithm>
#include <vector>

#include "core/hook_rest.h"
#include "core/portal_clear.h"

namespace core {

// A xorshift step: state 1 becomes 270369. Zero would stay zero for good, which lets
// FindDuelSpawnPairs read it as having no seed; a non-zero state never turns into zero.
uint32_t NextRandom(uint32_t& state) {
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// The cache holds while the map revision is unchanged. An empty list doesn't count as cached, so a
// map with no spawns is scanned again on every call.
void RefreshSpawnCache(GameState& state) {
    if (state.spawnPointsRevision == state.map.revision && !state.spawnPoints.empty()) {
        return;
    }
    state.spawnPoints.clear();
    state.spawnPoints.reserve(8);
    GameMap const& map = state.map;
    if (map.vectorMode) {
        for (MapShape const& shape : map.shapes) {
            if (shape.type == static_cast<uint8_t>(TileType::Spawn)) {
                state.spawnPoints.push_back(shape.Center());
            }
        }
    } else {
        for (int y = 0; y < map.height; ++y) {
            for (int x = 0; x < map.width; ++x) {
                const MapTile tile = map.tiles[static_cast<size_t>(x) + static_cast<size_t>(y) * map.width];
                if (tile.type == static_cast<uint8_t>(TileType::Spawn)) {
                    // The half tile moves the point from the tile's corner to its centre.
                    state.spawnPoints.push_back({(static_cast<float>(x) + 0.5f) * kTileSize,
                                                 (static_cast<float>(y) + 0.5f) * kTileSize});
                }
            }
        }
    }
    state.spawnPointsRevision = map.revision;
}

// Flags 1 and 2 name the pair, and each pair fills two neighbouring slots: the second shape with
// flags 2 lands in slot 1 * 2 + 1 = 3. Flipping the lowest bit of a slot therefore gives its
// partner, which ResetRound relies on.
DuelSpawnPairs DuelSpawnPairTable(GameMap const& map) {
    DuelSpawnPairs pairs;
    if (!map.vectorMode) {
        return pairs;
    }
    int counts[2] = {0, 0};
    for (MapShape const& shape : map.shapes) {
        if (shape.type != static_cast<uint8_t>(TileType::Spawn)) {
            continue;
        }
        if (shape.flags != 1 && shape.flags != 2) {
            return pairs;
        }
        const int pair = shape.flags - 1;
        // A third point in one pair, like an unknown flag above, rejects the whole table by
        // returning before found is set.
        if (counts[pair] >= 2) {
            return pairs;
        }
        pairs.points[static_cast<size_t>(pair * 2 + counts[pair])] = shape.Center();
        ++counts[pair];
    }
    pairs.found = counts[0] == 2 && counts[1] == 2;
    return pairs;
}

DuelSpawnPairs FindDuelSpawnPairs(GameState& state) {
    if (state.rngState == 0 || !state.map.vectorMode ||
        EffectiveMatchMode(state) != static_cast<uint8_t>(MatchMode::Duel)) {
        return {};
    }
    RefreshSpawnCache(state);
    // Two full pairs need exactly four points, so other maps are ruled out before the table is
    // built.
    if (state.spawnPoints.size() != 4) {
        return {};
    }
    return DuelSpawnPairTable(state.map);
}

namespace {

float DistanceSquared(Vec2 a, Vec2 b) {
    const Vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

// The other living, free players: the ones a new spawn keeps away from.
std::vector<Vec2> OtherPlayerPositions(GameState const& state, int id) {
    std::vector<Vec2> positions;
    if (!state.world) {
        return positions;
    }
    state.world->VisitPlayers([&](GameWorld::PlayerView const& view) {
        // The player being placed is left out, since its own old position must not push it away.
        if (view.id == id || !view.position || !view.health || !view.capture) {
            return;
        }
        if (view.health->alive && view.health->hp > 0.0f && !view.capture->isCaptured) {
            positions.push_back(view.position->value);
        }
    });
    return positions;
}

}  // namespace

Vec2 ResolveSpawnPosition(GameState& state, int id) {
    RefreshSpawnCache(state);
    const std::vector<Vec2> others = OtherPlayerPositions(state, id);

    if (others.size() <= 1) {
        const DuelSpawnPairs pairs = FindDuelSpawnPairs(state);
        if (pairs.found) {
            // One number is drawn whether or not there is an opponent. Alone, its two low bits
            // pick among all four points; against an opponent, its lowest bit picks one of the two
            // farthest.
            const uint32_t x = NextRandom(state.rngState);
            if (others.empty()) {
                return pairs.points[x & 3u];
            }
            std::array<size_t, 4> order = {0, 1, 2, 3};
            // Stable, so points at equal distance keep their table order and the result is the
            // same on every run.
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return DistanceSquared(pairs.points[a], others[0]) > DistanceSquared(pairs.points[b], others[0]);
            });
            return pairs.points[order[x & 1u]];
        }
    }

    Vec2 const* candidates = state.spawnPoints.empty() ? SPAWN_POINTS.data() : state.spawnPoints.data();
    const size_t count = state.spawnPoints.empty() ? SPAWN_POINTS.size() : state.spawnPoints.size();
    // A negative cursor never comes from the rules, but keep the index in range anyway.
    const int32_t signedCount = static_cast<int32_t>(count);
    // The signed count matters, as an unsigned one would turn a negative cursor into a huge
    // number. Cursor -1 with 8 points gives (-1 + 8) % 8 = 7.
    const size_t start = static_cast<size_t>(((state.spawnCursor % signedCount) + signedCount) % signedCount);

    if (others.empty()) {
        state.spawnCursor += 1;
        return candidates[start];
    }
    size_t best = start;
    // Below any squared distance, so a point right on top of a player can still be chosen if
    // nothing is better.
    float bestDistance = -1.0f;
    for (size_t i = 0; i < count; ++i) {
        const size_t d = (start + i) % count;
        float nearest = DistanceSquared(candidates[d], others[0]);
        for (size_t k = 1; k < others.size(); ++k) {
            nearest = std::min(nearest, DistanceSquared(candidates[d], others[k]));
        }
        // Keeps the point whose nearest player is farthest away. A tie stays with the point met
        // first from the cursor.
        if (nearest > bestDistance) {
            bestDistance = nearest;
            best = d;
        }
    }
    // The next search starts just after this point; a value equal to the count wraps to 0 on use.
    state.spawnCursor = static_cast<int32_t>(best) + 1;
    return candidates[best];
}

namespace ecs_internal {

void ResetPlayerForSpawn(GameState& state, Position& position, Velocity& velocity, Health& health,
                         PlayerStateComponent& playerState, HookComponent& hook, CaptureState& capture,
                         SpawnResetMode mode, std::optional<Vec2> spawn) {
    health.hp = health.maxHp;
    health.alive = true;
    health.respawnTimer = 0.0f;
    health.lastAttackerId = -1;

    capture.isCaptured = false;
    capture.capturedBy = -1;
    // Other modes keep the list of captured players, its count and the fire cooldown.
    if (mode == SpawnResetMode::FullReset) {
        capture.captured.clear();
        capture.capturedCount = 0;
        playerState.fireCooldown = 0.0f;
    }

    ClearPlayerPortals(playerState);
    playerState.ammo = 5;
    playerState.reloadTimer = 0.0f;
    playerState.shotHistory = 0;

    // A point passed in leaves the random state and the cursor untouched.
    const Vec2 point = spawn ? *spawn : ResolveSpawnPosition(state, playerState.id);

    position.value = point;
    CountDiscontinuousMove(playerState);
    // The jump to the spawn is not travel, so the old place must not serve as the previous
    // position.
    playerState.previousPositionValid = false;
    velocity.value = {0.0f, 0.0f};

    ResetHook(hook, point);
    hook.held = false;

    playerState.jumpsLeft = static_cast<int32_t>(playerState.airJumps) + 1;
    playerState.jumpFlags = 0;
    playerState.jumpHeld = false;
    playerState.touching = false;
    playerState.touchingLeft = false;

    // The aim offset is relative to the player, so the aim point has to follow the new position.
    playerState.aimPoint = playerState.aimOffset + point;
}

}  // namespace ecs_internal

}  // namespace core
