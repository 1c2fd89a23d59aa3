#pragma once

// A glowing flower head of the flora as the frame's point lights read it.

#include <cstdint>

#include "core/vec2.h"

namespace infra::render_internal {

struct FloraGlowAnchor {
    core::Vec2 position{};
    float radius = 0.0f;     // world units
    float strength = 0.0f;   // 0..1 of the plant light's intensity
    uint32_t color = 0;      // 0xRRGGBBAA
    float surfaceRadius = 0.0f;  // the face it lights directly, world units; 0 for none
    uint32_t group = 0;          // the plants it gathers: their group, or a colony's cell of it
};

}  // namespace infra::render_internal
