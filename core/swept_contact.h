#pragma once

#include "core/vec2.h"

namespace core {

// When does a point moving from `from` to `to` come within the radius whose
// square is `radiusSquared` of a robot moving from `c0` to `c1` during the same
// step? Both motions are taken as straight, so the test runs on the relative
// motion. True with `t` (fraction of the step, 0..1) on contact; a point that
// starts inside the radius touches at t = 0.
bool SweptCircleContact(Vec2 from, Vec2 to, Vec2 c0, Vec2 c1, float radiusSquared, float& t);

}  // namespace core
