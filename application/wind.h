#pragma once

// The one deterministic wind every swaying thing of the world follows, and the
// binding that ties a swaying sprite to it.

#include <cstdint>

#include "core/vec2.h"

namespace application {

struct WindSettings {
    bool enabled = true;
    uint32_t seed = 20261102u;
    float direction = 1.0f;   // -1..1
    float strength = 0.92f;   // 0..1
    float gust = 0.9f;        // 0..1
    float speed = 1.15f;      // 0.05..3
    float wavelengthWorld = 1800.0f;  // 256..16000
};

// A wave travelling along world x (slower along y) around a steady part in the
// wind's direction; 0 when the wind is off or has no strength.
float WindAt(const WindSettings& wind, core::Vec2 point, float timeSeconds);

struct WindBinding {
    core::Vec2 anchor;             // the point that stays fixed, world units
    core::Vec2 axis{0.0f, 1.0f};   // unit direction of the swaying part
    float reach = 4.0f;            // at least 4 world units
    float amplitude = 0.0f;        // largest sideways displacement, world units
    float stiffness = 0.18f;       // fraction of the reach that does not move
};

}  // namespace application
