/*
 * Decides which map lights can be drawn and moves light fields between owners.
 * HasDrawableStaticLight applies the full rule of IsDrawableStaticLight, while StaticLightsOf
 * filters by layer alone and so also returns lights that rule rejects.
 */
#include "application/static_map_lights.h"

#include <cmath>

namespace application {
namespace {

constexpr float kLightReach = 100000.0f;
constexpr float kMinRadius = 16.0f;
constexpr float kMaxRadius = 2048.0f;
constexpr uint32_t kOpaqueAlpha = 0xFFu;

}  // namespace

bool IsDrawableStaticLight(const MapLight& light) {
    const float x = light.position.x;
    const float y = light.position.y;
    const bool placed = std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kLightReach &&
                        std::fabs(y) <= kLightReach;
    const bool sized = std::isfinite(light.radius) && light.radius >= kMinRadius && light.radius <= kMaxRadius;
    const bool lit = std::isfinite(light.intensity) && light.intensity > 0.0f;
    const bool known = light.type == MapLightType::Relief || light.type == MapLightType::Halo;
    // The colour's low byte is its alpha, and only the value 255 passes.
    return light.layer == 0 && placed && sized && lit && (light.color & 0xFFu) == kOpaqueAlpha && light.enabled &&
           known;
}

StaticMapLightField::StaticMapLightField(StaticMapLightField&& other) noexcept
    : occlusion(std::move(other.occlusion)), sources(std::move(other.sources)) {
    other.occlusion.reset();
    // The standard leaves a moved-from vector valid but with unspecified contents, so it is
    // emptied explicitly.
    other.sources.clear();
}

StaticMapLightField& StaticMapLightField::operator=(StaticMapLightField&& other) noexcept {
    // Without this test, moving a field onto itself would reach the reset and clear below and lose
    // its lights.
    if (this == &other) return *this;
    occlusion = std::move(other.occlusion);
    sources = std::move(other.sources);
    other.occlusion.reset();
    other.sources.clear();
    return *this;
}

std::vector<MapLight> StaticLightsOf(const MapVisual& visual) {
    std::vector<MapLight> out;
    for (const MapLight& light : visual.lights) {
        if (light.layer == 0) out.push_back(light);
    }
    return out;
}

bool HasDrawableStaticLight(const MapVisual& visual) {
    for (const MapLight& light : visual.lights) {
        if (IsDrawableStaticLight(light)) return true;
    }
    return false;
}

}  // namespace application
