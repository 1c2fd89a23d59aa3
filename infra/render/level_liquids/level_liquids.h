#pragma once

// Water and blood that level authors place as decor markers: basins filling
// hollows, drips, runoff streams, stains and splashes. Purely visual and local
// to this client; the match never sees them.

#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
struct GameState;
}  // namespace core

namespace application {
struct MapVisual;
}

namespace infra::render_internal {

// Last step of the world frame's preparation: rebuilds the scene when its
// markers or the map changed, takes the frame's players and explosions, and
// advances the scene in fixed steps. `state` may be null.
void PrepareLevelLiquids(const core::GameMap& map, const application::MapVisual& visual, float time,
                         const core::GameState* state);
// World-space pass after the players; `effects` shows the splash droplets.
void DrawLevelLiquids(Rectangle view, bool effects);
// Forgets the whole scene; the next preparation rebuilds it from the markers.
void ResetLevelLiquids();

}  // namespace infra::render_internal
