#pragma once

// A botanical accent: a small plant (fern, creeper, rosette, grass, clover or
// hanging trail) grown along a moss support, drawn from the accent atlas.

#include <cstdint>

#include "core/vec2.h"

namespace infra::render_internal {

struct BotanicalAccent {
    uint32_t layer = 0;  // the moss layer of the support it grew on
    core::Vec2 position;  // the root point, where the sprite's pivot sits
    float width = 0.0f;   // world units
    float height = 0.0f;
    uint32_t kind = 0;    // 0..7; kinds above 5 hang
    float angle = 0.0f;   // degrees
    bool flipped = false;
    bool grounded = false;         // stands on solid ground with open space above
    bool verticalSupport = false;  // its support is more vertical than horizontal
    float rootCoverage = 0.0f;     // 0..1
    float rootBurial = 0.0f;       // world units
    uint32_t tint = 0xFFFFFFFFu;   // RGBA8
};

}  // namespace infra::render_internal
