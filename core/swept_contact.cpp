/*
 * Holds the robot still, gives the point the relative motion and solves for the earlier crossing
 * of the circle; t is left unwritten without contact.
 */
#include "core/swept_contact.h"

#include <cmath>

namespace core {

bool SweptCircleContact(Vec2 from, Vec2 to, Vec2 c0, Vec2 c1, float radiusSquared, float& t) {
    const Vec2 s = from - c0;
    const float c = LengthSquared(s) - radiusSquared;
    if (c <= 0.0f) {
        t = 0.0f;
        return true;
    }
    const Vec2 m = (to - from) - (c1 - c0);
    const float a = LengthSquared(m);
    if (a < 1e-8f) {
        return false;
    }
    const float b = Dot(s, m);
    if (b >= 0.0f) {
        return false;
    }
    // For s = (5, 0), m = (-10, 0) and radiusSquared 1: a = 100, b = -50, c = 24, disc = 100, hit
    // = 0.4.
    const float disc = b * b - a * c;
    if (disc < 0.0f) {
        return false;
    }
    const float hit = (-b - std::sqrt(disc)) / a;
    // Written so that a NaN fraction is no contact either.
    if (!(hit >= 0.0f && hit <= 1.0f)) {
        return false;
    }
    t = hit;
    return true;
}

}  // namespace core
