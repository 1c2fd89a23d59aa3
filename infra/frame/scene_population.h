#pragma once
// While the diagnostics overlay is shown, each world frame counts the players,
// projectiles, decor, drawings and map shapes it holds and how many lie in
// view, and sizes the per-object flags the draw passes set. Main thread only.
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

void CollectRenderScenePopulation(RenderState& state, const core::GameState& game, const application::MapVisual& visual,
                                  const Camera2D& camera);
// The same with the view rectangles computed for a given screen size.
void CollectRenderScenePopulationFor(RenderState& state, const core::GameState& game,
                                     const application::MapVisual& visual, const Camera2D& camera, float screenWidth,
                                     float screenHeight);

// Boxes overlap when neither has a negative size and they meet on both axes;
// touching edges count.
bool DebugBoxesIntersect(const Rectangle& view, const Rectangle& box);

}  // namespace infra::render_internal
