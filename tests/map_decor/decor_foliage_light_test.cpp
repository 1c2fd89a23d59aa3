// Decor sprites of a layer without baked vegetation under the foliage light
// receiver: which layers and items take it, and on screen a light near
// wind-bound foliage brightening it by its distance and the item's response,
// drawn by the decor plane alone and in a whole world frame.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "infra/frame/draw_world.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/terrain/decor_sprites.h"
#include "infra/render/terrain/gpu_state.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_image.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"
#include "infra/render/world/world_frame.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace map_decor_test {
namespace {

namespace ri = infra::render_internal;
using application::LayerPlane;

application::MapDecor Decor(uint32_t layer, const std::string& asset, float x, float y) {
    application::MapDecor d;
    d.layer = layer;
    d.surface.asset = asset;
    d.position = {x, y};
    d.size = {40.0f, 100.0f};
    return d;
}

application::DecorLayer FoliageLayer(uint32_t id, float parallax, const std::string& name = "Layer") {
    application::DecorLayer layer;
    layer.id = id;
    layer.name = name;
    layer.plane = LayerPlane::Terrain;
    layer.parallax = parallax;
    return layer;
}

ri::AssetWindRule Rule(const std::string& asset) {
    ri::AssetWindRule rule;
    rule.asset = asset;
    return rule;
}

ri::AssetWindRegion Region(bool enabled, float axisY) {
    ri::AssetWindRegion region;
    region.enabled = enabled;
    region.axis = {0.0f, axisY};
    return region;
}

ri::LivingWorldRules RulesWithAssets() {
    ri::LivingWorldRules rules;
    rules.assetWind.push_back(Rule("fern"));
    ri::AssetWindRule bell = Rule("bell");
    bell.pendulum = true;
    rules.assetWind.push_back(bell);
    ri::AssetWindRule off = Rule("off");
    off.region.enabled = false;
    rules.assetWind.push_back(off);
    // Its hanging region is off; the one left grows up from its anchor.
    ri::AssetWindRule standing = Rule("standing");
    standing.regions = {Region(false, 1.0f), Region(true, -1.0f)};
    rules.assetWind.push_back(standing);
    ri::AssetWindRule tuft = Rule("tuft");
    tuft.regions = {Region(true, -1.0f), Region(true, 1.0f)};
    rules.assetWind.push_back(tuft);
    ri::AssetWindRule still = Rule("still");
    still.regions = {Region(false, 1.0f)};
    rules.assetWind.push_back(still);
    ri::AssetWindRule shade = Rule("shade");
    shade.pointLightResponse = 0.25f;
    rules.assetWind.push_back(shade);
    return rules;
}

TEST(DecorFoliageLight, EachItemGlowsOnlyAsHangingFoliageAndKeepsItsRulesResponse) {
    ri::LivingWorldRules rules = RulesWithAssets();
    // The fern hangs from the top of its sprite (the default binding axis
    // points down the screen); flipped upside down it stands on its anchor.
    application::MapDecor flipped = Decor(2, "fern", 0, 0);
    flipped.flipY = true;
    struct Case {
        application::MapDecor decor;
        float emission;
        float response;
    };
    const Case cases[] = {
        {Decor(2, "fern", 0, 0), 0.055f, 1.0f},     {flipped, 0.0f, 1.0f},
        {Decor(2, "bell", 0, 0), 0.0f, 1.0f},       {Decor(2, "off", 0, 0), 0.0f, 1.0f},
        {Decor(2, "standing", 0, 0), 0.0f, 1.0f},   {Decor(2, "tuft", 0, 0), 0.055f, 1.0f},
        {Decor(2, "shade", 0, 0), 0.055f, 0.25f},   {Decor(2, "no rule", 0, 0), 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const ri::DecorFoliageLight light = ri::DecorFoliageLightOf(rules, c.decor);
        EXPECT_FLOAT_EQ(light.emission, c.emission) << c.decor.surface.asset << (c.decor.flipY ? " flipped" : "");
        EXPECT_FLOAT_EQ(light.response, c.response) << c.decor.surface.asset;
    }
    rules.plantEmission = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ri::DecorFoliageLightOf(rules, Decor(2, "fern", 0, 0)).emission, 0.0f);
    rules.plantEmission = -0.1f;
    EXPECT_EQ(ri::DecorFoliageLightOf(rules, Decor(2, "fern", 0, 0)).emission, 0.0f);
}

TEST(DecorFoliageLight, TheResponseBecomesTheShareOfPointLightTakenAway) {
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[][2] = {{1.0f, 0.0f},  {0.0f, 1.0f},  {0.3f, 0.7f},  {1.5f, 0.0f},
                              {-1.0f, 1.0f}, {inf, 0.0f},   {-inf, 0.0f},
                              {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ri::VegetationPointDimming(c[0]), c[1]) << c[0];
}

TEST(DecorFoliageLight, OnlyALayerMovingExactlyWithTheWorldWithLitFoliageTakesTheReceiver) {
    ri::LivingWorldRules rules = RulesWithAssets();
    application::MapVisual visual;
    visual.decor = {Decor(2, "no rule", 0, 0), Decor(2, "fern", 0, 0), Decor(2, "off", 0, 0),
                    Decor(2, "still", 0, 0), Decor(2, "bell", 0, 0)};
    const application::DecorLayer world = FoliageLayer(2, 1.0f);
    EXPECT_TRUE(ri::LayerSpritesTakeFoliageLight(rules, world, visual, {0, 1}));
    EXPECT_TRUE(ri::LayerSpritesTakeFoliageLight(rules, world, visual, {4})) << "a pendulum still takes lights";
    EXPECT_FALSE(ri::LayerSpritesTakeFoliageLight(rules, world, visual, {0, 2, 3})) << "no rule, or none enabled";
    EXPECT_FALSE(ri::LayerSpritesTakeFoliageLight(rules, world, visual, {}));
    EXPECT_FALSE(ri::LayerSpritesTakeFoliageLight(rules, world, visual, {9})) << "an index past the list";
    EXPECT_FALSE(ri::LayerSpritesTakeFoliageLight(rules, FoliageLayer(2, 0.99995f), visual, {1}))
        << "the test is exact";
    EXPECT_FALSE(ri::LayerSpritesTakeFoliageLight(rules, FoliageLayer(2, 0.5f), visual, {1}));
    EXPECT_FALSE(
        ri::LayerSpritesTakeFoliageLight(rules, FoliageLayer(2, 1.0f, "ZIV5 - Atmosphere - haze"), visual, {1}));
    rules.plantLighting = false;
    EXPECT_FALSE(ri::LayerSpritesTakeFoliageLight(rules, world, visual, {1}));
}

// On screen. The rules are read once per process, so this suite runs in a
// process of its own (ALONE in tests/CMakeLists.txt) with its own rules file.
constexpr Color kBark{120, 60, 40, 255};
constexpr Color kLeaf{40, 160, 60, 255};
constexpr float kLightRadius = 40.0f;

// Writes the rules file and points the process at it; false when the rules
// were read before (under ctest these suites run in processes of their own).
bool UseFoliageRules(std::string& path) {
    path = ::testing::TempDir() + "decor_foliage_light_rules.json";
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fputs(R"({"schema": 1, "dust": {"enabled": false, "sporesEnabled": false}, "assetWind": [{"asset": "fern"}, {"asset": "half", "pointLightResponse": 0.5},
                   {"asset": "shade", "pointLightResponse": 0}, {"asset": "leaf"},
                   {"asset": "bell", "motion": "pendulum"}]})",
               file);
    std::fclose(file);
    setenv("ZELMORAN_LIVING_WORLD_RULES", path.c_str(), 1);
    return ri::WindRule(Decor(2, "fern", 0, 0)) != nullptr;
}

class DecorFoliageLightWindow : public zm_test::WindowTest {
protected:
    void SetUp() override {
        zm_test::WindowTest::SetUp();
        if (!UseFoliageRules(rulesPath_)) GTEST_SKIP() << "the rules were read before this test";
        for (const char* name : {"fern", "half", "shade", "plain"}) {
            visual.assets.push_back(render_fixtures::ImageAsset(name, 8, 8, kBark));
        }
        for (const char* name : {"leaf", "bell", "sprig"}) {
            visual.assets.push_back(render_fixtures::ImageAsset(name, 8, 8, kLeaf));
        }
        Image empty = GenImageColor(1, 1, BLANK);
        occupancy_ = LoadTextureFromImage(empty);
        UnloadImage(empty);
        camera.zoom = 1.0f;  // world units are screen pixels
    }

    void TearDown() override {
        ri::UnloadMapImages(state);
        state.vegetationLighting.reset();  // its program goes back while the window is open
        if (occupancy_.id != 0) UnloadTexture(occupancy_);
        std::remove(rulesPath_.c_str());
        zm_test::WindowTest::TearDown();
    }

    // White lights of intensity 1 over an empty occupancy grid, so nothing
    // stops them.
    void Lights(std::initializer_list<Vector2> at) {
        ri::VegetationLightingFrame& frame = state.vegetationLightingFrame;
        frame = ri::VegetationLightingFrame{};
        for (const Vector2 p : at) {
            const int i = frame.lightCount++;
            frame.positions[i][0] = p.x;
            frame.positions[i][1] = p.y;
            frame.radii[i] = kLightRadius;
            frame.intensities[i] = 1.0f;
            frame.colours[i][0] = frame.colours[i][1] = frame.colours[i][2] = 1.0f;
            frame.responses[i][0] = 12.0f;
        }
        frame.occupancyTexture = occupancy_.id;
        frame.occupancySide = 1;
        frame.occlusionBounds[0] = -200.0f;
        frame.occlusionBounds[1] = -200.0f;
        frame.occlusionBounds[2] = 800.0f;
        frame.occlusionBounds[3] = 800.0f;
    }

    Image Draw() {
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawMapDecor(state, visual, camera, LayerPlane::Terrain, 0.0f, false);
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    // The receiver's colour at a screen pixel (its centre is the world point)
    // with the light at `light` and the item keeping `keep` of it.
    static Color Lit(Color base, Vector2 light, int x, int y, float keep) {
        const float d = std::hypot(static_cast<float>(x) + 0.5f - light.x, static_cast<float>(y) + 0.5f - light.y);
        const float f = std::max(0.0f, 1.0f - d / kLightRadius);
        const float gain = 1.0f + 0.8f * f * f * keep;
        const auto c = [&](unsigned char v) {
            return static_cast<unsigned char>(std::min(255.0f, std::round(static_cast<float>(v) * gain)));
        };
        return Color{c(base.r), c(base.g), c(base.b), 255};
    }

    application::MapVisual visual;
    ri::MapVisualRenderState state;
    Camera2D camera{};
    std::string rulesPath_;
    Texture2D occupancy_{};
};

TEST_F(DecorFoliageLightWindow, ALightNearWindBoundFoliageBrightensItByDistanceAndTheItemsResponse) {
    // Four sprites of 40 x 100 on the world's layer, each with a light 10
    // units above its centre; one more on a layer at half parallax.
    visual.layers = {FoliageLayer(2, 1.0f), FoliageLayer(3, 0.5f)};
    struct Sprite {
        const char* asset;
        float x;
        float keep;  // the share of the light the item takes
    };
    const Sprite sprites[] = {{"fern", 40, 1.0f}, {"half", 120, 0.5f}, {"shade", 200, 0.0f}, {"plain", 280, 1.0f}};
    for (const Sprite& s : sprites) visual.decor.push_back(Decor(2, s.asset, s.x, 100));
    visual.decor.push_back(Decor(3, "fern", 160, 200));
    ASSERT_TRUE(ri::DecorIsWindBound(visual.decor[0]));
    ASSERT_FALSE(ri::DecorIsWindBound(visual.decor[3]));
    Lights({{40, 90}, {120, 90}, {200, 90}, {280, 90}, {160, 190}});

    // What unit 8 held comes back after the plane.
    Image marker = GenImageColor(2, 2, WHITE);
    const Texture2D bound = LoadTextureFromImage(marker);
    UnloadImage(marker);
    rlActiveTextureSlot(ri::kVegetationOccupancyUnit);
    rlEnableTexture(bound.id);
    rlActiveTextureSlot(0);
    Image lit = Draw();
    int after = 0;
    rlActiveTextureSlot(ri::kVegetationOccupancyUnit);
    infra::rhi::gl::GetIntegerv(ri::gl_enum::kTextureBinding2D, &after);
    rlDisableTexture();
    rlActiveTextureSlot(0);
    EXPECT_EQ(after, static_cast<int>(bound.id));
    UnloadTexture(bound);
    ASSERT_TRUE(state.vegetationLighting);
    ASSERT_NE(state.vegetationLighting->shader.id, 0u);

    state.vegetationLightingFrame.lightCount = 0;
    Image dark = Draw();

    // Points around each light inside the sprite, inside and outside its
    // radius (the sprites span 50 to 150 down the screen).
    const int offsets[][2] = {{0, 0}, {-12, 5}, {9, -14}, {0, 25}, {-5, 45}, {0, 48}};
    for (const Sprite& s : sprites) {
        const Vector2 light{s.x, 90.0f};
        for (const auto& o : offsets) {
            const int x = static_cast<int>(s.x) + o[0];
            const int y = 90 + o[1];
            SCOPED_TRACE(testing::Message() << s.asset << " at " << x << ", " << y);
            const Color l = zm_test::PixelAt(lit, x, y);
            const Color expected = Lit(kBark, light, x, y, s.keep);
            EXPECT_TRUE(zm_test::ColorNear(l, expected))
                << int(l.r) << "," << int(l.g) << "," << int(l.b) << " expected " << int(expected.r) << ","
                << int(expected.g) << "," << int(expected.b);
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(dark, x, y), kBark)) << "no light, no change";
        }
    }
    EXPECT_GT(zm_test::PixelAt(lit, 40, 95).r, kBark.r + 40) << "near the light it is plainly brighter";
    // The layer that does not move with the world keeps its colour under its light.
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(lit, 160, 195), kBark));
    UnloadImage(lit);
    UnloadImage(dark);
}

TEST_F(DecorFoliageLightWindow, HangingFoliageGlowsPaleGreenWhileAPendulumAndAPlainSpriteDoNot) {
    visual.layers = {FoliageLayer(2, 1.0f)};
    visual.decor = {Decor(2, "leaf", 60, 120), Decor(2, "bell", 160, 120), Decor(2, "sprig", 260, 120)};
    Lights({});
    Image shot = Draw();
    // The leaves' glow: 0.055 of (176, 255, 210) over the texel.
    const Color glowing{50, 174, 72, 255};
    for (const int y : {90, 120, 150}) {
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 60, y), glowing)) << y;
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 160, y), kLeaf)) << y;
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, 260, y), kLeaf)) << y;
    }
    UnloadImage(shot);
}

// The whole world frame: a rocket hanging in the air between two wind-bound
// sprites of one colour, one whose rule takes point lights and one whose
// rule takes none, then the two swapped. Whatever else the rocket draws
// (its glow, bloom) falls alike on both; the difference is the foliage light.
class DecorFoliageLightWorld : public world_frame_test::WorldWindowTest {
protected:
    void SetUp() override {
        WorldWindowTest::SetUp();
        if (!UseFoliageRules(rulesPath_)) GTEST_SKIP() << "the rules were read before this test";
        known = render_fixtures::BuildKnownMap();
        core::InstallMap(game, known.doc.map);
        visual = known.doc.visual;
        visual.assets.push_back(render_fixtures::ImageAsset("fern", 8, 8, kBark));
        visual.assets.push_back(render_fixtures::ImageAsset("shade", 8, 8, kBark));
        state->camera.target = {160.0f, 120.0f};  // no player to follow: the map fills the screen
        state->quality.particlesEnabled = false;     // no motes or smoke that differ from frame to frame
    }
    void TearDown() override {
        std::remove(rulesPath_.c_str());
        WorldWindowTest::TearDown();
    }

    // The presented frame's colours at two screen pixels.
    std::array<Color, 2> Frame(const char* left, const char* right, bool rocket, const int (&at)[2][2]) {
        application::MapDecor l = Decor(2, left, kLeft.x, kLeft.y);
        application::MapDecor r = Decor(2, right, kRight.x, kRight.y);
        l.size = r.size = {40.0f, 60.0f};
        visual.decor = {l, r};
        game.projectiles[0] = core::ProjectileSnapshot{{kRocket.x, kRocket.y}, {0.0f, 0.0f}, 1.0f, -1, rocket, 1};
        ri::DrawWorld(game, visual, 0, hud, nullptr, *state);
        return {zm_test::PixelAt(world_frame_test::PresentedFrame(), at[0][0], at[0][1]),
                zm_test::PixelAt(world_frame_test::PresentedFrame(), at[1][0], at[1][1])};
    }

    // Clear of the map's shapes: the rocket sees both sprites.
    static constexpr Vector2 kRocket{160.0f, 110.0f};
    static constexpr Vector2 kLeft{110.0f, 110.0f};
    static constexpr Vector2 kRight{210.0f, 110.0f};
    render_fixtures::KnownMap known;
    application::MapVisual visual;
    std::string rulesPath_;
};

TEST_F(DecorFoliageLightWorld, ARocketLightsTheFoliageBesideItAndNotTheFoliageThatTakesNoLight) {
    for (const Vector2 offset : {Vector2{-4.0f, 6.0f}, Vector2{4.0f, -8.0f}, Vector2{-14.0f, 24.0f}}) {
        int at[2][2] = {};
        Vector2 world[2] = {};
        for (int side = 0; side < 2; ++side) {
            const Vector2 p{(side == 0 ? kLeft.x + offset.x : kRight.x - offset.x), kLeft.y + offset.y};
            const Vector2 q = GetWorldToScreen2D(p, state->camera);
            at[side][0] = static_cast<int>(q.x);
            at[side][1] = static_cast<int>(q.y);
            world[side] = GetScreenToWorld2D({at[side][0] + 0.5f, at[side][1] + 0.5f}, state->camera);
        }
        SCOPED_TRACE(testing::Message() << "offset " << offset.x << ", " << offset.y);
        const std::array<Color, 2> litLeft = Frame("fern", "shade", true, at);
        ASSERT_TRUE(state->vectorMap);
        ASSERT_TRUE(state->vectorMap->visualState.vegetationLighting) << "the receiver ran";
        ASSERT_EQ(state->vectorMap->visualState.vegetationLightingFrame.lightCount, 1) << "the rocket's light";
        const std::array<Color, 2> litRight = Frame("shade", "fern", true, at);
        const std::array<Color, 2> darkLeft = Frame("fern", "shade", false, at);
        const std::array<Color, 2> darkRight = Frame("shade", "fern", false, at);
        for (int side = 0; side < 2; ++side) {
            const size_t i = static_cast<size_t>(side);
            // The rocket's light: radius 160, intensity 1, its neutral colour
            // (0.12, 0.78, 1), over the sprite's colour, nothing in its way.
            const float d = std::hypot(world[side].x - kRocket.x, world[side].y - kRocket.y);
            const float f = std::max(0.0f, 1.0f - d / 160.0f);
            const float gain = 0.8f * f * f;
            const auto c = [&](unsigned char v, float colour) {
                return static_cast<unsigned char>(std::round(static_cast<float>(v) * (1.0f + colour * gain)));
            };
            const Color expected{c(kBark.r, 0.12f), c(kBark.g, 0.78f), c(kBark.b, 1.0f), 255};
            const Color lit = side == 0 ? litLeft[i] : litRight[i];
            const Color unlit = side == 0 ? litRight[i] : litLeft[i];
            SCOPED_TRACE(testing::Message() << (side == 0 ? "left" : "right") << " " << int(lit.r) << ","
                                            << int(lit.g) << "," << int(lit.b) << " expected " << int(expected.r)
                                            << "," << int(expected.g) << "," << int(expected.b));
            EXPECT_GT(expected.g, kBark.g + 8);
            EXPECT_TRUE(zm_test::ColorNear(lit, expected));
            EXPECT_TRUE(zm_test::ColorNear(unlit, kBark)) << "the rule that takes no point light";
            // Without the rocket both rules show the sprite's own colour.
            EXPECT_TRUE(zm_test::ColorNear(darkLeft[i], kBark));
            EXPECT_TRUE(zm_test::ColorNear(darkRight[i], kBark));
        }
    }
}

}  // namespace
}  // namespace map_decor_test
