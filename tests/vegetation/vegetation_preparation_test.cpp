/*
 * Calls the preparation step again and again on one render state and watches when it keeps its
 * vegetation cache and when it starts a new one. Reuse is decided in two stages: a cheap identity
 * of the containers is looked up first, and the content is compared when that identity is unknown.
 * The fixture supplies a window, a throwaway cache folder and a working directory with a moss
 * texture, because preparing writes a report and may draw. The render state carries the cache from
 * one call to the next, so the order of calls inside a test matters.
 */
#include "infra/render/terrain/vegetation_preparation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <unistd.h>

#include "infra/render/vegetation/vegetation_cache_state.h"
#include "tests/raylib/display.h"
#include "tests/vegetation/vegetation_fixtures.h"

namespace {

using namespace infra::render_internal;
using namespace vegetation_fixtures;
namespace fs = std::filesystem;

// The bake draws the asset's own picture: a small opaque PNG.
application::MapAsset Pictured(application::MapAsset asset) {
    // The picture has the asset's own pixel size. Its encoded bytes are copied into shared data
    // before the buffer from raylib is released.
    Image image = GenImageColor(static_cast<int>(asset.width), static_cast<int>(asset.height), Color{70, 120, 50, 255});
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    UnloadImage(image);
    asset.data = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size);
    MemFree(bytes);
    return asset;
}

// The map must stay declared before the visual, which is built from it. Each test gets its own
// copies of the rules, map and visual and may change them freely before calling Prepare.
class VegetationCacheGenerations : public zm_test::WindowTest {
protected:
    void SetUp() override {
        zm_test::WindowTest::SetUp();
        cache = fs::temp_directory_path() / ("zm_vegetation_generations_" + std::to_string(::getpid()));
        fs::remove_all(cache);
        // The report path is built below this folder, so redirecting it keeps the user's real
        // cache out of the tests and lets them look for files that are certain to be their own.
        setenv("LOCALAPPDATA", cache.c_str(), 1);
        // A plain moss texture where the moss shader looks for it.
        fs::create_directories(cache / "work" / "assets" / "vegetation");
        previous = fs::current_path();
        // The texture is exported under a relative path, so the working directory has to change
        // first, and the folders have to exist by then.
        fs::current_path(cache / "work");
        Image moss = GenImageColor(64, 64, Color{96, 150, 70, 255});
        ASSERT_TRUE(ExportImage(moss, "assets/vegetation/moss-cushions-v2.png"));
        UnloadImage(moss);
        rules.accents.enabled = false;
        visual.assets.push_back(Pictured(VegetationAsset("fern")));
        visual.decor.push_back(Decor("fern", 100, 180, 30, 30));
    }
    void TearDown() override {
        std::error_code error;
        // The working directory lies inside the folder to be deleted, so it is left first. The
        // error code form keeps a failure here from throwing past the cleanup that follows.
        fs::current_path(previous, error);
        unsetenv("LOCALAPPDATA");
        fs::remove_all(cache);
        zm_test::WindowTest::TearDown();
    }
    void Prepare(const core::GameMap& m, const application::MapVisual& v) {
        PrepareVegetationCache(state, m, v, rules, living);
    }
    fs::path Report() const { return cache / "zelmoran" / "cache" / "diagnostics" / "vegetation-latest.json"; }

    fs::path cache;
    fs::path previous;
    VegetationRules rules;
    LivingWorldRules living;
    core::GameMap map = VectorMap({{0, 200, 600, 300}});
    application::MapVisual visual = StoneVisual(map);
    MapVisualRenderState state;
};

TEST_F(VegetationCacheGenerations, NewContainersKeepTheStateAndAMovedItemStartsTheNextGeneration) {
    Prepare(map, visual);
    ASSERT_NE(state.vegetationCache, nullptr);
    const VegetationCacheState* first = state.vegetationCache.get();
    EXPECT_EQ(first->generation, 1);
    EXPECT_FALSE(first->tiles.empty());
    EXPECT_EQ(first->mapRevision, map.revision);

    // The very same objects give an identity that is already recorded, so nothing is written and
    // the count stays at 1.
    Prepare(map, visual);
    EXPECT_EQ(state.vegetationCache.get(), first);
    EXPECT_EQ(first->identityWrites, 1);

    // The same content copied into new containers: the state stays, the identity joins the ring.
    const core::GameMap copiedMap = map;
    const application::MapVisual copiedVisual = visual;
    Prepare(copiedMap, copiedVisual);
    EXPECT_EQ(state.vegetationCache.get(), first);
    EXPECT_EQ(first->identityWrites, 2);
    // With true as the last argument the signature is the identity that the ring stores; with
    // false, further down, it describes the content.
    EXPECT_TRUE(KnowsIdentity(*first, Signature(copiedMap, copiedVisual, rules, living, true)));

    // An edit in place changes neither containers, sizes nor revision: not noticed.
    visual.decor[0].position.x += 40.0f;
    Prepare(map, visual);
    EXPECT_EQ(state.vegetationCache.get(), first);

    // One item moved by one unit in new containers: the next generation.
    application::MapVisual moved = copiedVisual;
    // The copy was taken before the edit in place, so its fern is still at 100, as in the prepared
    // state. Moving it to 101 is the one difference in content. The old pointer is not used after
    // the next call, which replaces the state and may free it.
    moved.decor[0].position.x += 1.0f;
    Prepare(copiedMap, moved);
    ASSERT_NE(state.vegetationCache.get(), nullptr);
    EXPECT_EQ(state.vegetationCache->generation, 2);
    EXPECT_NE(state.vegetationCache->contentSignature,
              Signature(copiedMap, copiedVisual, rules, living, false));
}

TEST_F(VegetationCacheGenerations, DisabledRulesMakeAReadyStateReportedOnce) {
    rules.enabled = false;
    Prepare(map, visual);
    ASSERT_NE(state.vegetationCache, nullptr);
    EXPECT_TRUE(state.vegetationCache->ready);
    EXPECT_TRUE(state.vegetationCache->reported);
    EXPECT_TRUE(state.vegetationCache->tiles.empty());
    EXPECT_TRUE(state.vegetationCache->cachedLayers.empty());
    EXPECT_TRUE(fs::exists(Report()));
    // Deleting the report makes a second write visible: the state is already marked as reported,
    // so the file must not come back.
    fs::remove(Report());
    Prepare(map, visual);
    EXPECT_FALSE(fs::exists(Report()));
}

// An empty decor list gives nothing to bake, so a single call is enough to reach the ready state
// and write the report.
TEST_F(VegetationCacheGenerations, AMapWithoutVegetationIsReportedReadyAtOnce) {
    visual.decor.clear();
    Prepare(map, visual);
    ASSERT_NE(state.vegetationCache, nullptr);
    EXPECT_TRUE(state.vegetationCache->ready);
    EXPECT_TRUE(fs::exists(Report()));
}

TEST_F(VegetationCacheGenerations, MossOnStoneGivesSheddingAnchorsAlongItsSupports) {
    visual.assets.push_back(Pictured(VegetationAsset("moss-a-strip")));
    for (int i = 0; i < 6; ++i) {
        // The strips are 36 wide and 30 apart, so each overlaps the next by 6 and all six join
        // into one support from x = 102 to 288. The anchor limits of 80 and 320 leave some room at
        // both ends.
        visual.decor.push_back(Decor("moss-a-strip", 120.0f + 30.0f * static_cast<float>(i), 204, 36, 12));
    }
    Prepare(map, visual);
    ASSERT_NE(state.vegetationCache, nullptr);
    const VegetationCacheState& veg = *state.vegetationCache;
    ASSERT_FALSE(veg.fallback) << veg.error;
    ASSERT_EQ(veg.mossSupports.size(), 1u);
    EXPECT_GT(veg.footProbeCount, 0u);
    ASSERT_FALSE(veg.mossAnchors.empty());
    EXPECT_EQ(veg.mossAnchorCount, veg.mossAnchors.size());
    for (const VegetationMossAnchor& anchor : veg.mossAnchors) {
        EXPECT_GE(anchor.y, 200.0f);  // on the stone, never in the air above it
        EXPECT_GE(anchor.x, 80.0f);
        EXPECT_LE(anchor.x, 320.0f);
    }

    // Without natural moss nothing is probed.
    rules.natural = false;
    // A fresh render state keeps the comparison free of the anchors and counts gathered above.
    MapVisualRenderState other;
    PrepareVegetationCache(other, map, visual, rules, living);
    ASSERT_NE(other.vegetationCache, nullptr);
    EXPECT_EQ(other.vegetationCache->footProbeCount, 0u);
    EXPECT_TRUE(other.vegetationCache->mossAnchors.empty());
}

}  // namespace
