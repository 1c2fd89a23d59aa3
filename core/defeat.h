#pragma once

#include "core/game_state.h"

namespace core {

// Sets free every player that `capture` holds, each with a full reset at a
// newly chosen point, then empties the list. Does nothing without a world.
void ReleaseCapturedPlayers(GameState& state, CaptureState& capture);

// Removes every occurrence of `id`, keeping the others' order; returns the new size.
int32_t RemoveCapturedReference(CaptureState& capture, int id);

namespace ecs_internal {

// A player's defeat: kill record, score, zCatch capture or respawn timer.
// The entity must hold Position, Velocity, Health, PlayerStateComponent,
// HookComponent and CaptureState.
void HandlePlayerDefeat(GameWorld& world, GameState& state, Entity player);

}  // namespace ecs_internal

}  // namespace core
