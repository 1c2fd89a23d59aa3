#pragma once

#include <cmath>

#include "core/explosion.h"

namespace core {

// Speed changes smaller than this are rounding, not a boost.
inline constexpr float kBoostEpsilon = 0.01f;

// Pushes `velocity` away from an explosion seen at `offset` (robot minus
// explosion): 800 units/s at the centre falling linearly to 0 at 150. A robot
// at the very centre has no direction and is not pushed. True when pushed.
inline bool PushAway(Vec2& velocity, Vec2 offset) {
    const float distanceSquared = LengthSquared(offset);
    if (!(distanceSquared < kExplosionRadius * kExplosionRadius && distanceSquared > 1e-4f)) {
        return false;
    }
    const float distance = std::sqrt(distanceSquared);
    const float falloff = 1.0f - distance / kExplosionRadius;
    velocity.x = velocity.x + ((offset.x / distance) * kExplosionPush) * falloff;
    velocity.y = velocity.y + ((offset.y / distance) * kExplosionPush) * falloff;
    return true;
}

}  // namespace core
