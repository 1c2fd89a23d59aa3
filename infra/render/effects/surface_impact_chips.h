#pragma once
// The chips a young surface impact throws off the struck surface: one small
// mesh of 12 quads per impact whose vertex program flies every chip on its
// parabola, stops it at the terrain captured around the impact and fades it
// within 0.85 s, coloured and textured like the struck surface. Main thread
// only; nothing is kept per chip on the CPU.
#include <cstdint>
#include <string>

#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;
struct SurfaceImpact;
struct SurfaceImpactGpu;

inline constexpr float kChipLife = 0.85f;
inline constexpr float kChipCullMargin = 160.0f;

// The look of one impact's chips: the tint, the texture with its mode (0
// none, 1 repeat, 2 clamp) and the frame that maps world offsets to it.
struct ChipMaterial {
    Color tint{43, 66, 88, 255};
    Texture2D texture{};
    int32_t textureMode = 0;
    core::Vec2 sampleOrigin{};
    Vector4 sampleRows{};
};

// The program and mesh, tried once; a program that does not build leaves
// chips off until the renderer restarts.
void PrepareSurfaceImpactGpu(RenderState& state);
void UnloadSurfaceImpactGpu(SurfaceImpactGpu& gpu);

// Whether the impact throws chips now: live, under 0.85 s, with a complete
// capture of at least one triangle.
bool IsYoungSurfaceImpact(const SurfaceImpact& impact);

// The struck surface's chip look from the prepared terrain's shapes, visual
// layer, stone pages and image cache. A stone page is taken at the level the
// terrain shows `view` (world units) at `zoom`.
ChipMaterial ResolveChipMaterial(const RenderState& state, const SurfaceImpact& impact, Rectangle view, float zoom);

// Draws the chips of every young impact whose contact lies within 160 units of the view.
void DrawSurfaceImpactChips(RenderState& state, const Rectangle& visibleBounds);

// The program texts, for their own build checks.
const std::string& ChipVertexSource();
const std::string& ChipFragmentSource();

}  // namespace infra::render_internal
