// Stand-ins for the hook, projectile and portal systems, which are built
// separately. Each keeps its real signature so the step calls it in its
// final place; replacing a function here means deleting it from this file.
#include "core/hook.h"
#include "core/hook_rest.h"
#include "core/portal_move.h"
#include "core/portals.h"
#include "core/projectiles.h"

namespace core {

bool FindPortalPlacement(GameState const&, int, int, Vec2, Vec2, Portal&) { return false; }

namespace ecs_internal {

// Until the hook is built it stays at rest with the player, so it never pulls.
void UpdateHook(GameWorld& world, GameState&, Entity player, float, InputState const& input, HookComponent& hook) {
    Position const* position = world.Registry().TryGet<Position>(player);
    hook.held = input.hook != 0;
    ResetHook(hook, position != nullptr ? position->value : hook.tip);
}

void FireProjectiles(GameWorld&, GameState&, float) {}

void UpdateProjectiles(GameWorld&, GameState&, float) {}

PortalMove MoveThroughPortals(GameWorld&, GameState&, int, PlayerStateComponent&, Vec2 position, Vec2, Vec2 velocity) {
    PortalMove move;
    move.position = position;
    move.velocity = velocity;
    return move;
}

}  // namespace ecs_internal

}  // namespace core
