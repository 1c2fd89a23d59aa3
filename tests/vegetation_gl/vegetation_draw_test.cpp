// Drawing the baked vegetation in a real window: the layers it replaces, the
// visibility margins of still and moving tiles, the moving patches prepared
// on the render workers, a baked texel landing on screen as it sits in its
// page, composited premultiplied over the background, and through the decor
// plane the foliage light: the leaves' glow and point lights only on a layer
// that moves exactly with the world.

#include "infra/render/vegetation/gl/vegetation_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "infra/render/cpu_profiler.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/render_workers.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/vegetation/gl/vegetation_bake.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"
#include "tests/vegetation_gl/vegetation_gl_fixture.h"

namespace {

using namespace vegetation_gl;
namespace gl_enum = ri::gl_enum;

// Opaque, so what shows through a half-transparent texel has exact numbers: at alpha 128 the
// background keeps 1 - 128/255, about 0.498, and its blue 100 gives about 50.
constexpr Color kBackground{20, 60, 100, 255};
// Half-transparent on purpose. Premultiplied, its red is 200 x 128/255, about 100, and over the
// background it shows as about 110.
constexpr Color kFern{200, 40, 20, 128};

// The usual order in a test is NewCache, then FernTile and AddTile for each tile, then Bake, then
// a draw. FernTile and AddTile both reach through the cache pointer, so NewCache has to come
// first.
class VegetationDraw : public VegetationWindow {
protected:
    void SetUp() override {
        VegetationWindow::SetUp();
        // The fern must stay the first asset: the shadow test swaps it for an opaque one through
        // assets[0].
        visual.assets.push_back(SolidAsset("fern", 8, 8, kFern));
    }
    // One tile of 20 x 20 units a sprite of 8 x 8 at its centre, every 24 texels along the page.
    ri::Tile FernTile(float x, float y, bool animated = false) {
        // The sprite is appended before the tile is made, so until the next call
        // visual.decor.back() is this tile's sprite. Tests use that to move it or give it another
        // asset.
        visual.decor.push_back(Sprite("fern", x + 10, y + 10, 8, 8));
        // The place on the page follows from the number of tiles already added: 0, 24, 48 and so
        // on. Each tile must therefore go through AddTile before the next is made, or two would
        // share a place. A tile takes 20 texels with its content starting one texel in, so 24
        // leaves room between neighbours.
        ri::Tile tile = StaticTile({x, y, 20, 20}, {24.0f * static_cast<float>(state.vegetationCache->tiles.size()), 0});
        // The tile holds an index into visual.decor, not a copy, so changes to the sprite still
        // count until the bake.
        tile.decor = {visual.decor.size() - 1};
        tile.animated = animated;
        if (animated) {
            // The plant is bound at the middle of the tile's bottom edge and points up the screen,
            // where y gets smaller. For a tile at (40, 40) the anchor is (50, 60), and a reach of
            // 20 ends at the tile's top edge.
            tile.wind.anchor = {x + 10, y + 20};
            tile.wind.axis = {0, -1};
            tile.wind.reach = 20;
            tile.wind.amplitude = 2;
        }
        return tile;
    }
    void Bake() {
        // One call under a clock that stands still has to finish the whole bake. The assertions
        // below leave only this helper when they fail, so the calling test runs on with the
        // failure recorded.
        ri::AdvanceVegetationCache(state, visual, Frozen);
        ASSERT_TRUE(state.vegetationCache->ready);
        ASSERT_FALSE(state.vegetationCache->fallback) << state.vegetationCache->error;
    }
    // Draws layer 2 over the background with world units as screen pixels.
    Image DrawScreen(Vector2 viewMin, Vector2 viewMax, float time = 0.0f) {
        // The view limits are passed apart from the camera, so a test can narrow what counts as
        // visible without shifting the picture. The frame is captured before EndDrawing swaps the
        // buffers, and the caller unloads the returned image.
        BeginDrawing();
        ClearBackground(kBackground);
        BeginMode2D(Camera2D{{0, 0}, {0, 0}, 0, 1});
        drew_ = ri::DrawVegetationCache(state, visual, 2, viewMin, viewMax, time, false);
        EndMode2D();
        Image image = Capture();
        EndDrawing();
        return image;
    }
    static Vector2 Full() { return {0, 0}; }
    static Vector2 FullMax() { return {320, 240}; }

    void TearDown() override {
        state.vegetationLighting.reset();  // its program goes back while the window is open
        // Only tests that called Light have this texture. It has to be released before the base
        // class closes the window and its GL context.
        if (occupancy_.id != 0) UnloadTexture(occupancy_);
        VegetationWindow::TearDown();
    }
    // The terrain decor plane over the background, world units as screen pixels.
    Image DrawPlane() {
        // Goes through the whole decor drawing instead of calling the cache directly, so the
        // layer's plane, parallax and name take part. It leaves drew_ as it was.
        BeginDrawing();
        ClearBackground(kBackground);
        ri::DrawMapDecor(state, visual, Camera2D{{0, 0}, {0, 0}, 0, 1}, application::LayerPlane::Terrain, 0.0f,
                         false);
        Image image = Capture();
        EndDrawing();
        return image;
    }
    // One white light of intensity 1 over an empty occupancy grid, so nothing stops it.
    void Light(Vector2 at, float radius) {
        // The 1 x 1 transparent texture is made on the first call and kept for later ones; the
        // image in main memory is no longer needed once uploaded.
        if (occupancy_.id == 0) {
            Image empty = GenImageColor(1, 1, BLANK);
            occupancy_ = LoadTextureFromImage(empty);
            UnloadImage(empty);
        }
        ri::VegetationLightingFrame& frame = state.vegetationLightingFrame;
        // Starts from a fresh frame so nothing of an earlier light stays behind.
        frame = ri::VegetationLightingFrame{};
        frame.lightCount = 1;
        frame.positions[0][0] = at.x;
        frame.positions[0][1] = at.y;
        frame.radii[0] = radius;
        frame.intensities[0] = 1.0f;
        frame.colours[0][0] = frame.colours[0][1] = frame.colours[0][2] = 1.0f;
        frame.responses[0][0] = 12.0f;
        // Point lights count only with both an occupancy texture and a side above zero, so even an
        // empty grid has to be a real texture. The side matches its 1 x 1 size.
        frame.occupancyTexture = occupancy_.id;
        frame.occupancySide = 1;
        frame.occlusionBounds[0] = -200.0f;
        frame.occlusionBounds[1] = -200.0f;
        frame.occlusionBounds[2] = 800.0f;
        frame.occlusionBounds[3] = 800.0f;
    }
    application::DecorLayer& TerrainLayer() {
        // Returns a reference into visual.layers, so a test changes the plane, parallax or name in
        // place and the next draw sees it without a new bake.
        for (application::DecorLayer& layer : visual.layers) {
            if (layer.id == 2) return layer;
        }
        ADD_FAILURE() << "no layer 2";
        return visual.layers.front();
    }
    bool drew_ = false;
    Texture2D occupancy_{};
};

// A premultiplied page texel composited over the background.
Color Over(Color texel, float gain = 1.0f) {
    // The texel's colour already carries its alpha, so it is added whole and only the background
    // is scaled. The gain brightens the plant alone: red 100 at alpha 128 with gain 1.5 over red
    // 20 gives 150 + 10 = 160.
    const float keep = 1.0f - static_cast<float>(texel.a) / 255.0f;
    const auto over = [&](unsigned char top, unsigned char back) {
        // Capped before the cast, because a float above 255 has no defined value as an unsigned
        // char.
        return static_cast<unsigned char>(std::min(
            255.0f, std::round(static_cast<float>(top) * gain + keep * static_cast<float>(back))));
    };
    return Color{over(texel.r, kBackground.r), over(texel.g, kBackground.g), over(texel.b, kBackground.b), 255};
}

float SmoothStep(float edge0, float edge1, float x) {
    // The same curve as GLSL's smoothstep, needed here to predict what the shader gives. For edges
    // 0.015 and 0.11, x = 0.0625 is halfway, so t is 0.5 and the result is 0.25 x 2 = 0.5. The
    // edges must differ.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

TEST_F(VegetationDraw, ALayerItDoesNotReplaceIsLeftToTheDecorWithBlendingUntouched) {
    NewCache(PlainRules());
    AddTile(FernTile(40, 40));
    Bake();
    BeginDrawing();
    // Additive blending is set first so that any change the refused call made to the blend state
    // would show in the queries below.
    BeginBlendMode(BLEND_ADDITIVE);
    EXPECT_FALSE(ri::DrawVegetationCache(state, visual, 9, Full(), FullMax(), 0, false));
    // Zero is neither of the expected factors, so a query that wrote nothing would fail the test
    // too.
    int source = 0, destination = 0;
    infra::rhi::gl::GetIntegerv(gl_enum::kBlendSrcRgb, &source);
    infra::rhi::gl::GetIntegerv(gl_enum::kBlendDstRgb, &destination);
    EXPECT_EQ(source, RL_SRC_ALPHA);
    EXPECT_EQ(destination, RL_ONE);
    EndBlendMode();
    EndDrawing();

    // Layer 2 was replaced a moment ago; with the cache gone the same layer is refused as well.
    state.vegetationCache.reset();
    BeginDrawing();
    EXPECT_FALSE(ri::DrawVegetationCache(state, visual, 2, Full(), FullMax(), 0, false)) << "no cache";
    EndDrawing();
}

TEST_F(VegetationDraw, WhileBakingAReplacedLayerDrawsNothing) {
    NewCache(PlainRules());
    AddTile(FernTile(40, 40));
    // Bake is left out, so the cache is not ready. The call still returns true, which keeps the
    // layer claimed although nothing is drawn, and the pixel at the sprite's centre stays
    // background.
    Image image = DrawScreen(Full(), FullMax());
    EXPECT_TRUE(drew_);
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 50, 50), kBackground));
    EXPECT_EQ(state.vegetationCache->tilesDrawn, 0u);
    UnloadImage(image);
}

TEST_F(VegetationDraw, ABakedTexelLandsOnScreenOverTheBackground) {
    NewCache(PlainRules());
    ri::Tile tile = FernTile(40, 40);
    visual.decor.back().position = {46, 44};  // the sprite in the tile's top-left quarter: 42..50 x 40..48
    AddTile(std::move(tile));
    Bake();
    // The expected colour comes from the page itself, read back from the GPU, so the test checks
    // the drawing and not how the bake rounds.
    Image page = LoadImageFromTexture(state.vegetationCache->atlases[0].target.texture);
    // The tile's content begins one texel in from its place on the page. World (45, 42) is 5 and 2
    // units into the tile at (40, 40), hence texel (6, 3) in top-down rows.
    const Color texel = PageTexel(page, 1 + 5, 1 + 2);  // world (45, 42)
    UnloadImage(page);
    // Shows that the texel lies inside the fern; a bare one would make the comparison on screen
    // pass with background alone.
    ASSERT_NEAR(texel.a, 128, 2);

    Image image = DrawScreen(Full(), FullMax());
    EXPECT_TRUE(drew_);
    const float keep = 1.0f - static_cast<float>(texel.a) / 255.0f;
    const auto over = [&](unsigned char top, unsigned char back) {
        return static_cast<unsigned char>(std::min(255.0f, static_cast<float>(top) + keep * static_cast<float>(back)));
    };
    // The cast drops fractions where the GPU may round, which the tolerance of 3 takes up.
    const Color expected{over(texel.r, kBackground.r), over(texel.g, kBackground.g), over(texel.b, kBackground.b), 255};
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 45, 42), expected, 3));
    // Flipped top to bottom, the sprite would cover y 52..60 and reach this pixel. Flipped left to
    // right it would cover x 50..58 and reach the next one.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 45, 56), kBackground)) << "not mirrored";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 56, 42), kBackground)) << "not mirrored";
    EXPECT_EQ(state.vegetationCache->tilesDrawn, 1u);
    UnloadImage(image);
}

TEST_F(VegetationDraw, TheDecorPlaneDrawsTheBakedLayerThroughTheFoliageLight) {
    // Layer 2 is the default visual's terrain decor layer.
    NewCache(PlainRules());
    ri::Tile tile = FernTile(40, 40);
    visual.decor.back().position = {46, 44};
    AddTile(std::move(tile));
    Bake();
    Image page = LoadImageFromTexture(state.vegetationCache->atlases[0].target.texture);
    const Color texel = PageTexel(page, 1 + 5, 1 + 2);  // world (45, 42)
    UnloadImage(page);

    // Without lights or layer light the receiver gives the baked colour back.
    ri::gCpuScopes.enabled = 1;
    // The profiler's state is global, so it is switched on just for this draw and off again before
    // anything is checked.
    ri::gCpuScopesThread = 1;
    BeginDrawing();
    ClearBackground(kBackground);
    ri::DrawMapDecor(state, visual, Camera2D{{0, 0}, {0, 0}, 0, 1}, application::LayerPlane::Terrain, 0.0f, false);
    Image image = Capture();
    EndDrawing();
    ri::gCpuScopes.enabled = 0;
    ri::gCpuScopesThread = 0;
    // Sites are found by the text of their name, since the pointers need not match. A site that
    // never registered counts as 0.
    const auto count = [](const char* name) {
        for (int i = 0; i < ri::gCpuScopes.siteCount; ++i) {
            if (ri::gCpuScopes.names[i] != nullptr && std::string(ri::gCpuScopes.names[i]) == name) {
                return ri::gCpuScopes.counts[i];
            }
        }
        return 0;
    };
    EXPECT_EQ(count("decor.terrain.vegcache.tiles"), 1) << "the terrain plane's steps are timed";
    EXPECT_EQ(count("decor.terrain.vegcache.submit"), 3);
    // The draw itself creates the lighting state, and a shader id other than 0 means the
    // receiver's program was built.
    ASSERT_TRUE(state.vegetationLighting);
    EXPECT_NE(state.vegetationLighting->shader.id, 0u) << "the lit path ran";
    EXPECT_EQ(state.vegetationCache->tilesDrawn, 1u);
    const float keep = 1.0f - static_cast<float>(texel.a) / 255.0f;
    const auto over = [&](unsigned char top, unsigned char back) {
        return static_cast<unsigned char>(std::min(255.0f, static_cast<float>(top) + keep * static_cast<float>(back)));
    };
    const Color expected{over(texel.r, kBackground.r), over(texel.g, kBackground.g), over(texel.b, kBackground.b), 255};
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 45, 42), expected, 3));
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 45, 56), kBackground));
    UnloadImage(image);
}

// The baked vegetation's draw is one step of its plane: the terrain plane
// times it on its own, with the cache's steps under it, the background with
// its sprites, and a profiler that is off records nothing.
TEST_F(VegetationDraw, TheBakedVegetationIsTimedUnderItsPlanesSite) {
    NewCache(PlainRules());
    AddTile(FernTile(40, 40));
    Bake();
    // Gives the site's index rather than its count, because the parents are recorded as indices
    // too; -1 stands for a site not seen yet.
    const auto row = [](const char* name) {
        for (int i = 0; i < ri::gCpuScopes.siteCount; ++i) {
            if (ri::gCpuScopes.names[i] != nullptr && std::string(ri::gCpuScopes.names[i]) == name) return i;
        }
        return -1;
    };
    // A missing row reads as 0, which lets the first case take its counts before its sites have
    // registered.
    const auto count = [&](const char* name) { return row(name) < 0 ? 0 : ri::gCpuScopes.counts[row(name)]; };
    struct Case {
        const char* name;
        application::LayerPlane plane;
        uint8_t enabled;
        int32_t vegcache, bgSprites, terrainSprites;
    };
    const Case cases[] = {
        {"terrain", application::LayerPlane::Terrain, 1, 1, 0, 0},
        {"background", application::LayerPlane::Background, 1, 0, 1, 0},
        {"profiler off", application::LayerPlane::Terrain, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Only the layer's plane changes between cases; the same baked tile is drawn in each, also
        // with the profiler off.
        TerrainLayer().plane = c.plane;
        // The counts carry over from case to case, so each case compares the difference its own
        // draw made.
        const int32_t vegcache = count("decor.terrain.vegcache");
        const int32_t bgSprites = count("decor.bg.sprites");
        const int32_t terrainSprites = count("decor.terrain.sprites");
        ri::gCpuScopes.enabled = c.enabled;
        ri::gCpuScopesThread = 1;
        BeginDrawing();
        ClearBackground(kBackground);
        ri::DrawMapDecor(state, visual, Camera2D{{0, 0}, {0, 0}, 0, 1}, c.plane, 0.0f, false);
        EndDrawing();
        ri::gCpuScopes.enabled = 0;
        ri::gCpuScopesThread = 0;
        EXPECT_EQ(state.vegetationCache->tilesDrawn, 1u) << c.name;
        EXPECT_EQ(count("decor.terrain.vegcache") - vegcache, c.vegcache) << c.name;
        EXPECT_EQ(count("decor.bg.sprites") - bgSprites, c.bgSprites) << c.name;
        EXPECT_EQ(count("decor.terrain.sprites") - terrainSprites, c.terrainSprites) << c.name << ": replaced";
    }
    // A row of -1 would index before the start of the parents, so both rows must exist first. The
    // nesting checked is layers, then vegcache, then tiles.
    ASSERT_GE(row("decor.terrain.vegcache"), 0);
    ASSERT_GE(row("decor.terrain.vegcache.tiles"), 0);
    EXPECT_EQ(ri::gCpuScopes.parents[row("decor.terrain.vegcache.tiles")], row("decor.terrain.vegcache"));
    EXPECT_EQ(ri::gCpuScopes.parents[row("decor.terrain.vegcache")], row("decor.terrain.layers"));
}

TEST_F(VegetationDraw, BakedLeavesWhoseBindingLeansDownTheScreenGlowPaleGreenThroughTheDecorPlane) {
    // The receiver caps the emission at 1, so the expected glow is worked out from the capped
    // value.
    const float emission = std::min(ri::LivingRules().plantEmission, 1.0f);
    // With plant lighting off or no emission, a glowing and a plain leaf would look alike and the
    // test would prove nothing.
    ASSERT_TRUE(ri::LivingRules().plantLighting);
    ASSERT_GT(emission, 0.0f);
    visual.assets.push_back(SolidAsset("leaf", 8, 8, Color{40, 160, 60, 255}));
    // Three tiles at steps of 24 end at texel 68, too wide for the default page of 64.
    NewCache(PlainRules(), 128, 32);
    // Two still-standing moving tiles of opaque green, their bindings' axes
    // down and up the screen, and a still tile of the same green.
    const float axes[] = {1.0f, -1.0f};
    for (int i = 0; i < 2; ++i) {
        ri::Tile tile = FernTile(40.0f + 60.0f * static_cast<float>(i), 40, true);
        visual.decor.back().surface.asset = "leaf";
        tile.wind.axis = {0, axes[i]};
        // No sway, so the sprite's centre stays under the sampled pixel, while the tile still
        // counts as a moving one.
        tile.wind.amplitude = 0;
        AddTile(std::move(tile));
    }
    AddTile(FernTile(160, 40));
    // Changing the sprite after AddTile still works, because the tile only holds its index and the
    // bake comes later.
    visual.decor.back().surface.asset = "leaf";
    Bake();
    Image page = LoadImageFromTexture(state.vegetationCache->atlases[0].target.texture);
    Color texels[3];
    for (int i = 0; i < 3; ++i) texels[i] = PageTexel(page, 24 * i + 1 + 10, 1 + 10);  // each sprite's centre
    UnloadImage(page);

    Image image = DrawPlane();
    ASSERT_TRUE(state.vegetationLighting);
    ASSERT_NE(state.vegetationLighting->shader.id, 0u);
    EXPECT_EQ(state.vegetationCache->tilesDrawn, 3u);
    // The receiver's glow on a green texel: the emission of (176, 255, 210),
    // shaded by how plainly green and how bright the texel is.
    const Color t = texels[0];
    // An opaque texel lets no background through, so the glow can be added straight to its colour.
    ASSERT_EQ(t.a, 255);
    const float r = t.r / 255.0f, g = t.g / 255.0f, b = t.b / 255.0f;
    // For (40, 160, 60), green leads by 100/255, about 0.39, and the brightness is about 0.50.
    // Both lie past their upper edges, so both factors are 1 and the glow is the full emission.
    const float glow = emission * SmoothStep(0.015f, 0.11f, g - std::max(r, b)) *
                       SmoothStep(0.035f, 0.17f, 0.2126f * r + 0.7152f * g + 0.0722f * b);
    const auto lit = [&](unsigned char v, float colour) {
        return static_cast<unsigned char>(std::min(255.0f, std::round(static_cast<float>(v) + colour * glow)));
    };
    const Color glowing{lit(t.r, 176), lit(t.g, 255), lit(t.b, 210), 255};
    // Makes sure the glow is large enough to be told from the plain leaf before the pixels are
    // compared.
    ASSERT_GT(glowing.g, t.g + 4) << "the glow shows";
    const Color down = zm_test::PixelAt(image, 50, 50);
    EXPECT_TRUE(zm_test::ColorNear(down, glowing))
        << int(down.r) << "," << int(down.g) << "," << int(down.b) << " expected " << int(glowing.r) << ","
        << int(glowing.g) << "," << int(glowing.b);
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 110, 50), Over(texels[1]))) << "the axis up the screen";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 170, 50), Over(texels[2]))) << "the still tile";
    UnloadImage(image);
}

TEST_F(VegetationDraw, ABakedLayerTakesPointLightsOnlyWhenItMovesExactlyWithTheWorld) {
    NewCache(PlainRules());
    ri::Tile tile = FernTile(40, 40);
    visual.decor.back().position = {46, 44};
    AddTile(std::move(tile));
    Bake();
    Image page = LoadImageFromTexture(state.vegetationCache->atlases[0].target.texture);
    const Color texel = PageTexel(page, 1 + 5, 1 + 2);  // world (45, 42)
    UnloadImage(page);
    constexpr float kRadius = 40.0f;
    Light({45, 36}, kRadius);
    // Measured from the pixel's centre (45.5, 42.5) to the light at (45, 36): the root of 0.25 +
    // 42.25, about 6.52.
    const float d = std::hypot(45.5f - 45.0f, 42.5f - 36.0f);
    const float f = 1.0f - d / kRadius;
    // Here f is about 0.84, so the gain is 1 + 0.8 x 0.70, about 1.56. The fern's red rises from
    // about 110 to 166, well over the 30 asked for next.
    const Color lit = Over(texel, 1.0f + 0.8f * f * f);
    ASSERT_GT(lit.r, Over(texel).r + 30);

    struct Case {
        float parallax;
        const char* name;
        bool lit;
    };
    // The camera stays at the origin, so every parallax puts the tile at the same place.
    const Case cases[] = {{1.0f, "Terrain decor", true},
                          {0.5f, "Terrain decor", false},
                          {0.99995f, "Terrain decor", false},
                          {1.0f, "ZIV5 - Atmosphere - haze", false}};
    for (const Case& c : cases) {
        TerrainLayer().parallax = c.parallax;
        TerrainLayer().name = c.name;
        Image image = DrawPlane();
        const Color at = zm_test::PixelAt(image, 45, 42);
        const Color expected = c.lit ? lit : Over(texel);
        EXPECT_TRUE(zm_test::ColorNear(at, expected, 3))
            << c.name << " at parallax " << c.parallax << ": " << int(at.r) << "," << int(at.g) << ","
            << int(at.b) << " expected " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
        // The tile is drawn in every case, so an unlit result means no light and not a missing
        // plant.
        EXPECT_EQ(state.vegetationCache->tilesDrawn, 1u);
        UnloadImage(image);
    }
}

TEST_F(VegetationDraw, AMovingPlantsShadowFallsOnlyOnItsReceiverTriangles) {
    Image moss = GenImageColor(64, 64, Color{96, 150, 70, 255});
    // The relative path lands in the temporary game folder, which the fixture made the working
    // directory.
    ASSERT_TRUE(ExportImage(moss, "assets/vegetation/moss-cushions-v2.png"));
    UnloadImage(moss);
    ri::VegetationRules rules = PlainRules();
    // Full opacity and a shift of 4 straight down leave a strip of shadow below the plant, y
    // 48..52, where it can be sampled on its own.
    rules.contact.contactShadows = true;
    rules.contact.contactShadowOpacity = 1.0f;
    rules.contact.contactShadowOffsetX = 0.0f;
    rules.contact.contactShadowOffsetY = 4.0f;
    ri::VegetationCacheState& cache = NewCache(rules, 64, 32);
    cache.terrainLayers = {2};
    cache.liveShadowAtlases.resize(1);
    cache.liveShadowAtlases[0].width = 32;
    cache.liveShadowAtlases[0].height = 32;
    // Receiver 0: two triangles making the stone rectangle x 30..50, y 30..70.
    cache.receiverPlan = {1, 2, 0, 0,                                     // descriptor
                          30, 30, 50, 70, 30, 30, 50, 30, 50, 70, 0, 0,   // triangle 0
                          30, 30, 50, 70, 30, 30, 50, 70, 30, 70, 0, 0};  // triangle 1
    ri::Tile tile = FernTile(40, 40, true);
    visual.decor.back().position = {50, 44};  // the plant 46..54 x 40..48, its shadow 44..52
    // Opaque, so the plant's own pixel has exactly this colour even with the shadow behind it. It
    // is swapped before the bake reads the asset.
    visual.assets[0] = SolidAsset("fern", 8, 8, Color{200, 40, 20, 255});
    tile.wind.amplitude = 0;
    // Taken from the rules after the shadow settings above are in place.
    tile.contactReach = ri::ContactReach(rules, false);
    // Both are indices: the one live shadow page sized above, and receiver 0 of the plan.
    tile.liveShadowPage = 0;
    tile.receiver = 0;
    AddTile(std::move(tile));
    Bake();
    ASSERT_NE(cache.liveShadowTexture.id, 0u);

    Image image = DrawScreen(Full(), FullMax());
    EXPECT_EQ(cache.liveShadowsDrawn, 1u);
    // The shadow spans x 46..54 and the stone ends at x = 50, so 47 is on both and 52 is in the
    // shadow's reach but off the stone.
    const Color onStone = zm_test::PixelAt(image, 47, 50);
    EXPECT_LT(onStone.b, kBackground.b / 3) << "shadowed";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 52, 50), kBackground)) << "off the receiver";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 47, 56), kBackground)) << "past the shadow";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(image, 48, 44), Color{200, 40, 20, 255})) << "the plant";
    UnloadImage(image);
}

TEST_F(VegetationDraw, MovingTilesAreDrawnWithinTheirSwayMargin) {
    // The number is split into bytes, lowest in red: 300 = 1 x 256 + 44.
    EXPECT_EQ(ri::ReceiverColour(300).r, 44);
    EXPECT_EQ(ri::ReceiverColour(300).g, 1);
    ri::Tile still;
    EXPECT_FLOAT_EQ(ri::VegetationDrawMargin(still), 7.0f);
    // From here on the same tile counts as moving, and its margin grows with the amplitude.
    still.animated = true;
    still.wind.amplitude = 2;
    EXPECT_FLOAT_EQ(ri::VegetationDrawMargin(still), 19.0f);
    still.wind.amplitude = 10;
    EXPECT_FLOAT_EQ(ri::VegetationDrawMargin(still), 33.0f);

    NewCache(PlainRules(), 128, 32);
    AddTile(FernTile(40, 40, true));
    Bake();
    // The tile starts at x = 40: 15 units past a view ending at 25, 20 past one ending at 20.
    Image near = DrawScreen({0, 0}, {25, 240});
    // A gap of 15 is inside the margin of 19 for amplitude 2, so the tile is drawn; the gap of 20
    // below is not.
    EXPECT_EQ(state.vegetationCache->tilesDrawn, 1u);
    EXPECT_EQ(state.vegetationCache->livePlantsDrawn, 1u);
    UnloadImage(near);
    Image far = DrawScreen({0, 0}, {20, 240});
    EXPECT_EQ(state.vegetationCache->tilesDrawn, 0u);
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(far, 50, 50), kBackground));
    UnloadImage(far);
}

TEST_F(VegetationDraw, FourJobsOnTheCallerAndFiveOnTheWorkersDrawTheSamePatches) {
    ASSERT_GT(ri::RenderWorkerCount(), 0) << "the suite runs with render workers";
    NewCache(PlainRules(), 128, 32);
    // The tiles start at x = 20, 70, 120, 170 and 220, and the page of 128 holds all five, the
    // last beginning at texel 96.
    for (int i = 0; i < 5; ++i) AddTile(FernTile(20.0f + 50.0f * static_cast<float>(i), 100, true));
    Bake();
    // The fifth tile, at x = 220..240, is left out by a view ending at 190 - 19.
    Image four = DrawScreen({0, 0}, {170, 240}, 1.25f);
    // The view's edge at 170 meets the fourth tile, while the fifth is 50 units past it, beyond
    // its margin of 19. Both pictures use the same time, so the sway is equal.
    ASSERT_EQ(state.vegetationCache->livePlantsDrawn, 4u);
    Image five = DrawScreen({0, 0}, {320, 240}, 1.25f);
    ASSERT_EQ(state.vegetationCache->livePlantsDrawn, 5u);
    int differing = 0, fern = 0;
    // The region holds the first four tiles, which end at x = 190, and stops short of the fifth.
    for (int y = 80; y < 140; ++y) {
        for (int x = 0; x < 200; ++x) {
            const Color a = zm_test::PixelAt(four, x, y);
            const Color b = zm_test::PixelAt(five, x, y);
            if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
            if (a.r > 100) ++fern;
        }
    }
    EXPECT_EQ(differing, 0);
    // Four sprites of 8 x 8 cover about 256 pixels, so asking for over 160 rules out two equal but
    // empty pictures.
    EXPECT_GT(fern, 4 * 40) << "the four patches show";
    EXPECT_GT(zm_test::PixelAt(five, 230, 110).r, 100) << "the fifth patch";
    UnloadImage(four);
    UnloadImage(five);
}

}  // namespace
