/*
 * Wipes portal state for one player or for all, and resets hooks whose rope runs through a portal,
 * since such a path would outlive the portals it follows.
 */
#include "core/portal_clear.h"

#include "core/game_state.h"

namespace core {

void ClearPlayerPortals(PlayerStateComponent& state) {
    state.portals = {};
    state.portalSerial = 0;
    state.portalButtons = 0;
    state.exitGuard = PortalExitGuard{};
}

void ClearAllPortals(GameState& state) {
    if (!state.world) {
        return;
    }
    // Runs on every step outside training, so it walks the storage directly.
    WorldRegistry& registry = state.world->Registry();
    auto& states = registry.Storage<PlayerStateComponent>();
    for (size_t i = states.Size(); i-- > 0;) {
        ClearPlayerPortals(states.At(i));
        const Entity entity = states.EntityAt(i);
        HookComponent* hook = registry.TryGet<HookComponent>(entity);
        if (hook != nullptr && hook->path.count > 0) {
            // Saved across the reset so that the hook's held flag survives. The tip returns to the
            // player, or to the origin if it has no position.
            const bool held = hook->held;
            *hook = HookComponent{};
            hook->held = held;
            hook->hookedPlayer = -1;
            Position const* position = registry.TryGet<Position>(entity);
            hook->tip = position != nullptr ? position->value : Vec2{};
        }
    }
}

}  // namespace core
