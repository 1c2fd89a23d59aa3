#pragma once

// The frame's point lights as the terrain and layer shaders take them:
// arrays of 16, the first `count` valid.

#include <array>
#include <cstdint>

namespace infra::render_internal {

inline constexpr int32_t kMaxPointLights = 16;

struct PointLightData {
    int32_t count = 0;  // 0..16
    std::array<std::array<float, 2>, kMaxPointLights> positions{};  // world units
    std::array<float, kMaxPointLights> radii{};
    std::array<float, kMaxPointLights> intensities{};
    std::array<std::array<float, 3>, kMaxPointLights> colors{};
    // x: receiver depth in world units; y: interior scattering when at least
    // 0, else the strength of the aura shadow.
    std::array<std::array<float, 2>, kMaxPointLights> responses{};
    std::array<float, kMaxPointLights> sourceSurfaceRadii{};  // 0: the light paints no face
};

}  // namespace infra::render_internal
