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
    state.world->VisitPlayers([](GameWorld::PlayerView const& view) {
        ClearPlayerPortals(*view.state);
        if (view.hook != nullptr && view.hook->path.count > 0) {
            const bool held = view.hook->held;
            *view.hook = HookComponent{};
            view.hook->held = held;
            view.hook->hookedPlayer = -1;
            view.hook->tip = view.position != nullptr ? view.position->value : Vec2{};
        }
    });
}

}  // namespace core
