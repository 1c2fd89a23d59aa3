#pragma once

// Where a point of a wind-bound decor's texture stands at a given time: the
// knot of every wind mesh kind, and the point sampler built on them, so that
// effects can sit on a swaying sprite.

#include "application/wind.h"
#include "core/vec2.h"
#include "infra/render/living/foliage_motion.h"
#include "infra/render/living/living_rules.h"

namespace application {
struct MapDecor;
}

namespace infra::render_internal {

// The point inside the quad a–b–c–d (a at (0, 0), b (0, 1), c (1, 1), d (1, 0))
// at fractions s and t, on the two triangles split along the a–c diagonal.
core::Vec2 TrianglePoint(core::Vec2 a, core::Vec2 b, core::Vec2 c, core::Vec2 d, float s, float t);

// A local uv (texture uv mirrored by the flips) in the world; an unrotated decor
// takes the shortcut without trigonometry.
core::Vec2 RegionWorldPoint(const application::MapDecor& decor, core::Vec2 localUv, float cosTheta, float sinTheta);

// A texture uv in the world, flips applied, always in the rotated form.
core::Vec2 RigFramePoint(const application::MapDecor& decor, core::Vec2 textureUv);

// The ascending, distinct rows of a canopy (13 to 15 of them) in local v.
int CanopyRowsFor(bool flippedVertically, const AssetWindRule& rule, float out[19]);

core::Vec2 SampleWindDecorPoint(const LivingWorldRules& rules, const application::MapDecor& decor,
                                core::Vec2 textureUv, float timeSeconds);
// With the process-wide living-world rules.
core::Vec2 SampleWindDecorPoint(const application::MapDecor& decor, core::Vec2 textureUv, float timeSeconds);

}  // namespace infra::render_internal
