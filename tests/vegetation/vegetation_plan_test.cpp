/*
 * Runs the planner on small scenes and checks which layers it caches, how it cuts them into tiles
 * and what it counts on the way. Each scene is one long stone ledge whose top is at y = 200, with
 * decor placed by its centre. The rules travel inside the state, the wind bindings beside it, and
 * the finished plan is read back from the same state. No window is opened, so effects that need
 * the GPU stay switched off. Several scenes are tuned to sit just on one side of a size or count
 * limit, and small changes to their numbers can make them miss it.
 */
#include "infra/render/vegetation/vegetation_plan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "infra/render/vegetation/vegetation_report.h"
#include "tests/vegetation/vegetation_fixtures.h"

namespace {

using namespace infra::render_internal;
using namespace vegetation_fixtures;

// No accents (their root filter needs the GPU), no outline or contact shadow.
VegetationRules PlainRules(float texels = 1.0f) {
    VegetationRules rules;
    rules.texelsPerWorldUnit = texels;
    rules.accents.enabled = false;
    rules.contact.outlineEnabled = false;
    rules.contact.contactShadows = false;
    return rules;
}

// The map has to be declared before the visual, because the visual's initializer counts the map's
// shapes. The fern is asset 0, which a later test relies on when it gives that asset a picture;
// the crate is the one asset outside the vegetation category.
struct PlanScene {
    core::GameMap map = VectorMap({{-1000, 200, 3000, 600}});
    application::MapVisual visual = StoneVisual(map);
    PlanScene() {
        for (const char* id : {"fern", "moss-pocket", "moss-a-strip", "ziv5-growth-ivy"}) {
            visual.assets.push_back(VegetationAsset(id));
        }
        application::MapAsset foreign = VegetationAsset("crate");
        foreign.category = "Props";
        visual.assets.push_back(foreign);
    }
};

// Plan takes no rules argument and reads them from the state, so they must be set before the call.
// Each call starts from a fresh state, which keeps results of one plan out of the next.
std::shared_ptr<VegetationCacheState> Planned(const PlanScene& scene, const VegetationRules& rules,
                                              const LivingWorldRules& living = {}) {
    auto state = std::make_shared<VegetationCacheState>();
    state->rules = rules;
    Plan(*state, scene.map, scene.visual, living);
    return state;
}

TEST(VegetationPlan, AMapWithoutQualifyingLayersIsReadyAtOnce) {
    PlanScene scene;
    scene.visual.decor.push_back(Decor("crate", 0, 180, 30, 30));
    const auto state = Planned(scene, PlainRules());
    EXPECT_TRUE(state->ready);
    EXPECT_FALSE(state->fallback);
    EXPECT_TRUE(state->tiles.empty());
    EXPECT_TRUE(state->cachedLayers.empty());
    EXPECT_EQ(state->cacheBytes, 0u);
}

TEST(VegetationPlan, OneForeignAssetKeepsItsWholeLayerOut) {
    PlanScene scene;
    scene.visual.layers.push_back({});
    scene.visual.layers.back().id = 7;
    scene.visual.layers.back().plane = application::LayerPlane::Terrain;
    scene.visual.decor = {Decor("fern", 0, 180, 30, 30), Decor("crate", 100, 180, 30, 30),
                          Decor("ziv5-growth-ivy", 50, 180, 30, 30, 7)};
    const auto state = Planned(scene, PlainRules());
    // The fern in layer 2 would qualify alone, but the crate beside it disqualifies the layer. The
    // ivy in layer 7 is left, and its tiles name it by its index in the visual's decor list, 2.
    EXPECT_EQ(state->cachedLayers, (std::set<uint32_t>{7}));
    EXPECT_EQ(state->cachedDecorCount, 1u);
    ASSERT_FALSE(state->tiles.empty());
    for (const Tile& tile : state->tiles) {
        EXPECT_EQ(tile.layer, 7u);
        EXPECT_EQ(tile.decor, (std::vector<uint64_t>{2}));
    }

    // An own sway, a lit layer or an on-request layer leave it out as well.
    for (int variant = 0; variant < 3; ++variant) {
        PlanScene other = scene;
        // Without the crate both layers would qualify. The ivy has moved down to index 1, and each
        // variant spoils layer 7 in one way, so layer 2 must be what remains.
        other.visual.decor.erase(other.visual.decor.begin() + 1);
        if (variant == 0) other.visual.decor[1].sway = 1.0f;
        if (variant == 1) other.visual.layers.back().receivesLight = true;
        if (variant == 2) other.visual.layers.back().hiddenInGame = true;
        EXPECT_EQ(Planned(other, PlainRules())->cachedLayers, (std::set<uint32_t>{2})) << variant;
    }
}

TEST(VegetationPlan, MossLayersLeaveTheirMossToTheCushions) {
    PlanScene scene;
    // The strips cover x from -20 to 20 and from 10 to 50. They overlap and share a tint, so they
    // become one support of moss.
    scene.visual.decor = {Decor("moss-a-strip", 0, 198, 40, 10), Decor("moss-a-strip", 30, 198, 40, 10),
                          Decor("fern", 60, 180, 30, 30)};
    const auto state = Planned(scene, PlainRules());
    EXPECT_EQ(state->mossLayers, (std::set<uint32_t>{2}));
    EXPECT_EQ(state->terrainLayers, (std::set<uint32_t>{2}));
    EXPECT_EQ(state->supports, 1u);
    ASSERT_EQ(state->mossSupports.size(), 1u);
    EXPECT_EQ(state->mossSupports[0].seed, 2u);
    // The fern is the one sprite still drawn from its source picture; both strips are replaced by
    // the cushions. The ledge itself adds two triangles of nine values each.
    EXPECT_EQ(state->retainedSourceSprites, 1u);
    EXPECT_EQ(state->groundTriangles.size(), 2u * 9u);
    bool fernBaked = false;
    bool mossBaked = false;
    for (const Tile& tile : state->tiles) {
        EXPECT_LE(tile.supports.size(), 96u);
        fernBaked = fernBaked || tile.decor == std::vector<uint64_t>{2};
        mossBaked = mossBaked || !tile.supports.empty();
        // The ledge reaches left to x = -1000, but moss grows near its strips, the first of which
        // starts at -20. A tile ending left of -60 would mean that bare stone had been covered.
        EXPECT_GE(tile.world.x + tile.world.width, -60.0f);
    }
    EXPECT_TRUE(fernBaked);
    EXPECT_TRUE(mossBaked);

    // The two switches work in opposite directions: replacing legacy plants drops the fern as a
    // retained sprite as well, while turning natural moss off brings back both strips beside it,
    // three in all.
    VegetationRules replace = PlainRules();
    replace.replaceLegacyPlants = true;
    EXPECT_EQ(Planned(scene, replace)->retainedSourceSprites, 0u);
    VegetationRules artificial = PlainRules();
    artificial.natural = false;
    const auto unnatural = Planned(scene, artificial);
    EXPECT_TRUE(unnatural->mossSupports.empty());
    EXPECT_EQ(unnatural->retainedSourceSprites, 3u);
}

TEST(VegetationPlan, AtTwoTexelsAFullCellOf128DoesNotFitAndTheCellShrinks) {
    PlanScene scene;
    // The fern fills exactly one cell of 128. At two texels per unit that is 256 texels, and four
    // more for padding exceed the limit of 256. A cell of 96 gives at most 192 + 4 = 196, so the
    // planner shrinks the cell and keeps the resolution.
    scene.visual.decor = {Decor("fern", 64, 64, 128, 128)};
    VegetationRules rules = PlainRules(2.0f);
    rules.contact.outlineEnabled = true;  // a bounded tile: 256 pixels with its padding
    const auto state = Planned(scene, rules);
    EXPECT_FALSE(state->fallback);
    EXPECT_EQ(state->cellSize, 96.0f);
    EXPECT_EQ(state->texelsPerWorldUnit, 2.0f);
    for (const Tile& tile : state->tiles) EXPECT_LE(tile.texelWidth + 4, 256);

    // Without outline or contact effects the same tile need not fit the scratch side.
    EXPECT_EQ(Planned(scene, PlainRules(2.0f))->cellSize, 128.0f);
}

TEST(VegetationPlan, EqualTotalsPickTheCellWithFewerTiles) {
    PlanScene scene;
    // Across the 128 line, inside one 96 cell: two 8-unit tiles against one of 16,
    // and both pages round to 20 x 12.
    scene.visual.decor = {Decor("fern", 128, 15, 16, 10)};
    const auto state = Planned(scene, PlainRules());
    EXPECT_EQ(state->cellSize, 96.0f);
    // The fern spans x from 120 to 136, inside the cell from 96 to 192, so one tile of 16 starts
    // at 120. Its page takes 20 x 12 pixels of four bytes, 960 in all.
    ASSERT_EQ(state->tileCount, 1u);
    EXPECT_EQ(state->cacheBytes, 20u * 12u * 4u);
    ASSERT_EQ(state->atlases.size(), 1u);
    EXPECT_EQ(state->atlases[0].width, 20);
    EXPECT_EQ(state->atlases[0].height, 12);
    EXPECT_EQ(state->tiles[0].texelWidth, 16);
    EXPECT_EQ(state->tiles[0].world.x, 120.0f);

    // Smaller totals win: a centred item makes one tile at both sizes, and 128 was first.
    scene.visual.decor = {Decor("fern", 40, 15, 16, 10)};
    // This fern spans 32 to 48, short of both the 96 and the 128 line. Neither size has an
    // advantage, and a tie does not displace the one tried first.
    EXPECT_EQ(Planned(scene, PlainRules())->cellSize, 128.0f);
}

TEST(VegetationPlan, ThePackingDumpIsWrittenOnlyWhenTheCellOf64IsTried) {
    const std::filesystem::path dump = std::filesystem::temp_directory_path() /
                                            ("zm_vegetation_packing_dump_" + std::to_string(::getpid()) + ".json");
    // A file left by an earlier run would satisfy the existence checks below, so it goes first.
    // The process id in the name keeps test processes running side by side apart.
    std::filesystem::remove(dump);
    setenv("ZELMORAN_VEGETATION_PACKING_DUMP", dump.c_str(), 1);

    PlanScene easy;
    easy.visual.decor = {Decor("fern", 40, 15, 16, 10)};
    // The plan itself is not needed here, just its side effect: this scene settles on a large
    // cell, so no file may appear.
    Planned(easy, PlainRules());
    EXPECT_FALSE(std::filesystem::exists(dump));

    // Pockets of distinct tints every 1.2 units along a ledge: a cell of 72 or
    // more gathers more than 96 of them, a cell of 64 fewer.
    PlanScene dense;
    for (int i = 0; i < 300; ++i) {
        application::MapDecor pocket = Decor("moss-pocket", 1.2f * static_cast<float>(i), 220, 12, 12);
        // The tint is different for each pocket, which keeps neighbours that overlap from merging
        // into one support; that is why 300 supports are expected. At 1.2 units apart, 96 pockets
        // take 115.2 units, so a cell of 64 has about 51 units to spare for moss reaching in from
        // outside, and a cell of 72 just 43.
        pocket.surface.tint = (static_cast<uint32_t>(i + 1) << 8) | 0xFFu;
        dense.visual.decor.push_back(pocket);
    }
    VegetationRules rules = PlainRules();
    rules.mossSpread = 8.0f;
    const auto state = Planned(dense, rules);
    // Cleared before the checks, since a failed ASSERT leaves the function at once and would hand
    // the variable on to later tests.
    unsetenv("ZELMORAN_VEGETATION_PACKING_DUMP");
    EXPECT_FALSE(state->fallback);
    EXPECT_EQ(state->cellSize, 64.0f);
    EXPECT_EQ(state->supports, 300u);
    EXPECT_LE(state->maxSupportsPerTile, 96u);
    // The lower bound shows that the chosen cell is nearly full, so the smaller size was really
    // needed.
    EXPECT_GT(state->maxSupportsPerTile, 80u);
    std::ifstream file(dump);
    ASSERT_TRUE(file.is_open());
    const nlohmann::json written = nlohmann::json::parse(file);
    EXPECT_EQ(written["cellWorld"], 64);
    EXPECT_EQ(written["rectangles"].size(), state->tiles.size());
    std::filesystem::remove(dump);
}

TEST(VegetationPlan, WindBoundDecorGetsLiveTilesWithShadowReceivers) {
    PlanScene scene;
    // The fern stands on the ledge, from y = 140 to 200, and its wind rule makes it live. The ivy
    // has no rule and stays static, so it comes first in the tiles although it is second in the
    // decor.
    scene.visual.decor = {Decor("fern", 100, 170, 40, 60), Decor("ziv5-growth-ivy", 300, 170, 20, 20)};
    LivingWorldRules living;
    AssetWindRule rule;
    rule.asset = "fern";
    living.assetWind.push_back(rule);
    VegetationRules rules = PlainRules();
    rules.contact.contactShadows = true;
    const auto state = Planned(scene, rules, living);
    EXPECT_FALSE(state->fallback);
    EXPECT_EQ(state->liveTileCount, 1u);
    EXPECT_EQ(state->liveShadowTiles, 1u);
    EXPECT_EQ(state->maxReceiverTriangles, 2u);
    ASSERT_EQ(state->liveShadowAtlases.size(), 1u);
    EXPECT_GT(state->liveShadowBytes, 0u);
    // The total covers both kinds of page: the live shadow pages and the colour atlas at four
    // bytes per pixel.
    EXPECT_EQ(state->cacheBytes, state->liveShadowBytes + 4u * static_cast<uint64_t>(state->atlases[0].width) *
                                                              static_cast<uint64_t>(state->atlases[0].height));
    // Static before live within the layer.
    ASSERT_EQ(state->tiles.size(), 2u);
    EXPECT_FALSE(state->tiles[0].animated);
    EXPECT_TRUE(state->tiles[1].animated);
    EXPECT_EQ(state->tiles[1].decor, (std::vector<uint64_t>{0}));
    EXPECT_EQ(state->tiles[1].receiver, 0);
    // The plant's tip, 0.42 of its reach below its anchor, is open air: a glow anchor.
    ASSERT_EQ(state->glowAnchors.size(), 1u);
    EXPECT_NEAR(state->glowAnchors[0].x, 100.0f, 1e-3f);
    // 140 + 25.2 = 165.2, above the stone at 200. The static ivy hangs in open air too but adds no
    // anchor.
    EXPECT_NEAR(state->glowAnchors[0].y, 140.0f + 0.42f * 60.0f, 1e-3f);
}

// Encodes an image eight rows high whose upper four rows are opaque. The encoder hands over a
// buffer that raylib allocated, so the bytes are copied into the vector first and the buffer is
// then released with MemFree.
std::shared_ptr<const std::vector<uint8_t>> TopHalfOpaquePng(int width) {
    Image image = GenImageColor(width, 8, BLANK);
    ImageDrawRectangle(&image, 0, 0, width, 4, WHITE);
    int size = 0;
    unsigned char* bytes = ExportImageToMemory(image, ".png", &size);
    UnloadImage(image);
    std::vector<uint8_t> png(bytes, bytes + size);
    MemFree(bytes);
    return std::make_shared<const std::vector<uint8_t>>(std::move(png));
}

TEST(VegetationPlan, ALiveTileCoversTheOpaquePartOfItsImageUnlessTheImageIsTooLarge) {
    LivingWorldRules living;
    AssetWindRule rule;
    rule.asset = "fern";
    living.assetWind.push_back(rule);
    for (int width : {8, 2049}) {
        PlanScene scene;
        // Asset 0 is the fern. Half of its eight rows are opaque, so a decoded picture trims the
        // box of 60 to 30 units from the top, while the width stays as it is.
        scene.visual.assets[0].data = TopHalfOpaquePng(width);
        scene.visual.decor = {Decor("fern", 100, 170, 40, 60)};
        const auto state = Planned(scene, PlainRules(), living);
        ASSERT_EQ(state->tiles.size(), 1u) << width;
        const Tile& tile = state->tiles[0];
        EXPECT_TRUE(tile.animated);
        EXPECT_EQ(tile.world.x, 80.0f);
        EXPECT_EQ(tile.world.y, 140.0f);
        // An image wider than 2048 pixels is never decoded: the whole decor box.
        EXPECT_EQ(tile.world.height, width == 8 ? 30.0f : 60.0f) << width;
    }
}

}  // namespace
