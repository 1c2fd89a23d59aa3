/*
 * Finds the middle joint with the law of cosines: first its distance along the root-end line, then
 * its offset across it.
 */
#include "infra/render/robot/robot_joints.h"

#include <algorithm>
#include <cmath>

namespace infra::vedav {

core::Vec2 SolveTwoBoneJoint(core::Vec2 root, core::Vec2 end, float upper, float lower, float side) {
    const core::Vec2 delta = end - root;
    const float distance = std::sqrt(core::LengthSquared(delta));
    if (!(distance > 0.001f)) {
        const core::Vec2 u = delta * (1.0f / 0.001f);
        return root + u * -upper;
    }
    const core::Vec2 u = delta * (1.0f / distance);
    // Bones 5.5 and 6 over a distance of 20 give 9.86, clamped to 5.5, so the bend is 0.
    const float along = std::clamp((distance * distance + upper * upper - lower * lower) / (2.0f * distance), -upper, upper);
    const float radicand = upper * upper - along * along;
    const float bend = radicand > 0.0f ? side * std::sqrt(radicand) : 0.0f;
    return root + u * along + core::Vec2{u.y, -u.x} * bend;
}

}  // namespace infra::vedav
