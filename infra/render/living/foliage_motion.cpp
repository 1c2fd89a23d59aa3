#include "infra/render/living/foliage_motion.h"

#include <algorithm>
#include <cmath>

#include "infra/render/living/living_rules.h"

namespace infra::render_internal {
namespace {

float ReachWeight(float projection, const application::WindBinding& binding) {
    const float tau = binding.reach < 1.0f ? projection : projection / binding.reach;
    return SmoothWeight((tau - binding.stiffness) / std::max(0.01f, 1.0f - binding.stiffness));
}

// Single-precision input, double-precision sine, single-precision result: the
// same value on every thread and in every caller.
float Sine(double x) { return static_cast<float>(std::sin(x)); }

}  // namespace

float SmoothWeight(float x) {
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return (3.0f - 2.0f * x) * (x * x);
}

FoliageMotion Motion(const application::WindSettings& wind, const application::WindBinding& binding,
                     float timeSeconds, bool withPressure) {
    FoliageMotion motion;
    if (wind.enabled && wind.strength > 0.0f && wind.direction != 0.0f) {
        const core::Vec2 anchor = binding.anchor;
        const core::Vec2 tip = anchor + binding.axis * binding.reach;
        const float w = ReachWeight(core::Dot(tip - anchor, binding.axis), binding);
        const float wx = application::WindAt(wind, anchor, timeSeconds);
        const double phi = 0.027 * static_cast<double>(anchor.x) + 0.019 * static_cast<double>(anchor.y);
        const double t = timeSeconds;
        const float flutter = 0.3f * Sine(2.9 * t + phi) + 0.12f * Sine(4.3 * t + 0.7 * phi);
        float g = std::fabs(wind.direction) * (flutter * wind.strength);
        if (std::fabs(wx) < 1.0f) g *= 0.65f * std::fabs(wx) + 0.35f;
        motion.offset.x = (wx + g) * w * binding.amplitude;
        motion.offset.y = 0.07f * std::fabs(wx) * w * binding.amplitude *
                          Sine(1.7 * t + 0.013 * static_cast<double>(anchor.x));
    }
    return withPressure ? WithPressure(binding, motion, binding.anchor) : motion;
}

FoliageMotion Motion(const application::WindBinding& binding, float timeSeconds, bool withPressure) {
    return Motion(LivingRules().wind, binding, timeSeconds, withPressure);
}

FoliageMotion WithPressure(const application::WindBinding&, const FoliageMotion& motion, core::Vec2) {
    return motion;
}

core::Vec2 KnotDisplacement(core::Vec2 rest, const application::WindBinding& binding, const FoliageMotion& motion) {
    const float projection = core::Dot(rest - binding.anchor, binding.axis);
    const float w = ReachWeight(projection, binding);
    const float shortened = motion.press * std::max(projection - binding.reach * binding.stiffness, 0.0f);
    return rest + motion.offset * w - binding.axis * shortened;
}

}  // namespace infra::render_internal
