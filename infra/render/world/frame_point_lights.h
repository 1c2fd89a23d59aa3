#pragma once

// The frame's dynamic point lights, gathered once at the start of the world
// scene in a fixed priority: the local player, explosions, the other
// players, projectiles in flight, braziers, then plant glow. Each source
// adds only while fewer than 16 are stored, so earlier sources win the
// budget. Reads only; allocates nothing.

#include <span>

#include "core/vec2.h"
#include "infra/render/flora/flora_glow_anchor.h"
#include "infra/render/terrain/point_lights.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::render_internal {

struct RenderState;
struct LivingWorldRules;

inline constexpr float kExplosionLightLife = 0.8f;  // seconds
inline constexpr float kExplosionLightRadius = 448.0f;
inline constexpr float kProjectileLightRadius = 160.0f;
inline constexpr int kMaxPlantLights = 8;

// What the plant glow is built from: the flora's glowing heads and the
// vegetation's glow points, in view order.
struct PlantGlowAnchors {
    std::span<const FloraGlowAnchor> flora;
    std::span<const core::Vec2> vegetation;
};

// Neutral light where no colour family applies.
inline constexpr float kNeutralLight[3] = {0.12f, 0.78f, 1.0f};

// The lights of the frame from the render state's own sources.
PointLightData BuildPointLights(const core::GameState& game, const RenderState& state, const Rectangle& visible,
                                int localPlayer, float sceneTime);
// The same with the plant rules and anchors given.
PointLightData BuildPointLights(const core::GameState& game, const RenderState& state, const Rectangle& visible,
                                int localPlayer, float sceneTime, const LivingWorldRules& rules,
                                const PlantGlowAnchors& plants);

}  // namespace infra::render_internal
