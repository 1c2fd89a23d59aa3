#pragma once
// The gentle flicker of brazier light: one gain around 1.0 a frame, from the
// scene time, that every consumer of brazier light multiplies its intensity
// by. Main thread only.
#include "application/map_visual.h"
#include "infra/render/brazier/brazier_scene.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The flicker's highest gain.
inline constexpr float kBrazierFlickerPeak = 0.99f + 0.065f + 0.02f + 0.055f;

// Between 0.85 and kBrazierFlickerPeak; exactly 1 for a time that is not finite.
float BrazierFlickerGain(float time);

// Stores the gain of time in the scene; nothing without a scene.
void SetBrazierFrameTime(MapVisualRenderState& state, float time);
// The frame's gain when the scene has anchors, else 1.
float BrazierFrameLightGain(const MapVisualRenderState& state);
// The frame's gain when some brazier's light reaches the screen of width x height through camera, else 1.
float BrazierViewLightGain(const MapVisualRenderState& state, Camera2D camera, int width, int height);
// Whether `light` is one of the lights a brazier adds, which flicker.
bool IsBrazierNativeLight(const MapVisualRenderState& state, const application::MapLight& light);
// The frame's gain for one of the lights a brazier adds, else 1.
float BrazierNativeLightGain(const MapVisualRenderState& state, const application::MapLight& light);

}  // namespace infra::render_internal
