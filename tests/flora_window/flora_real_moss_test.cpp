/*
 * Runs PrepareFlora over the vegetation cache's own foot probe to check that plants stand only on
 * moss the cache shows, and that unusable moss gives an empty result without an error. The fixture
 * writes a moss texture, builds the floor, and only then sets up a cache, because the cache must
 * carry the map's current revision. Tests then move the revision, drop the cache or spoil one of
 * its settings and prepare again.
 */
#include <memory>
#include <string>

#include "infra/render/flora/gl/flora_preparation.h"
#include "infra/render/moss_supports.h"
#include "infra/render/vegetation/moss_resources.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "tests/flora/flora_maps.h"
#include "tests/flora_window/flora_window_fixture.h"
#include "tests/vegetation/vegetation_fixtures.h"

namespace {

namespace ri = infra::render_internal;
namespace fx = vegetation_fixtures;

constexpr float kFloor = 1000.0f;
constexpr float kMossFrom = 1000.0f;
constexpr float kMossTo = 2000.0f;

// The flora over the vegetation cache's own foot probe, with no stand-in: a
// stone floor from x = 0 to 4000 with a moss support along 1000..2000.
class FloraPrepOnRealMoss : public flora_window::FloraWindowTest {
protected:
    void SetUp() override {
        FloraWindowTest::SetUp();
        // ExportImage does not create folders, so the directory has to exist first.
        std::filesystem::create_directories("assets/vegetation");
        Image moss = GenImageColor(256, 256, Color{96, 150, 70, 255});
        ASSERT_TRUE(ExportImage(moss, ri::kMossTexturePath));
        UnloadImage(moss);
        map_ = flora_fixtures::VectorMap({{0.0f, kFloor, 4000.0f, 1400.0f}});
        visual_ = fx::StoneVisual(map_);
        visual_.assets.push_back(fx::VegetationAsset("ziv5-growth-fern"));
        FreshCache();
    }
    // A cache planned for the map with its one moss support.
    void FreshCache() {
        auto cache = std::make_shared<ri::VegetationCacheState>();
        // The revision must equal the map's or no foot passes the probe; the signature comes back
        // as the flora's generation.
        cache->mapRevision = map_.revision;
        cache->contentSignature = 0x5EEDull;
        ri::MossCapsule support;
        support.seed = 2;
        support.a = {kMossFrom, kFloor};
        support.b = {kMossTo, kFloor};
        support.colour = 0x5A8A3CFFu;
        support.alpha = 1.0f;
        cache->mossSupports = {support};
        state_.vegetationCache = cache;
    }
    void TearDown() override {
        state_ = ri::MapVisualRenderState{};
        FloraWindowTest::TearDown();
    }

    core::GameMap map_;
    application::MapVisual visual_;
    ri::MapVisualRenderState state_;
};

TEST_F(FloraPrepOnRealMoss, PlantsStandOnlyWhereTheCacheGrowsVisibleMoss) {
    ri::PrepareFlora(state_, map_, visual_);
    ASSERT_TRUE(state_.flora);
    const ri::FloraRenderState& f = *state_.flora;
    ASSERT_EQ(f.error, "");
    ASSERT_FALSE(f.plants.empty()) << f.counters.candidates << " candidates, " << f.counters.rejected << " rejected";
    EXPECT_GT(f.counters.rejected, 0u);  // the bare half keeps none
    EXPECT_EQ(f.generation, 0x5EEDull);
    EXPECT_GE(f.counters.probeBatches, 1u);
    EXPECT_GE(f.counters.minCentreMoss, 200.0f / 255.0f);
    EXPECT_GE(f.counters.minMeanMoss, 0.55f);
    for (const ri::FloraInstance& p : f.plants) {
        // A margin of 40 units is allowed at each end: 960 to 2040 on a floor that runs to 4000.
        EXPECT_GT(p.position.x, kMossFrom - 40.0f);
        EXPECT_LT(p.position.x, kMossTo + 40.0f);
    }
    // The same cache and map grow the same plants again.
    const std::vector<ri::FloraInstance> first = f.plants;
    ++map_.revision;
    // Both revisions move together; raising the map's alone would make the cache stale and leave
    // no plants, as the next test shows.
    state_.vegetationCache->mapRevision = map_.revision;
    ri::PrepareFlora(state_, map_, visual_);
    ASSERT_EQ(f.plants.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(f.plants[i].key, first[i].key);
}

TEST_F(FloraPrepOnRealMoss, AMapEditedSinceTheCacheWasPlannedGrowsNothingAndSaysNothing) {
    ++map_.revision;  // the cache was planned for the previous revision
    ri::PrepareFlora(state_, map_, visual_);
    EXPECT_EQ(state_.flora->error, "");
    EXPECT_TRUE(state_.flora->plants.empty());
    EXPECT_EQ(state_.flora->counters.rejected, state_.flora->counters.candidates);
    // With no cache at all the outcome is the same; the raised revision makes this a new
    // preparation instead of a reuse of the empty one.
    state_.vegetationCache.reset();
    ++map_.revision;
    ri::PrepareFlora(state_, map_, visual_);
    EXPECT_EQ(state_.flora->error, "");
    EXPECT_TRUE(state_.flora->plants.empty());
}

TEST_F(FloraPrepOnRealMoss, WithoutUsableMossNothingGrowsAndNothingIsReported) {
    struct Case {
        const char* what;
        void (*spoil)(ri::VegetationCacheState&);
    };
    // Each case spoils one thing that alone must rule out moss. The lambdas capture nothing, which
    // lets them convert to the plain function pointer.
    for (const Case c : {Case{"rules off", [](ri::VegetationCacheState& v) { v.rules.enabled = false; }},
                         Case{"no natural moss", [](ri::VegetationCacheState& v) { v.rules.natural = false; }},
                         Case{"no moss supports", [](ri::VegetationCacheState& v) { v.mossSupports.clear(); }},
                         Case{"fallen back", [](ri::VegetationCacheState& v) { v.fallback = true; }}}) {
        SCOPED_TRACE(c.what);
        // Flora and cache are both renewed, so neither counters nor an earlier case's spoiled
        // setting carry over.
        state_.flora.reset();
        FreshCache();
        c.spoil(*state_.vegetationCache);
        ri::PrepareFlora(state_, map_, visual_);
        EXPECT_EQ(state_.flora->error, "");
        EXPECT_TRUE(state_.flora->plants.empty());
        // Candidates above zero show that sites were found and then refused, so the empty result
        // is not just a skipped search.
        EXPECT_GT(state_.flora->counters.candidates, 0u);
    }
}

}  // namespace
