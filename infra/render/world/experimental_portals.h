#pragma once
// The portals of training matches with portal rules: every player's placed
// apertures, the local player's placement preview while the portal tool is
// armed, and the one-line control hint in screen space. Drawing only; the
// rules are the simulation's. Main thread only.
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}
namespace application::client {
struct HudState;
}

namespace infra::render_internal {

inline constexpr Color kPortalColourA{47, 233, 243, 255};
inline constexpr Color kPortalColourB{190, 112, 255, 255};

// The portal switch is on and the stored match mode is training.
bool PortalRulesOn(const core::GameState& game);

// Inside the world camera; nothing without portal rules or a world.
void DrawExperimentalPortals(const core::GameState& game, int localPlayer, const application::client::HudState& hud,
                             float time, const Rectangle& visible);

// In screen coordinates, after the world camera is closed; only with portal
// rules while the portal tool is armed.
void DrawPortalModeHint(const core::GameState& game, const application::client::HudState& hud);

}  // namespace infra::render_internal
