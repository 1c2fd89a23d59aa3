/*
 * Settles what happens when a player is defeated: its captives are freed, its tie to a captor is
 * cut, the kill is recorded and the killer scores. The victim then ends up either captured by the
 * killer, in ZCatch mode, or with a respawn timer running. A capture is stored on both sides, as
 * an id in the captor's list and as capturedBy on the captive, so the steps here change both.
 */
#include "core/defeat.h"

#include <algorithm>

#include "core/hook_rest.h"
#include "core/portal_clear.h"
#include "core/spawning.h"

namespace core {

void ReleaseCapturedPlayers(GameState& state, CaptureState& capture) {
    if (capture.captured.empty() || !state.world) {
        return;
    }
    GameWorld& world = *state.world;
    WorldRegistry& registry = world.Registry();
    // Copied first: a freed player's reset may look at this list's owner.
    const std::vector<int32_t> held = capture.captured;
    for (int32_t id : held) {
        const Entity entity = world.PlayerEntity(id);
        if (entity == kNullEntity) {
            // Ids without an entity, or with a component missing, are not reset, yet they still
            // leave the list when it is cleared after the loop.
            continue;
        }
        Position* position = registry.TryGet<Position>(entity);
        Velocity* velocity = registry.TryGet<Velocity>(entity);
        HookComponent* hook = registry.TryGet<HookComponent>(entity);
        PlayerStateComponent* playerState = registry.TryGet<PlayerStateComponent>(entity);
        Health* health = registry.TryGet<Health>(entity);
        CaptureState* heldCapture = registry.TryGet<CaptureState>(entity);
        if (!position || !velocity || !hook || !playerState || !health || !heldCapture) {
            continue;
        }
        ecs_internal::ResetPlayerForSpawn(state, *position, *velocity, *health, *playerState, *hook, *heldCapture,
                                          ecs_internal::SpawnResetMode::FullReset, std::nullopt);
    }
    capture.captured.clear();
    capture.capturedCount = 0;
}

int32_t RemoveCapturedReference(CaptureState& capture, int id) {
    // Removes every occurrence, and an absent id changes nothing. The count is taken from the size
    // instead of being decremented: removing 5 from {3, 5, 5} leaves {3} and returns 1.
    capture.captured.erase(std::remove(capture.captured.begin(), capture.captured.end(), id), capture.captured.end());
    capture.capturedCount = static_cast<int32_t>(capture.captured.size());
    return capture.capturedCount;
}

namespace ecs_internal {

void HandlePlayerDefeat(GameWorld& world, GameState& state, Entity player) {
    WorldRegistry& registry = world.Registry();
    Position* position = registry.TryGet<Position>(player);
    Velocity* velocity = registry.TryGet<Velocity>(player);
    Health* health = registry.TryGet<Health>(player);
    PlayerStateComponent* playerState = registry.TryGet<PlayerStateComponent>(player);
    HookComponent* hook = registry.TryGet<HookComponent>(player);
    CaptureState* capture = registry.TryGet<CaptureState>(player);
    // Checked before anything is changed, so an entity lacking one of the six components is left
    // exactly as it was.
    if (!position || !velocity || !health || !playerState || !hook || !capture) {
        return;
    }
    const uint8_t mode = EffectiveMatchMode(state);
    const int32_t id = playerState->id;

    ClearPlayerPortals(*playerState);
    health->alive = false;
    ResetHook(*hook, position->value);
    playerState->fireCooldown = 0.0f;

    // Done before the victim's own capture is decided, so its captives are not left held by a
    // player who is now captive too.
    ReleaseCapturedPlayers(state, *capture);

    if (capture->capturedBy >= 0) {
        // The captor may also be the killer; the id is then removed here and can be added again
        // below.
        if (CaptureState* captor = world.TryGetMutablePlayerCapture(capture->capturedBy)) {
            RemoveCapturedReference(*captor, id);
        }
        capture->capturedBy = -1;
    }

    // Has to be read before lastAttackerId is reset further down. It stays -1 when there is no
    // attacker, and the kill record stores that value too.
    const int32_t killer = health->lastAttackerId;
    velocity->value = {0.0f, 0.0f};
    playerState->touching = false;
    playerState->touchingLeft = false;

    // A negative count, from a state filled outside the rules, would write before the table.
    if (state.killCount <= kMaxKillRecords - 1 && state.killCount >= 0) {
        state.kills[static_cast<size_t>(state.killCount)] = KillRecord{killer, id};
        state.killCount += 1;
    }

    capture->isCaptured = false;
    capture->capturedBy = -1;

    // A self-inflicted defeat scores nothing: if player 4 was last hit by 4, the kill is recorded
    // as {4, 4} and the respawn timer is set.
    if (killer >= 0 && killer != id) {
        if (PlayerStateComponent* killerState = world.TryGetMutablePlayerState(killer)) {
            killerState->score += 1;
            Health const* killerHealth = world.TryGetPlayerHealth(killer);
            CaptureState* killerCapture = world.TryGetMutablePlayerCapture(killer);
            // The point is already given by now, so a killer who is dead or captured still scores
            // but cannot take a captive.
            if (mode == static_cast<uint8_t>(MatchMode::ZCatch) && killerHealth && killerHealth->alive &&
                killerHealth->hp > 0.0f && killerCapture && !killerCapture->isCaptured) {
                if (std::find(killerCapture->captured.begin(), killerCapture->captured.end(), id) ==
                    killerCapture->captured.end()) {
                    killerCapture->captured.push_back(id);
                }
                killerCapture->capturedCount = static_cast<int32_t>(killerCapture->captured.size());
                capture->isCaptured = true;
                capture->capturedBy = killer;
                capture->capturedCount = 0;
                health->lastAttackerId = -1;
                // The early return keeps this at zero; falling through would start the respawn
                // timer for a captured player.
                health->respawnTimer = 0.0f;
                return;
            }
        }
    }

    // Reached whenever no capture took place: no killer, a self-kill, a killer without player
    // state, another mode, or a killer unable to hold captives.
    capture->capturedCount = 0;
    health->lastAttackerId = -1;
    health->respawnTimer = 2.0f;
}

}  // namespace ecs_internal

}  // namespace core
