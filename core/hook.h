#pragma once

#include "core/game_state.h"
#include "core/portals.h"

namespace core {

inline constexpr float kHookSpeed = 4000.0f;      // units per second
inline constexpr float kHookThrowReach = 42.0f;   // extension on the step of the press
inline constexpr float kHookRopeLength = 380.0f;  // straight or along the portal path

// Keeps rope paths right when player `moverId` passes `crossing`: its own rope
// now leaves it through the exit portal, and a rope holding it reaches it
// through the entry portal. Either way a passage back through the rope's end
// portal removes that passage instead of adding one.
void RebaseHookPaths(GameState& state, int moverId, PortalCrossing const& crossing);

namespace ecs_internal {

// One step of one player's grappling hook: throw, flight, attachment and release.
// Writes only `hook`.
void UpdateHook(GameWorld& world, GameState& state, Entity player, float dt, InputState const& input,
                HookComponent& hook);

// Pulls an anchor that landed inside blocking terrain back towards `from`,
// one unit at a time, at most 8 units.
Vec2 ClampHookAnchorOutsideSolids(GameMap const& map, Vec2 from, Vec2 anchor);

}  // namespace ecs_internal

}  // namespace core
