#pragma once
// The debris pass: chips and motes with the current blend, then sparks in one
// additive pass, each eased between its last two steps and faded by its life.
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;

// view: the visible world rectangle of the frame.
void DrawDebrisParticles(const RenderState& state, const Rectangle& view);

}  // namespace infra::render_internal
