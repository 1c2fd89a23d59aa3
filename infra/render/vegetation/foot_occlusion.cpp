/*
 * Turns foot rectangles into drawable patches of the baked moss. PlanVegetationFootOcclusion first
 * checks the cache and the input, then intersects the rectangles with each static moss tile and
 * hands the overlaps to AddTilePatches. That cuts them into strips that do not overlap and pairs
 * each strip's place in the world with its pixels in the tile's atlas page. The caller's plan is
 * filled only after the last tile, so a false result leaves it empty.
 */
#include "infra/render/vegetation/foot_occlusion.h"

#include <algorithm>
#include <cmath>

#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/vegetation/vegetation_plan.h"

namespace infra::render_internal {
namespace {

// An infinite x or y would pass the size tests, so position is checked as well. A side of exactly
// 128 is accepted, a side of 0 is not.
bool Usable(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.width > 0.0f && r.width <= kMaxFootOcclusionSide && r.height > 0.0f &&
           r.height <= kMaxFootOcclusionSide;
}

struct Span {
    float y0 = 0.0f;
    float y1 = 0.0f;
};

// The overlaps cut into vertical strips at every left and right edge; within
// a strip the spans that touch are merged, so each point is covered once.
bool AddTilePatches(const VegetationCacheState& state, const Tile& tile, const std::vector<Rectangle>& overlaps,
                    std::vector<VegetationFootOcclusionPatch>& out) {
    std::vector<float> edges;
    for (const Rectangle& r : overlaps) {
        edges.push_back(r.x);
        edges.push_back(r.x + r.width);
    }
    std::sort(edges.begin(), edges.end());
    // A repeated edge would give a strip of zero width, and so empty patches.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    const float t = state.texelsPerWorldUnit;
    const float atlasHeight =
        tile.atlasPage < state.atlases.size() ? static_cast<float>(state.atlases[tile.atlasPage].height) : 0.0f;
    std::vector<Span> spans;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const float x0 = edges[e];
        const float x1 = edges[e + 1];
        spans.clear();
        for (const Rectangle& r : overlaps) {
            // Both edges of each overlap are in the list, so an overlap spans the whole strip or
            // misses it. The strict comparisons drop one that merely touches the strip's side.
            if (r.x < x1 && r.x + r.width > x0) spans.push_back({r.y, r.y + r.height});
        }
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.y0 < b.y0 || (a.y0 == b.y0 && a.y1 < b.y1); });
        std::vector<Span> merged;
        for (const Span& span : spans) {
            // Needs the sort by y0 above: spans 0..3, 2..5 and 7..8 become 0..5 and 7..8.
            if (!merged.empty() && span.y0 <= merged.back().y1) {
                merged.back().y1 = std::max(merged.back().y1, span.y1);
            } else {
                merged.push_back(span);
            }
        }
        for (const Span& span : merged) {
            // The limit counts the patches of all tiles so far, since out is shared between the
            // calls.
            if (out.size() >= kMaxFootOcclusionPatches) return false;
            VegetationFootOcclusionPatch patch;
            patch.atlas = static_cast<int32_t>(tile.atlasPage);
            // The 1 skips the tile's border texel. With atlas height 256, tile y 10, 2 texels per
            // unit and a span 3 to 5 units below the tile's top, y is 256 - 10 - 1 - 10 = 235 and
            // the height -4.
            patch.source = {(x0 - tile.world.x) * t + tile.atlasPosition.x + 1.0f,
                            atlasHeight - tile.atlasPosition.y - 1.0f - (span.y1 - tile.world.y) * t,
                            (x1 - x0) * t, -(span.y1 - span.y0) * t};
            patch.world = {x0, span.y0, x1 - x0, span.y1 - span.y0};
            out.push_back(patch);
        }
    }
    return true;
}

}  // namespace

bool PlanVegetationFootOcclusion(const MapVisualRenderState& visualState, const std::vector<Rectangle>& rectangles,
                                 VegetationFootOcclusionPlan& plan) {
    plan = VegetationFootOcclusionPlan{};
    const VegetationCacheState* state = visualState.vegetationCache.get();
    if (rectangles.size() > kMaxFootOcclusionRectangles || state == nullptr || state->fallback ||
        !state->rules.enabled || !state->rules.natural || state->mossSupports.empty()) {
        return false;
    }
    if (!std::all_of(rectangles.begin(), rectangles.end(), Usable)) return false;
    std::vector<VegetationFootOcclusionPatch> patches;
    std::vector<Rectangle> overlaps;
    for (const Tile& tile : state->tiles) {
        // Animated tiles have no moss in the atlas to take, because the bake leaves it out of
        // them.
        if (tile.animated || tile.supports.empty() || state->mossLayers.count(tile.layer) == 0) continue;
        overlaps.clear();
        for (const Rectangle& r : rectangles) {
            const Rectangle overlap = Intersect(r, tile.world);
            if (overlap.width > 0.0f && overlap.height > 0.0f) overlaps.push_back(overlap);
        }
        if (overlaps.empty()) continue;
        if (!AddTilePatches(*state, tile, overlaps, patches)) return false;
    }
    // Groups the patches by atlas page; the stable sort keeps tile order within a page.
    std::stable_sort(patches.begin(), patches.end(),
                     [](const VegetationFootOcclusionPatch& a, const VegetationFootOcclusionPatch& b) {
                         return a.atlas < b.atlas;
                     });
    plan.patches = std::move(patches);
    plan.signature = state->contentSignature;
    return true;
}

}  // namespace infra::render_internal
