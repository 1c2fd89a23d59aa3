#pragma once

// The flora pass of the world scene: every visible plant as a strip bent by
// the wind and its lateral spring, the dandelions that shed their heads as a
// bare stem with flying and regrowing heads, moss over the plant feet, and the
// flying seeds in one batch.

#include <cstdint>
#include <span>

#include "core/vec2.h"
#include "infra/render/flora/gl/flora_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct MapVisualRenderState;

inline constexpr float kFloraCullMargin = 24.0f;
inline constexpr float kFloraHeadFlight = 0.32f;
inline constexpr float kFloraHeadBare = 3.7f;
inline constexpr float kFloraHeadRegrown = 6.7f;

// The world offset that bends the top of plant `index`.
core::Vec2 FloraBend(const FloraRenderState& state, const FloraInstance& plant, float time, uint32_t index);
// A point of the plant's sprite unit square after bending.
core::Vec2 FloraStripPoint(const FloraInstance& plant, Vector2 uv, core::Vec2 bend);
// One piece of a plant: the part of its unit square from uvMin to uvMax, drawn
// from `source` of `texture`, scaled by `scale` around `pivot` and moved by `offset`.
void DrawFloraPaint(Texture2D texture, Rectangle source, const FloraInstance& plant, Vector2 uvMin, Vector2 uvMax,
                    core::Vec2 bend, Color colour, float scale, core::Vec2 offset, Vector2 pivot);

void DrawFlora(MapVisualRenderState& state, const Camera2D& camera, const Rectangle& view, float time,
               bool particles);
// The next flora drawing also paints a corner of every atlas and of the seed
// glyphs with the plants' light and, the seeds' glyphs, without it, whatever
// its view holds: a software rasteriser builds a program's code for each
// kind of texture it samples at the first draw that binds it, which a blast
// that sheds seed heads would otherwise wait for. For a frame that is never
// shown; false takes back one that did not come.
void DrawFloraWarmPaintsInNextFrame(MapVisualRenderState& state, bool draw = true);

// The glow anchors the frame's point lights read; empty without flora.
std::span<const FloraGlowAnchor> FloraGlowAnchorsView(const MapVisualRenderState& state);

}  // namespace infra::render_internal
