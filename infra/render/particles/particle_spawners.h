#pragma once
// The bursts that feed the debris pool: dust of jumps and hard landings,
// landing and wall sparks, the chips, sparks and smoke of a robot's death, a
// generic chip burst, and the sparks of a robot sliding fast on its hook
// along the ground. Each particle takes its randoms from the drawing
// library's GetRandomValue and is still subject to the pool limit.
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;

void SpawnJumpDust(RenderState& state, core::Vec2 position);
void SpawnLandingDust(RenderState& state, core::Vec2 position, float fallSpeed);
void SpawnLandingSparks(RenderState& state, core::Vec2 position, float fallSpeed);
// wallOnLeft: the wall is on the robot's left, so the sparks fly towards +x.
void SpawnWallSparks(RenderState& state, core::Vec2 position, bool wallOnLeft, float slideSpeed);
// Nothing at all while the pool has room for 9 particles or fewer.
void SpawnDeathExplosion(RenderState& state, core::Vec2 position, core::Vec2 velocity, Color color);
void SpawnDebris(RenderState& state, core::Vec2 position);
// Thrown backwards: towards -x when movingRight. A full pool still draws
// every random of the burst.
void SpawnGroundFrictionSparks(RenderState& state, core::Vec2 position, float speed, bool movingRight);

}  // namespace infra::render_internal
