#pragma once

#include "core/game_state.h"

namespace core::ecs_internal {

// The result of a player's move through its portals.
struct PortalMove {
    Vec2 position{};
    Vec2 velocity{};  // units per second, before the speed cap
    bool contact = false;
    bool passed = false;  // false: no portal was passed and the caller moves plainly
};

// Moves player `id` from `position` by `travel` through active portals, carrying
// `portalVelocity` (the velocity before the horizontal slowdown) through them.
PortalMove MoveThroughPortals(GameWorld& world, GameState& state, int id, PlayerStateComponent& playerState,
                              Vec2 position, Vec2 travel, Vec2 portalVelocity);

}  // namespace core::ecs_internal
