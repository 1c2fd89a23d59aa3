/*
 * Plans which pieces of baked moss are to be drawn over feet, using a cache with one tile and no
 * rendering. MossCache builds a fresh state for each call, so a test can spoil one cache without
 * touching another. PlanVegetationFootOcclusion takes that cache and the foot rectangles, and
 * fills a plan with world patches, their atlas sources and the cache's signature. The tests follow
 * one patch through the arithmetic, then check overlapping feet, then the inputs that are refused.
 */
#include "infra/render/vegetation/foot_occlusion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"

namespace {

using namespace infra::render_internal;

// One baked moss tile of 64 x 64 units at (100, 200), at (10, 20) of a 256 x 128 page.
MapVisualRenderState MossCache() {
    MapVisualRenderState visual;
    auto state = std::make_shared<VegetationCacheState>();
    state->texelsPerWorldUnit = 1.25f;
    state->contentSignature = 0xABCDu;
    state->mossLayers = {2};
    state->mossSupports.resize(1);
    Tile tile;
    tile.layer = 2;
    tile.world = {100, 200, 64, 64};
    tile.atlasPosition = {10, 20};
    // An index into mossSupports, which therefore needs its one entry above.
    tile.supports = {0};
    state->tiles.push_back(std::move(tile));
    VegetationCacheState::Atlas page;
    page.width = 256;
    page.height = 128;
    state->atlases.push_back(page);
    visual.vegetationCache = state;
    return visual;
}

float Area(const Rectangle& r) { return r.width * r.height; }

TEST(FootOcclusion, OnePatchMapsTheFootOntoTheTilesAtlasCell) {
    const MapVisualRenderState visual = MossCache();
    VegetationFootOcclusionPlan plan;
    // The foot spans x 90 to 110 and y 240 to 280, while the tile starts at x = 100 and ends at y
    // = 264; 10 x 24 units remain.
    ASSERT_TRUE(PlanVegetationFootOcclusion(visual, {{90, 240, 20, 40}}, plan));
    EXPECT_EQ(plan.signature, 0xABCDu);
    ASSERT_EQ(plan.patches.size(), 1u);
    const VegetationFootOcclusionPatch& patch = plan.patches[0];
    EXPECT_EQ(patch.atlas, 0);
    EXPECT_FLOAT_EQ(patch.world.x, 100.0f);  // clipped to the tile
    EXPECT_FLOAT_EQ(patch.world.y, 240.0f);
    EXPECT_FLOAT_EQ(patch.world.width, 10.0f);
    EXPECT_FLOAT_EQ(patch.world.height, 24.0f);
    // The cell's x of 10 plus a border of 1 texel; the patch begins at the tile's left edge and
    // adds nothing.
    EXPECT_FLOAT_EQ(patch.source.x, 11.0f);
    // The page is addressed from its bottom edge: 128 - 20 - 1 - 80 = 27. The patch reaches the
    // tile's lower edge, so its source starts right there.
    EXPECT_FLOAT_EQ(patch.source.y, 128.0f - 20.0f - 1.0f - 64.0f * 1.25f);
    EXPECT_FLOAT_EQ(patch.source.width, 12.5f);
    // 24 units x 1.25 = 30 texels, negative because raylib flips a source with a negative height.
    EXPECT_FLOAT_EQ(patch.source.height, -30.0f);
}

TEST(FootOcclusion, OverlappingFeetAreCoveredExactlyOnce) {
    const MapVisualRenderState visual = MossCache();
    VegetationFootOcclusionPlan plan;
    ASSERT_TRUE(PlanVegetationFootOcclusion(visual, {{110, 210, 20, 20}, {120, 220, 20, 20}}, plan));
    float total = 0.0f;
    for (size_t i = 0; i < plan.patches.size(); ++i) {
        total += Area(plan.patches[i].world);
        for (size_t j = i + 1; j < plan.patches.size(); ++j) {
            const Rectangle& a = plan.patches[i].world;
            const Rectangle& b = plan.patches[j].world;
            // Strict comparisons let patches share an edge without counting as overlapping.
            const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                                 b.y < a.y + a.height;
            EXPECT_FALSE(overlap) << i << " " << j;
        }
    }
    // 400 + 400 less the shared 10 x 10 is 700. With no overlap between patches, this total means
    // that nothing is missing or covered twice.
    EXPECT_FLOAT_EQ(total, 700.0f);
}

TEST(FootOcclusion, RefusesUnusableFeetAndCaches) {
    const MapVisualRenderState visual = MossCache();
    VegetationFootOcclusionPlan plan;
    // Fills the plan first, so the first refusal below has something to clear.
    ASSERT_TRUE(PlanVegetationFootOcclusion(visual, {{110, 210, 20, 20}}, plan));
    const std::vector<std::vector<Rectangle>> refused = {
        {{110, 210, 129, 20}}, {{110, 210, 0, 20}}, {{110, 210, 20, -1}}, {{NAN, 210, 20, 20}},
        std::vector<Rectangle>(4097, Rectangle{110, 210, 4, 4}),
    };
    for (const auto& rectangles : refused) {
        EXPECT_FALSE(PlanVegetationFootOcclusion(visual, rectangles, plan));
        EXPECT_TRUE(plan.patches.empty());
        EXPECT_EQ(plan.signature, 0u);
    }
    // The limit itself is accepted: 4,096 rectangles pass where 4,097 fail, even when they are
    // identical.
    EXPECT_TRUE(PlanVegetationFootOcclusion(visual, std::vector<Rectangle>(4096, Rectangle{110, 210, 4, 4}), plan));

    EXPECT_FALSE(PlanVegetationFootOcclusion(MapVisualRenderState{}, {{110, 210, 20, 20}}, plan));
    MapVisualRenderState fellBack = MossCache();
    fellBack.vegetationCache->fallback = true;
    EXPECT_FALSE(PlanVegetationFootOcclusion(fellBack, {{110, 210, 20, 20}}, plan));
    MapVisualRenderState bare = MossCache();
    bare.vegetationCache->mossSupports.clear();
    EXPECT_FALSE(PlanVegetationFootOcclusion(bare, {{110, 210, 20, 20}}, plan));
    // A live tile or one without supports shows no cushion to cover feet with.
    MapVisualRenderState live = MossCache();
    live.vegetationCache->tiles[0].animated = true;
    // Success with an empty plan, unlike the refusals above: the cache is usable but has nothing
    // to draw here.
    ASSERT_TRUE(PlanVegetationFootOcclusion(live, {{110, 210, 20, 20}}, plan));
    EXPECT_TRUE(plan.patches.empty());
}

}  // namespace
