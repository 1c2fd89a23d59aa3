#pragma once

// Contact shadows of plants that move in the wind: each moving source gets
// live tiles of its own, every live tile on the terrain gets the ground
// triangles it can shade (its receiver), and the shadow quad of a moving
// plant is cut into bands along its wind axis.

#include <cstdint>
#include <vector>

#include "application/wind.h"
#include "core/vec2.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr size_t kMaxReceiverTriangles = 64;
inline constexpr uint64_t kLiveShadowBudgetBytes = 4u * 1024u * 1024u;
inline constexpr int32_t kLiveShadowPageSide = 2048;
inline constexpr int32_t kReceiverPlanRowTexels = 2048;

// The reach of a moss support's cushion beyond its segment, before contact effects.
inline float MossSupportReach(const VegetationRules& rules) { return rules.mossSpread * 1.32f + 13.0f; }

// The box a moss support may paint: its segment grown by its reach.
Rectangle MossSupportBox(const MossCapsule& support, const VegetationRules& rules);

// One moving source of a plan attempt: its live tiles are appended to
// `tiles`, each with the moss supports of its layer that reach it. Clears
// `planValid` when a piece gathers more than 96 supports or the list is full;
// does nothing once it is clear.
void AddMovingSource(std::vector<Tile>& tiles, bool& planValid, const VegetationCacheState& state, Rectangle box,
                     uint32_t layer, uint64_t index, bool accent, const application::WindBinding& wind,
                     bool hanging);

// Receivers, their float plan and the single-channel live-shadow pages of the
// live tiles on the terrain; false when a receiver would take more than 64
// triangles or everything would exceed 4 MiB.
bool PlanLiveShadows(const VegetationCacheState& state, std::vector<Tile>& tiles,
                     std::vector<VegetationCacheState::Atlas>& liveAtlases, std::vector<float>& receiverPlan,
                     uint64_t& liveBytes);

struct VegetationShadowVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

struct VegetationShadowProjection {
    core::Vec2 origin;
    core::Vec2 axis{0.0f, 1.0f};
};

// The part of a convex polygon on one side of the line where the distance
// along the axis from the origin equals `threshold`: d >= 0 when keepAbove,
// d <= 0 otherwise; texture coordinates are interpolated.
std::vector<VegetationShadowVertex> ClipShadowPolygon(const std::vector<VegetationShadowVertex>& polygon,
                                                      const VegetationShadowProjection& projection, float threshold,
                                                      bool keepAbove);

// The shadow quad of a moving plant cut into three bands along its axis (up
// to the anchor, the swaying part up to max(reach, 1), beyond it), each
// triangulated as a fan: three vertices per triangle, with its band (0..2).
struct VegetationShadowTriangle {
    VegetationShadowVertex vertices[3];
    int band = 0;
};
std::vector<VegetationShadowTriangle> VegetationShadowTriangles(const VegetationShadowVertex (&quad)[4],
                                                                const VegetationShadowProjection& projection,
                                                                float reach);

}  // namespace infra::render_internal
