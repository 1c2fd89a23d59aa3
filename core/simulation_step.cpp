/*
 * Advances the match by one step. While a round is over, UpdatePhysics only runs the countdown and
 * then resets the round; otherwise it assigns inputs, updates portals, moves the players and runs
 * CombatSystem. The order matters: portal placement reads the input and latch that AssignInputs
 * has just stored, and the win check comes last so that it judges the scores and captures this
 * step leaves behind.
 */
#include "core/simulation_step.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/player_movement.h"
#include "core/portals.h"
#include "core/projectiles.h"
#include "core/round_reset.h"
#include "core/round_rules.h"
#include "core/spawning.h"

namespace core {

namespace {

// Input assignment with the scripted walk and the release latch.
void AssignInputs(GameWorld& world, InputTable const& inputs) {
    // A player without an entry for this step gets a default input, so the previous step's buttons
    // are not carried over.
    world.Registry().Each<PlayerStateComponent, InputComponent>(
        [&](Entity, PlayerStateComponent& playerState, InputComponent& component) {
            const int id = playerState.id;
            InputState input{};
            uint8_t present = 0;
            if (id >= 0 && id < kMaxPlayers && inputs.present[static_cast<size_t>(id)] != 0) {
                input = inputs.slots[static_cast<size_t>(id)];
                present = inputs.present[static_cast<size_t>(id)];
            }
            if (playerState.autoWalk) {
                // Set on every step of the walk, so the latch is still on when the walk ends.
                playerState.inputLatch = true;
                input.left = 0;
                input.right = playerState.autoWalkRight ? 1 : 0;
            }
            if (playerState.inputLatch) {
                // After a scripted sequence jump, hook and fire act again only
                // once all three have been let go; portal buttons do not count.
                if (!playerState.autoWalk && input.jump == 0 && input.hook == 0 && input.fire == 0) {
                    playerState.inputLatch = false;
                }
                // This also runs on the step that releases the latch, so a portal button held then
                // first counts on the next step. Left and right pass through.
                input.jump = 0;
                input.hook = 0;
                input.fire = 0;
                input.portalA = 0;
                input.portalB = 0;
            }
            component.input = input;
            // The filtered input is stored, so later readers don't see presses that the latch has
            // blanked.
            playerState.lastInput = input;
            playerState.lastInputPresent = present != 0;
        });
}

}  // namespace

void UpdatePortalPlacement(GameState& state) {
    if (!state.world) {
        return;
    }
    GameWorld& world = *state.world;
    int ids[kMaxPlayers];
    size_t count = 0;
    world.VisitPlayers([&](GameWorld::PlayerView const& view) {
        if (count < std::size(ids)) {
            ids[count++] = view.id;
        }
    });
    // Sorting by id makes the outcome independent of the order in which the world visits players;
    // a portal placed for one player is already in the state when the next is handled.
    std::sort(ids, ids + count);
    for (size_t i = 0; i < count; ++i) {
        const int id = ids[i];
        PlayerStateComponent* playerState = world.TryGetMutablePlayerState(id);
        Position const* position = world.TryGetPlayerPosition(id);
        Health const* health = world.TryGetPlayerHealth(id);
        CaptureState const* capture = world.TryGetPlayerCapture(id);
        if (!playerState || !position || !health || !capture) {
            continue;
        }
        if (!health->alive || health->hp <= 0.0f || capture->isCaptured) {
            ClearPlayerPortals(*playerState);
            continue;
        }
        const uint8_t mask = static_cast<uint8_t>(((playerState->lastInput.portalB != 0 ? 1 : 0) << 1) |
                                                  (playerState->lastInput.portalA != 0 ? 1 : 0));
        // Bit 0 is portalA and bit 1 is portalB. If A was held before and both are held now, 3 &
        // ~1 leaves 2, so only B places a portal.
        const uint8_t pressed = static_cast<uint8_t>(mask & ~playerState->portalButtons);
        // Stored before the permission check, so a button already held when portals become allowed
        // doesn't count as a fresh press.
        playerState->portalButtons = mask;
        if (!playerState->portalsAllowed || playerState->autoWalk || playerState->inputLatch) {
            continue;
        }
        for (int index = 0; index < 2; ++index) {
            if ((pressed & (1u << index)) == 0) {
                continue;
            }
            Portal portal;
            // If no place is found, the old portal and the serial stay as they were.
            if (FindPortalPlacement(state, id, index, position->value, playerState->aimOffset, portal)) {
                playerState->portals[static_cast<size_t>(index)] = portal;
                playerState->portalSerial += 1;
            }
        }
    }
}

namespace ecs {

void CombatSystem(GameWorld& world, GameState& state, float dt) {
    // In a duel the clock waits for a second player, so the time limit doesn't run down for one
    // alone.
    const size_t players = world.Registry().Storage<PlayerStateComponent>().Size();
    if (!state.roundOver && (EffectiveMatchMode(state) != static_cast<uint8_t>(MatchMode::Duel) || players >= 2)) {
        state.roundClock += dt;
    }
    ecs_internal::FireProjectiles(world, state, dt);
    ecs_internal::UpdateProjectiles(world, state, dt);
    for (ExplosionMarker& marker : state.explosions) {
        if (marker.active) {
            marker.timeLeft -= dt;
            if (marker.timeLeft <= 0.0f) {
                marker.active = false;
            }
        }
    }
    ecs_internal::CheckRoundWinCondition(world, state);
}

}  // namespace ecs

void UpdatePhysics(GameState& state, float dt, InputTable const& inputs) {
    state.hitCount = 0;
    if (state.roundOver) {
        // At 0.02 seconds a step, the 5 second delay lasts about 250 steps, during which nothing
        // moves.
        state.roundResetTimer -= dt;
        if (state.roundResetTimer > 0.0f) {
            return;
        }
        // A duel starts again from 0; in other modes the scores carry over into the next round.
        ecs_internal::ResetRound(state, EffectiveMatchMode(state) == static_cast<uint8_t>(MatchMode::Duel));
        return;
    }
    if (!state.world) {
        state.world = std::make_unique<GameWorld>();
    }
    GameWorld& world = *state.world;
    AssignInputs(world, inputs);
    if (state.portalsEnabled && state.matchMode == static_cast<uint8_t>(MatchMode::Training)) {
        UpdatePortalPlacement(state);
    } else {
        // The switch itself is turned off, so returning to Training doesn't bring portals back by
        // itself.
        state.portalsEnabled = false;
        ClearAllPortals(state);
    }
    ecs::MovementSystem(world, state, dt);
    ecs::CombatSystem(world, state, dt);
}

}  // namespace core
