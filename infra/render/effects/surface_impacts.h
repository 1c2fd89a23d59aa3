#pragma once
// What an explosion leaves on the terrain: the struck surface found next to
// the explosion (contact, outward normal, a point in open space in front of
// it) recorded with the solid triangles around it in the render state's
// history of 16 impacts, and the scorch list the terrain program fades over
// 60 s. Main thread only.
#include "core/vec2.h"
#include "infra/render/state/projectile_effects.h"

namespace core {
struct GameMap;
}

namespace infra::render_internal {

struct RenderState;

inline constexpr float kImpactCaptureHalfSize = 160.0f;
inline constexpr float kScorchLife = 60.0f;

// The solid triangles (kinds 1 and 2) within `halfSize` of `centre`: a
// vector map's shape triangles or boxes, a tile map's solid runs merged into
// rectangles. More than 32, a centre that is not finite or beyond 100000, or
// a half size outside (0, 1024] give an empty, incomplete capture.
ImpactCollision CaptureImpactCollision(const core::GameMap& map, core::Vec2 centre, float halfSize);

// Records the surface nearest to `position` that faces `reference`, on the
// map's shapes or its exposed tile sides, in the first free slot or over the
// oldest; nothing when no surface lies within reach.
void QueueSurfaceImpact(SurfaceImpactHistory& history, const core::GameMap& map, core::Vec2 position,
                        core::Vec2 reference);

// The scorch opacity of an impact of that age: 0.72 at first, smoothly to 0 at 60 s.
float ScorchOpacity(float age);
// 26 to 44 units, varied by the impact number.
float ScorchRadius(uint32_t number);

// Rebuilds the terrain's scorch list from the live impacts younger than 60 s.
void PrepareSurfaceScorches(RenderState& state);

}  // namespace infra::render_internal
