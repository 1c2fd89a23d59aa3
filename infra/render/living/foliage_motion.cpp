/*
 * Computes how a plant or other bound sprite moves: Motion turns the wind into an offset for the
 * moving end, WithPressure adds the pushes of the current interaction frame, and KnotDisplacement
 * spreads the result over single points of the sprite. The wind part depends only on its
 * arguments, whereas the pressure part also reads the installed frame. Y grows downwards, so an
 * upright plant has a negative axis y.
 */
#include "infra/render/living/foliage_motion.h"

#include <algorithm>
#include <cmath>

#include "infra/render/living/living_rules.h"
#include "infra/render/living/vegetation_influence.h"

namespace infra::render_internal {
namespace {

constexpr float kMaxPush = 12.0f;
constexpr float kMaxPushSquared = kMaxPush * kMaxPush;
constexpr float kMaxPress = 0.85f;

// Weight of a point by its distance along the axis: 0 up to the stiffness share, then rising
// smoothly to 1 at full reach. With reach 20, stiffness 0.25 and projection 12.5 the share is
// 0.625 and the weight 0.5. The 0.01 floor avoids dividing by zero at stiffness 1.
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
        // The phase comes from the anchor, so neighbouring plants flutter out of step.
        const double phi = 0.027 * static_cast<double>(anchor.x) + 0.019 * static_cast<double>(anchor.y);
        const double t = timeSeconds;
        const float flutter = 0.3f * Sine(2.9 * t + phi) + 0.12f * Sine(4.3 * t + 0.7 * phi);
        float g = std::fabs(wind.direction) * (flutter * wind.strength);
        // Calms the flutter in weak wind, down to 0.35 at none; at 1 the factor is exactly 1, so
        // there is no jump.
        if (std::fabs(wx) < 1.0f) g *= 0.65f * std::fabs(wx) + 0.35f;
        motion.offset.x = (wx + g) * w * binding.amplitude;
        motion.offset.y = 0.07f * std::fabs(wx) * w * binding.amplitude *
                          Sine(1.7 * t + 0.013 * static_cast<double>(anchor.x));
    }
    // Pressure applies even with the wind off, starting from a zero offset.
    return withPressure ? WithPressure(binding, motion, binding.anchor) : motion;
}

FoliageMotion Motion(const application::WindBinding& binding, float timeSeconds, bool withPressure) {
    return Motion(LivingRules().wind, binding, timeSeconds, withPressure);
}

FoliageMotion WithPressure(const application::WindBinding& binding, const FoliageMotion& motion, core::Vec2 point) {
    const VegetationInteractionFrame* frame = VegetationInteraction();
    if (frame == nullptr || frame->count == 0) return motion;
    const size_t count = std::min<size_t>(frame->count, kMaxVegetationInfluences);
    // Pushes along a segment act at the point, the others at 0.6 of the reach.
    const core::Vec2 mid = point + binding.axis * (0.6f * binding.reach);
    core::Vec2 p0;
    core::Vec2 p1;
    for (size_t i = 0; i < count; ++i) {
        const VegetationInfluence& influence = frame->influences[i];
        if (influence.kind == 0) {
            p0 = p0 + SampleVegetationInfluence(influence, point);
        } else {
            p1 = p1 + SampleVegetationInfluence(influence, mid);
        }
    }
    // Each sum is capped separately, so a crowd cannot throw the foliage further than 12 units per
    // sum. The square root is taken only for long vectors, never for zero.
    for (core::Vec2* sum : {&p0, &p1}) {
        const float lengthSquared = core::LengthSquared(*sum);
        if (lengthSquared > kMaxPushSquared) *sum = *sum * (kMaxPush / std::sqrt(lengthSquared));
    }
    FoliageMotion out = motion;
    if (binding.axis.y < -0.25f) {
        // An upright plant: the downward push presses it, only the sideways part bends it.
        const float r = p0.y / 10.0f;
        if (r < 0.0f) {
            out.press = 0.0f;
        } else if (r > 1.0f) {
            out.press = kMaxPress;
            // Equals 1 - 0.7 * 0.85, the value the partial branch reaches at r = 1.
            out.offset = out.offset * 0.405f;
        } else {
            out.press = kMaxPress * r;
            out.offset = out.offset * (1.0f - 0.7f * out.press);
        }
        const core::Vec2 across{-binding.axis.y, binding.axis.x};
        out.offset = out.offset + p1 + across * (0.5f * core::Dot(p0, across));
    } else {
        out.offset = out.offset + p0 + p1;
    }
    return out;
}

core::Vec2 KnotDisplacement(core::Vec2 rest, const application::WindBinding& binding, const FoliageMotion& motion) {
    const float projection = core::Dot(rest - binding.anchor, binding.axis);
    const float w = ReachWeight(projection, binding);
    // Only the part beyond the stiff share is shortened: reach 20, stiffness 0.25 and press 0.425
    // pull the tip back by 0.425 * 15 = 6.375.
    const float shortened = motion.press * std::max(projection - binding.reach * binding.stiffness, 0.0f);
    return rest + motion.offset * w - binding.axis * shortened;
}

}  // namespace infra::render_internal
