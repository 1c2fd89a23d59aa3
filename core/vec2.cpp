/*
 * Scales a vector by its reciprocal length, returning zero for lengths below about 1e-6.
 */
#include "core/vec2.h"

#include <cmath>

namespace core {

Vec2 Normalize(Vec2 v) {
    const float lengthSquared = v.x * v.x + v.y * v.y;
    if (lengthSquared < 1e-12f) {
        return {0.0f, 0.0f};
    }
    // Dividing each component by the length instead could round differently.
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return {v.x * inverse, v.y * inverse};
}

}  // namespace core
