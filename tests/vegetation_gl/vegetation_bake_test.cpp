// The vegetation bake in a real window: tiles drawn into their atlas pages,
// the outline composited from the colour scratch, the receiver texture, and
// every refusal ending in the fallback with its message.

#include "infra/render/vegetation/gl/vegetation_bake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "application/wind.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "infra/render/vegetation/vegetation_rules.h"
#include "tests/vegetation_gl/vegetation_gl_fixture.h"

namespace {

using namespace vegetation_gl;

// Drives the bake through the shared state and visual of the fixture. A test fills the visual,
// makes a cache, adds tiles and then calls Advance, which changes that cache in place.
class VegetationBake : public VegetationWindow {
protected:
    // With the Frozen clock the time budget does not run out, so a call ends at the limit of 24
    // tiles or when the work is done.
    void Advance() { ri::AdvanceVegetationCache(state, visual, Frozen); }
    // Copies an atlas page back from the GPU. The caller owns the image and has to unload it.
    Image Page(size_t index = 0) {
        return LoadImageFromTexture(state.vegetationCache->atlases[index].target.texture);
    }
    // Puts a picture of one colour where the bake reads its accents. The ASSERT leaves only this
    // helper, so the calling test goes on after a failed export.
    static void WriteAccents(int width, int height, Color colour) {
        Image image = GenImageColor(width, height, colour);
        ASSERT_TRUE(ExportImage(image, ri::kAccentTexturePath));
        UnloadImage(image);
    }
};

TEST_F(VegetationBake, ACacheWithoutTilesIsReadyOnTheFirstCallAndWritesItsReport) {
    ri::VegetationCacheState& cache = NewCache(PlainRules());
    Advance();
    EXPECT_TRUE(cache.ready);
    EXPECT_FALSE(cache.fallback);
    EXPECT_TRUE(cache.reported);
    std::ifstream file(ReportPath());
    ASSERT_TRUE(file.is_open());
    const nlohmann::json report = nlohmann::json::parse(file);
    EXPECT_EQ(report["ready"], true);
    EXPECT_EQ(report["fallback"], false);

    // Later calls leave a ready cache alone.
    cache.tiles.push_back(StaticTile({0, 0, 8, 8}));
    Advance();
    EXPECT_EQ(cache.bakedTileCount, 0u);
}

TEST_F(VegetationBake, WithoutContactEffectsTilesGoStraightIntoTheirPage) {
    visual.assets.push_back(SolidAsset("fern", 8, 8, Color{200, 40, 20, 255}));
    visual.decor.push_back(Sprite("fern", 50, 50, 8, 8));
    ri::VegetationCacheState& cache = NewCache(PlainRules(), 64, 32);
    // Both tiles show the same piece of the world and differ only in their place on the page, so
    // the same pixels must appear twice, shifted by (30, 4).
    ri::Tile first = StaticTile({40, 40, 20, 20}, {0, 0});
    first.decor = {0};
    ri::Tile second = StaticTile({40, 40, 20, 20}, {30, 4});
    second.decor = {0};
    AddTile(std::move(first));
    AddTile(std::move(second));

    Advance();
    ASSERT_TRUE(cache.ready) << cache.error;
    ASSERT_FALSE(cache.fallback) << cache.error;
    EXPECT_EQ(cache.bakedTileCount, 2u);
    // Without outline or shadow no scratch target is needed, so none may have been created, not
    // even for a while: the peak must be zero too.
    EXPECT_EQ(cache.colourScratch.id, 0u);
    EXPECT_EQ(cache.contactScratchPeakBytes, 0u);
    EXPECT_EQ(cache.contactComposites, 0u);
    ASSERT_NE(cache.atlases[0].target.id, 0u);
    Image page = Page();
    // The sprite covers world 46..54, tile texels 6..13, one texel inside the cell.
    for (const Vector2 at : {Vector2{0, 0}, Vector2{30, 4}}) {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        EXPECT_TRUE(zm_test::ColorNear(PageTexel(page, x + 10, y + 10), Color{200, 40, 20, 255}));
        // World 46 is tile texel 6 and, after the border of one, page texel 7. The sprite
        // therefore fills 7 to 14, and texels 6 and 15 beside it stay clear.
        EXPECT_TRUE(zm_test::ColorNear(PageTexel(page, x + 7, y + 7), Color{200, 40, 20, 255}));
        EXPECT_EQ(PageTexel(page, x + 6, y + 10).a, 0);
        EXPECT_EQ(PageTexel(page, x + 15, y + 10).a, 0);
    }
    UnloadImage(page);
}

TEST_F(VegetationBake, TheOutlineRingsTheSpriteOneTexelWide) {
    visual.assets.push_back(SolidAsset("fern", 8, 8, Color{200, 40, 20, 255}));
    visual.decor.push_back(Sprite("fern", 50, 50, 8, 8));
    ri::VegetationRules rules = PlainRules();
    rules.contact.outlineEnabled = true;
    rules.contact.outlineOpacity = 0.5f;
    ri::VegetationCacheState& cache = NewCache(rules);
    ri::Tile tile = StaticTile({40, 40, 20, 20});
    tile.decor = {0};
    tile.contactReach = ri::ContactReach(rules, false);
    AddTile(std::move(tile));

    Advance();
    ASSERT_FALSE(cache.fallback) << cache.error;
    // 262144 bytes are one 256 x 256 target at four bytes a texel. The shadow test below needs a
    // second one and expects twice that. The peak is what can be compared, because the current
    // size is back at zero after the bake.
    EXPECT_EQ(cache.contactScratchPeakBytes, 262144u) << "one scratch target, no projected shadow";
    EXPECT_EQ(cache.contactComposites, 1u);
    EXPECT_EQ(cache.contactScratchBytes, 0u);  // released with the bake
    Image page = Page();
    // Sprite texels 7..14 of the page; the ring at 6 and 15.
    EXPECT_TRUE(zm_test::ColorNear(PageTexel(page, 10, 10), Color{200, 40, 20, 255}));
    for (const auto& [x, y] : {std::pair{6, 10}, std::pair{15, 10}, std::pair{10, 6}, std::pair{10, 15}}) {
        // An opacity of 0.5 gives an alpha of 127.5, so 128 with a tolerance of 2 covers either
        // rounding.
        EXPECT_NEAR(PageTexel(page, x, y).a, 128, 2) << x << ", " << y;
        EXPECT_LE(PageTexel(page, x, y).r, 3) << "the ink is dark";
    }
    // One texel further out the page must be clear again, which fixes the width of the ring at
    // one.
    EXPECT_EQ(PageTexel(page, 5, 10).a, 0);
    EXPECT_EQ(PageTexel(page, 16, 10).a, 0);
    UnloadImage(page);
}

TEST_F(VegetationBake, TheContactShadowFallsOnlyOnStone) {
    Image moss = GenImageColor(64, 64, Color{96, 150, 70, 255});
    ASSERT_TRUE(ExportImage(moss, "assets/vegetation/moss-cushions-v2.png"));
    UnloadImage(moss);
    visual.assets.push_back(SolidAsset("fern", 8, 8, Color{200, 40, 20, 255}));
    visual.decor.push_back(Sprite("fern", 50, 44, 8, 8));  // 46..54 x 40..48
    ri::VegetationRules rules = PlainRules();
    rules.contact.contactShadows = true;
    rules.contact.contactShadowOpacity = 1.0f;
    rules.contact.contactShadowOffsetX = 0.0f;
    rules.contact.contactShadowOffsetY = 4.0f;
    ri::VegetationCacheState& cache = NewCache(rules);
    cache.terrainLayers = {2};
    // Stone under the left half of the tile only: x 30..50.
    cache.groundTriangles = {30, 30, 0, 50, 30, 0, 50, 70, 0, 30, 30, 0, 50, 70, 0, 30, 70, 0};
    ri::Tile tile = StaticTile({40, 40, 20, 20});
    tile.decor = {0};
    tile.contactReach = ri::ContactReach(rules, false);
    AddTile(std::move(tile));

    Advance();
    ASSERT_FALSE(cache.fallback) << cache.error;
    EXPECT_EQ(cache.contactScratchPeakBytes, 524288u) << "the colour and the projected-shadow scratch";
    Image page = Page();
    // Page texel = world - 40 + 1. The shadow is the sprite moved down by 4: 46..54 x 44..52.
    const Color onStone = PageTexel(page, 47 - 39, 50 - 39);
    EXPECT_GT(onStone.a, 200);
    EXPECT_LT(onStone.r, 10);
    EXPECT_EQ(PageTexel(page, 52 - 39, 50 - 39).a, 0) << "no stone there";
    EXPECT_EQ(PageTexel(page, 47 - 39, 55 - 39).a, 0) << "past the shadow";
    EXPECT_TRUE(zm_test::ColorNear(PageTexel(page, 48 - 39, 44 - 39), Color{200, 40, 20, 255})) << "the plant itself";
    UnloadImage(page);
}

// Draws the shadow source directly, not through a cache, to compare the same sprite with and
// without a wind binding.
TEST_F(VegetationBake, AHangingShadowLeansByTheTipOffsetPastTheRoot) {
    RenderTexture2D target = LoadRenderTexture(64, 32);
    Image white = GenImageColor(4, 4, WHITE);
    Texture2D texture = LoadTextureFromImage(white);
    UnloadImage(white);
    ri::VegetationContactRules rules;
    rules.contactShadowOffsetX = 0.0f;
    rules.contactShadowOffsetY = 0.0f;
    rules.hangingTipOffsetX = 5.0f;
    rules.hangingTipOffsetY = 0.0f;
    application::WindBinding binding;
    binding.anchor = {15, 0};
    binding.axis = {0, 1};
    // The anchor is the middle of the sprite's top edge and the axis points down, so at the
    // sampled rows 5 and 8 the full tip offset applies.
    binding.reach = 0.5f;  // leans fully from one unit along
    const auto draw = [&](const application::WindBinding* bound) {
        BeginTextureMode(target);
        ClearBackground(BLANK);
        ri::DrawShadowSource(texture, {0, 0, 4, 4}, {10, 0, 10, 10}, {0, 0}, 0, WHITE, rules, bound);
        EndTextureMode();
        Image image = LoadImageFromTexture(target.texture);
        // OpenGL stores a render texture's bottom row first, so the image is turned over before
        // pixels are read by their drawing coordinates. The caller has to unload the result.
        ImageFlipVertical(&image);
        return image;
    };
    Image leaning = draw(&binding);
    EXPECT_EQ(zm_test::PixelAt(leaning, 12, 5).a, 0);
    // The lean of 5 moves the lower part from x 10..20 to 15..25, so 12 becomes empty and 22
    // filled. Without a binding, below, it is the other way round.
    EXPECT_EQ(zm_test::PixelAt(leaning, 22, 5).a, 255);
    EXPECT_EQ(zm_test::PixelAt(leaning, 24, 8).a, 255);
    UnloadImage(leaning);
    Image plain = draw(nullptr);
    EXPECT_EQ(zm_test::PixelAt(plain, 12, 5).a, 255);
    EXPECT_EQ(zm_test::PixelAt(plain, 22, 5).a, 0);
    UnloadImage(plain);
    UnloadTexture(texture);
    UnloadRenderTexture(target);
}

TEST_F(VegetationBake, RefusalsFallBackWithTheirMessage) {
    struct Case {
        const char* name;
        int tileWidth;
        bool contact;
        bool accent;
        int accentHeight;
        std::string asset;
        const char* message;
    };
    // Each case breaks one condition. The first tile, 255 texels wide, would fit the 512-wide
    // page, so it is the contact effects that refuse it. An accentHeight of 0 means that no
    // picture is written, and 1025 is one row more than the sheet's 1024.
    const Case cases[] = {
        {"255 texels with contact", 255, true, false, 0, "fern", ri::kVegetationGpuFailure},
        {"accent picture one row too tall", 20, false, true, 1025, "fern", ri::kAccentImageMismatch},
        {"no accent picture", 20, false, true, 0, "fern", ri::kAccentImageMissing},
        {"decor without asset name", 20, false, false, 0, "", ri::kVegetationGpuFailure},
        {"decor whose image is missing", 20, false, false, 0, "gone", ri::kVegetationGpuFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture stays on disk between cases, so without this the case with no picture would
        // find the one written just before it.
        std::filesystem::remove(ri::kAccentTexturePath);
        if (c.accentHeight > 0) WriteAccents(1536, c.accentHeight, Color{40, 160, 60, 255});
        visual = {};
        visual.assets.push_back(SolidAsset("fern", 8, 8, Color{200, 40, 20, 255}));
        visual.decor.push_back(Sprite(c.asset, 50, 50, 8, 8));
        ri::VegetationRules rules = PlainRules();
        rules.contact.outlineEnabled = c.contact;
        rules.contact.outlineOpacity = 0.5f;
        ri::VegetationCacheState& cache = NewCache(rules, 512, 64);
        ri::Tile tile = StaticTile({40, 40, static_cast<float>(c.tileWidth), 20});
        tile.decor = {0};
        tile.contactReach = ri::ContactReach(rules, false);
        if (c.accent) {
            ri::BotanicalAccent accent;
            accent.layer = 2;
            accent.position = {50, 58};
            accent.width = 10;
            accent.height = 8;
            cache.accents.push_back(accent);
            tile.accents = {0};
        }
        AddTile(std::move(tile));
        Advance();
        // A refusal also counts as ready, since there is nothing left to bake. Code that uses a
        // cache must therefore look at fallback as well. The tiles and cached layers are emptied,
        // so nothing half baked can be drawn from them.
        EXPECT_TRUE(cache.ready);
        EXPECT_TRUE(cache.fallback);
        EXPECT_EQ(cache.error, c.message);
        EXPECT_EQ(cache.bakedTileCount, 0u);
        EXPECT_TRUE(cache.cachedLayers.empty());
        EXPECT_TRUE(cache.tiles.empty());
    }
}

TEST_F(VegetationBake, AnAccentOnNoMossKeepsItsOwnColours) {
    // The whole picture has one colour, so the check below does not depend on which texel of the
    // cell is sampled.
    WriteAccents(1536, 1024, Color{40, 160, 60, 255});
    ri::VegetationCacheState& cache = NewCache(PlainRules());
    ri::BotanicalAccent accent;
    accent.layer = 2;
    accent.kind = 4;  // standing: the root at the bottom of the sprite
    accent.position = {50, 56};
    accent.width = 12;
    accent.height = 12;
    accent.rootBurial = 2;
    cache.accents.push_back(accent);
    ri::Tile tile = StaticTile({40, 40, 20, 20});
    tile.accents = {0};
    AddTile(std::move(tile));

    Advance();
    ASSERT_FALSE(cache.fallback) << cache.error;
    EXPECT_EQ(cache.accentTexture.id, 0u) << "released with the bake";
    Image page = Page();
    // The pivot of "seed-grass" sits (162, 317) into its 345 x 370 cell: the
    // sprite's top-left is about 5.6, 10.3 units up-left of the root.
    EXPECT_TRUE(zm_test::ColorNear(PageTexel(page, 1 + 10, 1 + 11), Color{40, 160, 60, 255}, 3));
    EXPECT_EQ(PageTexel(page, 1 + 10, 1 + 18).a, 0);
    UnloadImage(page);
}

TEST_F(VegetationBake, ReceiverDataBecomeOneRowOrRowsOf2048Texels) {
    // Four floats make one texel, so 8188 floats are 2047 texels and 8192 are 2048, the widest
    // row. Three times 8192 then fills three rows.
    EXPECT_EQ(ri::ReceiverTextureSizeFor(8188).width, 2047);
    EXPECT_EQ(ri::ReceiverTextureSizeFor(8188).height, 1);
    EXPECT_EQ(ri::ReceiverTextureSizeFor(8192).width, 2048);
    EXPECT_EQ(ri::ReceiverTextureSizeFor(8192).height, 1);
    EXPECT_EQ(ri::ReceiverTextureSizeFor(3 * 8192).height, 3);

    for (const size_t floats : {size_t{8188}, size_t{8192}}) {
        visual = {};
        visual.assets.push_back(SolidAsset("fern", 8, 8, Color{200, 40, 20, 255}));
        visual.decor.push_back(Sprite("fern", 50, 50, 8, 8));
        ri::VegetationRules rules = PlainRules();
        rules.contact.outlineEnabled = true;
        rules.contact.outlineOpacity = 0.5f;
        ri::VegetationCacheState& cache = NewCache(rules);
        cache.receiverPlan.assign(floats, 0.0f);
        ri::Tile tile = StaticTile({40, 40, 20, 20});
        tile.decor = {0};
        tile.contactReach = ri::ContactReach(rules, false);
        AddTile(std::move(tile));
        Advance();
        ASSERT_FALSE(cache.fallback) << cache.error;
        EXPECT_EQ(cache.liveShadowTexture.width, floats == 8188 ? 2047 : 2048);
        EXPECT_EQ(cache.liveShadowTexture.height, 1);
        EXPECT_NE(cache.liveShadowShader.id, 0u);
        // Once the data is in the texture the plan's copy on the CPU is released, so it cannot be
        // read after the bake.
        EXPECT_TRUE(cache.receiverPlan.empty());
    }
}

TEST_F(VegetationBake, OneCallBakesAtMost24TilesAndStopsOnceTheBudgetIsSpent) {
    visual.assets.push_back(SolidAsset("fern", 8, 8, Color{200, 40, 20, 255}));
    visual.decor.push_back(Sprite("fern", 50, 50, 8, 8));
    ri::VegetationCacheState& cache = NewCache(PlainRules(), 256, 256);
    for (int i = 0; i < 30; ++i) {
        // A tile 20 wide needs a cell of 22 because of the border texel on both sides. Ten columns
        // and three rows take 220 x 66 texels and fit the page without overlap.
        ri::Tile tile = StaticTile({40, 40, 20, 20}, {static_cast<float>(22 * (i % 10)), static_cast<float>(22 * (i / 10))});
        tile.decor = {0};
        AddTile(std::move(tile));
    }
    Advance();
    EXPECT_EQ(cache.bakedTileCount, 24u);
    EXPECT_FALSE(cache.ready);
    // A clock past the budget after every tile: one tile a call.
    static double now = 0.0;
    now = 0.0;
    // Each reading moves the clock on by 0.004, so the budget is already spent after the first
    // tile. That tile is still baked, so a slow machine gets on by at least one tile a call.
    ri::AdvanceVegetationCache(state, visual, [] { return now += 0.004; });
    EXPECT_EQ(cache.bakedTileCount, 25u);
    ri::AdvanceVegetationCache(state, visual, [] { return now += 0.004; });
    EXPECT_EQ(cache.bakedTileCount, 26u);
    // Four tiles are left, fewer than the limit, so the same call bakes them and makes the cache
    // ready.
    Advance();
    EXPECT_TRUE(cache.ready);
    EXPECT_FALSE(cache.fallback);
    EXPECT_EQ(cache.bakedTileCount, 30u);
}

}  // namespace
