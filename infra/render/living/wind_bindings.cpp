/*
 * Decides whether a decor item sways, and reduces it or a botanical accent to the anchor, axis,
 * reach, amplitude and stiffness that wind motion works with. In the sway test a matching asset
 * rule replaces the decor's own sway, which counts only when no rule is found. Overloads without a
 * rules argument pass LivingRules() to the ones that take it.
 */
#include "infra/render/living/wind_bindings.h"

#include <algorithm>
#include <cmath>

#include "application/map_visual.h"

namespace infra::render_internal {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinimumReach = 4.0f;
constexpr float kReachShare = 0.26f;

}  // namespace

const AssetWindRule* WindRule(const LivingWorldRules& rules, const application::MapDecor& decor) {
    for (const AssetWindRule& rule : rules.assetWind) {
        if (rule.asset == decor.surface.asset) return &rule;
    }
    return nullptr;
}

const AssetWindRule* WindRule(const application::MapDecor& decor) { return WindRule(LivingRules(), decor); }

bool HasDecorWind(const LivingWorldRules& rules, const application::MapDecor& decor) {
    if (!rules.wind.enabled) return false;
    const AssetWindRule* rule = WindRule(rules, decor);
    if (rule == nullptr) return decor.sway > 0.0f;
    // The rule's own region is the master switch: when off, it silences even the enabled entries
    // in regions.
    if (!rule->region.enabled) return false;
    if (rule->regions.empty()) return rule->region.amplitude > 0.0f;
    return std::any_of(rule->regions.begin(), rule->regions.end(),
                       [](const AssetWindRegion& r) { return r.enabled && r.amplitude > 0.0f; });
}

bool HasDecorWind(const application::MapDecor& decor) { return HasDecorWind(LivingRules(), decor); }

application::WindBinding DecorWindBinding(const application::MapDecor& decor, const AssetWindRegion* region) {
    const float theta = decor.rotation * kDegreesToRadians;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    core::Vec2 anchor = region != nullptr ? region->anchor : core::Vec2{0.5f, 0.0f};
    core::Vec2 axis = region != nullptr ? region->axis : core::Vec2{0.0f, 1.0f};
    // Flips act on the unrotated unit square, so they must come before the rotation: anchor x 0.2
    // becomes 0.8 and the axis changes sign.
    if (decor.flipX) {
        anchor.x = 1.0f - anchor.x;
        axis.x = -axis.x;
    }
    if (decor.flipY) {
        anchor.y = 1.0f - anchor.y;
        axis.y = -axis.y;
    }
    const float lx = (anchor.x - 0.5f) * decor.size.x;
    const float ly = (anchor.y - 0.5f) * decor.size.y;
    application::WindBinding binding;
    binding.anchor = {lx * c - ly * s + decor.position.x, lx * s + ly * c + decor.position.y};
    binding.axis = {axis.x * c - axis.y * s, axis.x * s + axis.y * c};
    // Reach is the decor's extent along the axis: size 10 by 20 with axis (0, 1) gives 20, or 10
    // for a region half as high. The absolute values keep it the same under flips.
    const float ex = std::fabs(axis.x) * decor.size.x;
    const float ey = std::fabs(axis.y) * decor.size.y;
    // A tiny decor still reaches 4 units, and nothing sways further than a quarter of its reach.
    const float r = region != nullptr ? ex * region->regionSize.x + ey * region->regionSize.y : ex + ey;
    const bool longEnough = r > kMinimumReach;
    binding.reach = longEnough ? r : kMinimumReach;
    // 1.04 is 0.26 * 4, so the cap does not jump where the minimum reach takes over.
    const float cap = longEnough ? kReachShare * r : 1.04f;
    if (region != nullptr) {
        binding.amplitude = std::min(region->amplitude, cap);
        binding.stiffness = region->stiffness;
    } else {
        // Sway is in degrees; taken as an arc at the decor's height, 20 units and 5 degrees give
        // about 1.75 units.
        const float sway = decor.size.y * decor.sway * kDegreesToRadians;
        binding.amplitude = std::min({cap, sway, 6.0f});
        binding.stiffness = 0.18f;
    }
    return binding;
}

application::WindBinding BotanicalWindBinding(const LivingWorldRules& rules, const BotanicalAccent& accent) {
    constexpr uint32_t kLastStandingKind = 5;
    // At angle 0, kinds 0 to 5 get the axis (0, -1) and the others (0, 1).
    const float sign = accent.kind <= kLastStandingKind ? -1.0f : 1.0f;
    const float alpha = accent.angle * kDegreesToRadians;
    application::WindBinding binding;
    binding.anchor = accent.position;
    binding.axis = {sign * -std::sin(alpha), sign * std::cos(alpha)};
    binding.reach = std::max(0.82f * accent.height, 8.0f);
    binding.amplitude = std::min(kReachShare * accent.height, rules.botanicalAmplitudeWorld);
    // The reach is at least 8, so this never divides by zero; height 20 and burial 5 give 5 /
    // 16.4, about 0.30.
    binding.stiffness = std::clamp(accent.rootBurial / binding.reach, 0.18f, 0.55f);
    return binding;
}

application::WindBinding BotanicalWindBinding(const BotanicalAccent& accent) {
    return BotanicalWindBinding(LivingRules(), accent);
}

}  // namespace infra::render_internal
