#pragma once

// The wind turned into the motion of wind-bound foliage: a sideways sway from
// the wind at the binding's anchor with a flutter on top, and the moved
// position of any point of the bound sprite.

#include "application/wind.h"
#include "core/vec2.h"

namespace infra::render_internal {

struct FoliageMotion {
    core::Vec2 offset;   // displacement of the moving end: x the sway, y a small bob
    float press = 0.0f;  // 0..0.85, how far players press the foliage along its axis
};

// 0 below 0, 1 above 1, x²(3 − 2x) between.
float SmoothWeight(float x);

FoliageMotion Motion(const application::WindSettings& wind, const application::WindBinding& binding,
                     float timeSeconds, bool withPressure);
// With the living-world rules' wind.
FoliageMotion Motion(const application::WindBinding& binding, float timeSeconds, bool withPressure);

// The motion with the push of the installed interaction frame's influences
// around the point added (SetVegetationInteractionFrame); unchanged without one.
FoliageMotion WithPressure(const application::WindBinding& binding, const FoliageMotion& motion, core::Vec2 point);

// The first stiffness share of the reach stays still, the rest sways with a
// smooth onset, and pressing shortens the moving part along its axis.
core::Vec2 KnotDisplacement(core::Vec2 rest, const application::WindBinding& binding, const FoliageMotion& motion);

}  // namespace infra::render_internal
