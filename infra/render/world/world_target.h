#pragma once

// The world target: the off-screen colour target the world is drawn into when
// the frame's post-process pipeline wants one (render scale below 1, bloom,
// shock waves, hit aberration, speed blur or CRT), the brackets around the
// world passes, and the composite that puts it back on the screen through
// glow, aberration, speed blur and CRT in that order. A target that cannot be
// made leaves the frame on the back buffer, and is tried again next frame.

#include <cstdint>

#include "infra/render/state/color_target.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;

struct TargetSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The render scale in use: 0.25 below it, 1 at or above 1 and for NaN.
float EffectiveRenderScale(float scale);
// The world target's size on a screen of that size.
TargetSize WorldTargetSize(int screenWidth, int screenHeight, float renderScale);

// Creates or re-creates the world target at the render-scaled screen size
// when the frame wants it; keeps it on a screen of no size.
void EnsureWorldTarget(RenderState& state);

void BeginScenePass(RenderState& state, bool drawDefaultBackground);
void EndScenePass(RenderState& state);

void CompositeScenePass(RenderState& state, bool allowCrt);

// The CRT parameters: scanlines, curvature, colour fringe.
inline constexpr float kCrtScanlines = 0.28f;
inline constexpr float kCrtCurvature = 0.002f;
inline constexpr float kCrtFringe = 0.35f;

}  // namespace infra::render_internal
