#include "core/round_reset.h"

#include <optional>
#include <vector>

#include "core/spawning.h"

namespace core {

void ResetMatchRound(GameState& state) {
    ecs_internal::ResetRound(state, true);
}

namespace ecs_internal {

void ResetRound(GameState& state, bool clearScores) {
    state.roundOver = false;
    state.winnerId = -1;
    state.roundResetTimer = 0.0f;
    state.spawnCursor = 0;
    state.roundClock = 0.0f;

    if (state.world) {
        GameWorld& world = *state.world;
        std::vector<int> ids;
        ids.reserve(kMaxPlayers);
        int active = 0;
        world.VisitPlayers([&](GameWorld::PlayerView const& view) {
            ids.push_back(view.id);
            if (view.health != nullptr && !view.health->inactive) {
                ++active;
            }
        });

        // Two duellists start from the two points of one pair, drawn from the
        // match's random state. Without a seed (a client's copy, a replay) or
        // outside a duel the ordinary spawn choice places them, and the
        // random state is left as it is.
        DuelSpawnPairs pairs;
        uint32_t pointIndex = 0;
        if (active == 2) {
            pairs = FindDuelSpawnPairs(state);
            if (pairs.found) {
                const uint32_t x = NextRandom(state.rngState);
                pointIndex = ((x >> 1) & 1u) * 2u + (x & 1u);
            }
        }

        for (const int id : ids) {
            Position* position = world.TryGetMutablePlayerPosition(id);
            Velocity* velocity = world.TryGetMutablePlayerVelocity(id);
            Health* health = world.TryGetMutablePlayerHealth(id);
            PlayerStateComponent* playerState = world.TryGetMutablePlayerState(id);
            HookComponent* hook = world.TryGetMutablePlayerHook(id);
            CaptureState* capture = world.TryGetMutablePlayerCapture(id);
            if (!position || !velocity || !health || !playerState || !hook || !capture) {
                continue;
            }
            if (clearScores) {
                playerState->score = 0;
            }
            if (health->inactive) {
                continue;
            }
            std::optional<Vec2> spawn;
            if (pairs.found) {
                spawn = pairs.points[pointIndex];
                pointIndex ^= 1u;  // the other point of the same pair
            }
            ResetPlayerForSpawn(state, *position, *velocity, *health, *playerState, *hook, *capture,
                                SpawnResetMode::FullReset, spawn);
        }
        world.ClearProjectiles();
    }

    state.projectiles.fill(ProjectileSnapshot{});
    state.explosions.fill(ExplosionMarker{});
}

}  // namespace ecs_internal

}  // namespace core
