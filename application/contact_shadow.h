#pragma once

// The soft band a robot casts onto the ground right below it: the ground
// profile under its width, and how strong and deep the band is.

#include <array>
#include <cstdint>

#include "core/vec2.h"

namespace application {

struct ContactShadowSample {
    core::Vec2 ground{0.0f, 0.0f};
    bool hit = false;
};

struct ContactShadow {
    std::array<ContactShadowSample, 9> samples{};
    float gap = 0.0f;       // feet to the ground under the centre, at least 0
    float strength = 0.0f;  // 0..1
    float depth = 0.0f;     // thickness of the band into the ground
    int32_t probes = 0;     // terrain probes used; 10 when complete
};

}  // namespace application
