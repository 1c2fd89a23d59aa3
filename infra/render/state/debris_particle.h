#pragma once
// One debris chip, dust mote or spark of the renderer's particle pool.
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct DebrisParticle {
    core::Vec2 position{};
    core::Vec2 previousPosition{};
    float previousRotation = 0.0f;
    bool hasPrevious = false;  // drawn without interpolation until the first step
    core::Vec2 velocity{};
    float life = 0.0f;  // seconds left; removed at 0
    float maxLife = 0.0f;
    float size = 0.0f;
    float rotation = 0.0f;  // degrees
    float spin = 0.0f;      // degrees per second
    float gravityScale = 0.0f;
    float elasticity = 0.0f;
    bool rounded = false;
    bool spark = false;
    Color color{0, 0, 0, 0};
};

}  // namespace infra::render_internal
