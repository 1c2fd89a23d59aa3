/*
 * Adds and removes players, switches them in and out of spectating, and restarts the round when
 * that changes the match. The three changing functions read the effective mode first, apply the
 * change, read the mode again and reset the round if it differs, so the first read must stay ahead
 * of the change. A leaving player's captures are undone while its components still exist.
 */
#include "core/player_presence.h"

#include <cstdio>
#include <random>

#include "core/defeat.h"
#include "core/hook_rest.h"
#include "core/round_reset.h"
#include "core/spawning.h"

namespace core {
namespace {

// Dead players count too, since only the inactive flag is tested.
int CountPlayingRobots(GameWorld const& world) {
    int count = 0;
    world.VisitPlayers([&](GameWorld::PlayerView const& view) {
        if (view.health != nullptr && !view.health->inactive) {
            ++count;
        }
    });
    return count;
}

// Borrowed pointers into the world's component storage. They hold only until that storage changes,
// so they must be fetched again after anything that may move it.
struct PlayerParts {
    Position* position = nullptr;
    Velocity* velocity = nullptr;
    Health* health = nullptr;
    PlayerStateComponent* state = nullptr;
    HookComponent* hook = nullptr;
    CaptureState* capture = nullptr;

    bool Complete() const { return position && velocity && health && state && hook && capture; }
};

PlayerParts PartsOf(GameWorld& world, int id) {
    return {world.TryGetMutablePlayerPosition(id), world.TryGetMutablePlayerVelocity(id),
            world.TryGetMutablePlayerHealth(id),   world.TryGetMutablePlayerState(id),
            world.TryGetMutablePlayerHook(id),     world.TryGetMutablePlayerCapture(id)};
}

// Sets the player's captives free and takes it off its captor's list.
void LeaveCaptures(GameState& state, int id, CaptureState& capture) {
    ReleaseCapturedPlayers(state, capture);
    if (capture.capturedBy >= 0 && state.world) {
        if (CaptureState* captor = state.world->TryGetMutablePlayerCapture(capture.capturedBy)) {
            RemoveCapturedReference(*captor, id);
        }
    }
}

}  // namespace

void SpawnPlayer(GameState& state, int id) {
    const uint8_t modeBefore = EffectiveMatchMode(state);
    char name[kPlayerNameSize] = {};
    std::snprintf(name, sizeof name, "Player %d", id);
    if (!state.world) {
        state.world = std::make_unique<GameWorld>();
    }
    // Read before the entity is created, because afterwards the answer would be true for everyone.
    // It keeps the re-creation of a present player from restarting a duel.
    const bool existed = state.world->HasPlayer(id);
    const Vec2 position = ResolveSpawnPosition(state, id);
    state.world->SpawnPlayerEntity(id, name, position);

    if (EffectiveMatchMode(state) != modeBefore) {
        ecs_internal::ResetRound(state, true);
        // The full reset already covers the duel case, so returning here avoids a second one.
        return;
    }
    if (!existed && DuelSpawnPairTable(state.map).found && CountPlayingRobots(*state.world) == 2) {
        ecs_internal::ResetRound(state, false);
    }
}

void RemovePlayer(GameState& state, int id) {
    if (!state.world || !state.world->HasPlayer(id)) {
        return;
    }
    const uint8_t modeBefore = EffectiveMatchMode(state);
    if (CaptureState* capture = state.world->TryGetMutablePlayerCapture(id)) {
        LeaveCaptures(state, id, *capture);
    }
    state.world->RemovePlayerEntity(id);
    if (EffectiveMatchMode(state) != modeBefore) {
        ecs_internal::ResetRound(state, true);
    }
}

bool IsPlayerSpectating(GameState const& state, int id) {
    if (!state.world) {
        return false;
    }
    Health const* health = state.world->TryGetPlayerHealth(id);
    return health != nullptr && health->inactive;
}

void SetPlayerSpectating(GameState& state, int id, bool spectating) {
    if (!state.world || !state.world->HasPlayer(id)) {
        return;
    }
    PlayerParts parts = PartsOf(*state.world, id);
    // Asking for the state the player is already in does nothing, so a repeated call neither
    // respawns the player nor restarts the round.
    if (!parts.Complete() || parts.health->inactive == spectating) {
        return;
    }
    const uint8_t modeBefore = EffectiveMatchMode(state);
    parts.health->inactive = spectating;
    if (spectating) {
        LeaveCaptures(state, id, *parts.capture);
        // Releasing captives respawns other robots, which may move storages.
        parts = PartsOf(*state.world, id);
        parts.capture->isCaptured = false;
        parts.capture->capturedBy = -1;
        parts.health->hp = 0.0f;
        parts.health->alive = false;
        // With alive false and the timer at 0, OwnMovement has no countdown to run and does not
        // respawn the spectator.
        parts.health->respawnTimer = 0.0f;
        parts.health->lastAttackerId = -1;
        parts.velocity->value = {0.0f, 0.0f};
        ecs_internal::ResetHook(*parts.hook, parts.position->value);
        parts.hook->held = false;
        parts.state->fireCooldown = 0.0f;
        parts.state->touching = false;
        parts.state->touchingLeft = false;
    } else {
        ecs_internal::ResetPlayerForSpawn(state, *parts.position, *parts.velocity, *parts.health, *parts.state,
                                          *parts.hook, *parts.capture, ecs_internal::SpawnResetMode::FullReset,
                                          std::nullopt);
    }
    if (EffectiveMatchMode(state) != modeBefore) {
        ecs_internal::ResetRound(state, true);
    }
}

void EnableRandomDuelSpawns(GameState& state) {
    std::random_device device("default");
    uint32_t seed = static_cast<uint32_t>(device());
    // A drawn 0 becomes 1, so rngState is never set to zero here.
    if (seed == 0) {
        seed = 1;
    }
    state.rngState = seed;
}

}  // namespace core
