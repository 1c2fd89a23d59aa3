/*
 * Turns the scene time into one flicker gain, stores it in the brazier scene and hands it to
 * whatever draws brazier light. SetBrazierFrameTime must run before the frame's readers, which
 * otherwise see the previous gain. The readers differ in their test: anchors present, light
 * reaching the screen, or a light that matches an anchor; failing it gives 1.
 */
#include "infra/render/brazier/brazier_light.h"

#include <cmath>
#include <cstdint>

#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

namespace {

uint32_t LightHash32(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

float LightUnit(uint32_t v) { return static_cast<float>(LightHash32(v) >> 8) / 16777216.0f; }

// Blends the random values of the two whole numbers around x, so the curve is continuous; halfway
// between them it is their average. The fmod keeps huge cells within the range of the integer
// cast.
float ValueNoise(double x, uint32_t seed) {
    const double cell = std::floor(x);
    // Negative cells wrap to large unsigned values.
    const uint32_t i = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(cell, 4294967296.0)));
    const float f = static_cast<float>(x - cell);
    const float a = LightUnit(i ^ seed);
    const float b = LightUnit((i + 1u) ^ seed);
    return a + (b - a) * f * f * (3.0f - 2.0f * f);
}

// Exact float equality works because BuildBrazierVisual copies these values from the anchor
// without arithmetic.
bool SameColorAndPlace(const BrazierAnchor& a, const application::MapLight& light) {
    return a.hearthPoint.x == light.position.x && a.hearthPoint.y == light.position.y &&
           a.lightRadius == light.radius && a.lightColor == light.color;
}

}  // namespace

float BrazierFlickerGain(float time) {
    if (!std::isfinite(time)) return 1.0f;
    const double t = time;
    // Each noise is stretched from 0..1 to -1..1, so the swings add up to at most 0.14 either way
    // around 0.99.
    return 0.99f + 0.065f * (2.0f * ValueNoise(4.0 * t, 0x8724) - 1.0f) +
           0.02f * (2.0f * ValueNoise(12.0 * t, 0x3fa2) - 1.0f) + 0.055f * (2.0f * ValueNoise(1.1 * t, 0xb741) - 1.0f);
}

void SetBrazierFrameTime(MapVisualRenderState& state, float time) {
    if (state.brazierScene) state.brazierScene->frameLightGain = BrazierFlickerGain(time);
}

float BrazierFrameLightGain(const MapVisualRenderState& state) {
    const auto& scene = state.brazierScene;
    return scene && !scene->anchors.empty() ? scene->frameLightGain : 1.0f;
}

float BrazierViewLightGain(const MapVisualRenderState& state, Camera2D camera, int width, int height) {
    const auto& scene = state.brazierScene;
    if (!scene) return 1.0f;
    const float zoom = std::fabs(camera.zoom);
    for (const BrazierAnchor& anchor : scene->anchors) {
        const Vector2 p = GetWorldToScreen2D(Vector2{anchor.hearthPoint.x, anchor.hearthPoint.y}, camera);
        const float r = anchor.lightRadius * zoom;
        // Tests the square around the light's circle: with radius 96 and p.x at -50, zoom 1
        // reaches the left edge (46) and zoom 0.5 does not (-2).
        if (p.x + r >= 0.0f && p.y + r >= 0.0f && p.x - r <= (float)width && p.y - r <= (float)height) {
            return scene->frameLightGain;
        }
    }
    return 1.0f;
}

bool IsBrazierNativeLight(const MapVisualRenderState& state, const application::MapLight& light) {
    const auto& scene = state.brazierScene;
    if (!scene) return false;
    const auto type = static_cast<uint8_t>(light.type);
    for (const BrazierAnchor& anchor : scene->anchors) {
        if (!SameColorAndPlace(anchor, light)) continue;
        const bool unlayered = light.layer == 0 && type <= 1;
        const bool receiver = light.layer != 0 && light.layer == anchor.receiverLayerId && type == 1;
        if (unlayered || receiver) return true;
    }
    return false;
}

float BrazierNativeLightGain(const MapVisualRenderState& state, const application::MapLight& light) {
    // A match implies a scene, so the pointer is not null when it is read.
    return IsBrazierNativeLight(state, light) ? state.brazierScene->frameLightGain : 1.0f;
}

}  // namespace infra::render_internal
