/*
 * Decides at which level of detail stone pages are held and drawn. PlanStoneResidency tries levels
 * from fine to coarse for the whole map, and BeginStonePreparation passes the result to the cache
 * as a session. When drawing, StoneLevelForView picks one level for the view and
 * TerrainStoneTextures looks a page up at that level, requesting it if it may. A fixed level in
 * the cache overrides the view's choice in both. The descriptors, their overrides and the cache
 * all come from the shared render state.
 */
#include "infra/render/terrain/stone_residency.h"

#include <algorithm>
#include <cmath>

#include "raylib_core/raymath.h"

namespace infra::render_internal {
namespace {

constexpr const char* kInvalidStonePage = "Invalid stone texture page.";
constexpr const char* kStoneArenaTooLarge = "The complete arena exceeds the 256 MiB stone texture budget.";
// What one view may show at once before its level is coarsened.
constexpr uint64_t kStoneViewBudget = 31'457'280;
constexpr size_t kStoneViewPages = 24;

// Descriptors of shapes that are not stone stay empty and are skipped by the plan through this
// test.
bool HasLayout(const StoneDescriptor& d) {
    return d.layout.columns > 0 && d.layout.rows > 0 && d.layout.cellPixels > 0;
}

// Rounds up on both axes: a layout one pixel wider than a page needs two columns.
int PageCount(const application::StoneLayout& layout) {
    const int size = application::kStonePageSize;
    return ((layout.pixelWidth + size - 1) / size) * ((layout.pixelHeight + size - 1) / size);
}

}  // namespace

// The reference points into the state, so it must not be held across a rebuild of the descriptors
// or overrides.
const StoneDescriptor& TerrainStoneDescriptor(const VectorMapRenderState& state, int shape) {
    for (const StoneDescriptorOverride& entry : state.stoneDescriptorOverrides) {
        if (entry.partner == shape && entry.useOverride) return entry.descriptor;
    }
    return state.stoneDescriptors[static_cast<size_t>(shape)];
}

StoneResidencyPlan PlanStoneResidency(const VectorMapRenderState& state, uint64_t budget) {
    std::vector<const StoneDescriptor*> descriptors;
    descriptors.reserve(state.stoneDescriptors.size() + state.stoneDescriptorOverrides.size());
    for (const StoneDescriptor& d : state.stoneDescriptors) descriptors.push_back(&d);
    for (const StoneDescriptorOverride& entry : state.stoneDescriptorOverrides) {
        descriptors.push_back(&entry.descriptor);
    }
    StoneResidencyPlan plan;
    for (int level = 0; level <= application::kMaxStoneLevel; ++level) {
        // Starts over at each level, as keys and bytes of a finer attempt do not apply to a
        // coarser one.
        plan = StoneResidencyPlan{};
        plan.level = level;
        bool fits = true;
        for (const StoneDescriptor* d : descriptors) {
            if (!fits) break;
            if (!HasLayout(*d)) continue;
            const int pages = PageCount(d->layout);
            for (int i = 0; i < pages; ++i) {
                const uint64_t key = StonePageKey(*d, i, level);
                if (key == 0) continue;
                // Descriptors may share a page; its bytes count once.
                if (!plan.pageKeys.insert(key).second) continue;
                const application::StonePage page = application::PageStone(d->layout, i, level);
                if (page.width <= 0 || page.height <= 0) {
                    // An invalid page ends the plan at once, with the keys gathered so far left in
                    // it. The message is what tells the caller that it failed.
                    plan.message = kInvalidStonePage;
                    return plan;
                }
                plan.plannedBytes += StonePageBytes(page.width, page.height);
                // A sum equal to the budget still fits.
                if (plan.plannedBytes > budget) {
                    fits = false;
                    break;
                }
            }
        }
        if (fits) return plan;
    }
    // The level and the byte sum stay those of the last, coarsest attempt, whose sum stopped at
    // the page that passed the budget.
    plan.pageKeys.clear();
    plan.message = kStoneArenaTooLarge;
    return plan;
}

void BeginStonePreparation(VectorMapRenderState& state) {
    const StoneResidencyPlan plan = PlanStoneResidency(state, kStoneArenaBudget);
    std::shared_ptr<StoneTextureCache>& cache = state.visualState.stoneTextures;
    if (!cache) {
        if (plan.pageKeys.empty() && plan.message.empty()) return;
        cache = std::make_shared<StoneTextureCache>(StoneCacheMode::Preparation);
    }
    // A failed plan is handed over too, so its message reaches the session.
    cache->PrepareSession(plan.pageKeys, plan.level, plan.message);
}

int StoneLevelForView(const VectorMapRenderState& state, Rectangle view, float zoom, const Matrix* transform) {
    const StoneTextureCache* cache = state.visualState.stoneTextures.get();
    if (cache && cache->FixedLevel() >= 0) return cache->FixedLevel();
    int level = application::kMaxStoneLevel;
    // Takes the first level whose step, 2 << l, is larger than one at this zoom. Zoom 1 gives
    // level 0; at zoom 0.3 level 0 gives 0.6 and level 1 gives 1.2, so level 1 is used.
    for (int l = 0; l < application::kMaxStoneLevel; ++l) {
        if (static_cast<float>(2 << l) * zoom > 1.0f) {
            level = l;
            break;
        }
    }
    // Coarsens one level at a time until the visible pages fit, and accepts the coarsest level
    // whatever they cost.
    for (;; ++level) {
        std::set<uint64_t> seen;
        uint64_t bytes = 0;
        for (const TerrainStonePiece& piece : state.terrainStonePieces) {
            // The descriptor lookup needs a shape the descriptors hold: one beyond them is skipped like a negative one.
            if (piece.page < 0 || piece.shape < 0 || static_cast<size_t>(piece.shape) >= state.stoneDescriptors.size()) {
                continue;
            }
            float minX = piece.minX, minY = piece.minY, maxX = piece.maxX, maxY = piece.maxY;
            // A rotated piece is tested by the axis-aligned box around its four mapped corners,
            // which may be larger than the piece.
            if (transform) {
                const Vector2 corners[4] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
                for (int i = 0; i < 4; ++i) {
                    const Vector2 p = Vector2Transform(corners[i], *transform);
                    minX = i == 0 ? p.x : std::fmin(minX, p.x);
                    minY = i == 0 ? p.y : std::fmin(minY, p.y);
                    maxX = i == 0 ? p.x : std::fmax(maxX, p.x);
                    maxY = i == 0 ? p.y : std::fmax(maxY, p.y);
                }
            }
            // Bounds that just touch the view count as visible. The negated form also skips a
            // piece whose bounds are NaN.
            if (!(minX <= view.x + view.width && maxX >= view.x && minY <= view.y + view.height && maxY >= view.y)) {
                continue;
            }
            const StoneDescriptor& d = TerrainStoneDescriptor(state, piece.shape);
            const uint64_t key = static_cast<size_t>(piece.page) < d.pageKeys.size()
                                     ? StonePageKey(d, piece.page, level)
                                     : 0;
            // Many pieces can show the same page, which is counted once; pages with key 0 share a
            // single entry.
            if (!seen.insert(key).second) continue;
            const application::StonePage page = application::PageStone(d.layout, piece.page, level);
            bytes += StonePageBytes(page.width, page.height);
        }
        if ((bytes <= kStoneViewBudget && seen.size() <= kStoneViewPages) || level >= application::kMaxStoneLevel) {
            return level;
        }
    }
}

StoneTextures TerrainStoneTextures(VectorMapRenderState& state, int shape, int page, int viewLevel,
                                   MapVisualRenderState* visual) {
    StoneTextureCache* cache = (visual ? *visual : state.visualState).stoneTextures.get();
    if (!cache || shape < 0 || static_cast<size_t>(shape) >= state.stoneDescriptors.size()) return {};
    const StoneDescriptor& d = TerrainStoneDescriptor(state, shape);
    if (page < 0 || static_cast<size_t>(page) >= d.pageKeys.size()) return {};
    // The key depends on the level, so it is made from the level the cache really holds.
    const int level = cache->FixedLevel() >= 0 ? cache->FixedLevel() : viewLevel;
    const uint64_t key = StonePageKey(d, page, level);
    if (key == 0) return {};
    const size_t index = static_cast<size_t>(shape);
    // The request is built from the render state's copy of the shape, so a shape it lacks is never requested.
    if (cache->Mode() != StoneCacheMode::Preparation && !cache->Contains(key) && cache->CanSubmit(key) &&
        index < state.shapes.size()) {
        application::StoneRequest request =
            StoneInput(state.shapes[index], state.visual.Shape(index), state.visual, d.footprint, cache);
        // StoneInput fills the request from the shape; the field, level and page are specific to
        // this descriptor and must be set before the submit.
        request.interiorField = d.interiorField;
        request.level = level;
        request.pageIndex = page;
        cache->Submit(key, std::move(request));
    }
    // Looked up after the submit, whether or not a request was made.
    return cache->Find(key);
}

}  // namespace infra::render_internal
