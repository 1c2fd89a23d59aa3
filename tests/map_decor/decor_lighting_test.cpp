#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "infra/render/terrain/decor_batch.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/map_decor.h"
#include "infra/render/terrain/map_image.h"
#include "raylib_core/rlgl.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace decor_lighting_test {
namespace {

namespace ri = infra::render_internal;
using application::LayerPlane;
using DecorLighting = world_frame_test::WorldWindowTest;

application::DecorLayer LitLayer(uint32_t id, LayerPlane plane, float parallax) {
    application::DecorLayer layer;
    layer.id = id;
    layer.name = "Lit " + std::to_string(id);
    layer.plane = plane;
    layer.parallax = parallax;
    layer.receivesLight = true;
    return layer;
}

application::MapLight Light(uint32_t layer, float x, float y, float radius, float intensity, bool shadow) {
    application::MapLight light;
    light.layer = layer;
    light.position = {x, y};
    light.radius = radius;
    light.intensity = intensity;
    light.color = 0xFFFFFFFFu;
    light.layerOption = shadow;
    return light;
}

application::MapDecor Sprite(uint32_t layer, const char* asset, float x, float y, float w, float h) {
    application::MapDecor decor;
    decor.layer = layer;
    decor.surface.asset = asset;
    decor.position = {x, y};
    decor.size = {w, h};
    return decor;
}

float Half(uint16_t h) {
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    return sign * std::ldexp(1.0f + static_cast<float>(mantissa) / 1024.0f, exponent - 15);
}

// The light texture of a plane read back, addressed by world point.
struct LightTexels {
    std::vector<uint16_t> texels;
    int width = 0;
    int height = 0;
    Rectangle bounds{};

    explicit LightTexels(const ri::DecorLightPlane& plane) : width(plane.width), height(plane.height), bounds(plane.bounds) {
        void* data = rlReadTexturePixels(plane.light.texture.id, width, height, plane.light.texture.format);
        const auto* halves = static_cast<const uint16_t*>(data);
        texels.assign(halves, halves + 4 * width * height);
        MemFree(data);
    }
    // The red channel of the texel under the point, and the world centre of that texel.
    float At(float x, float y, Vector2* centre) const {
        const int column = static_cast<int>((x - bounds.x) / bounds.width * static_cast<float>(width));
        const int fromTop = static_cast<int>((y - bounds.y) / bounds.height * static_cast<float>(height));
        *centre = {bounds.x + (static_cast<float>(column) + 0.5f) * bounds.width / static_cast<float>(width),
                   bounds.y + (static_cast<float>(fromTop) + 0.5f) * bounds.height / static_cast<float>(height)};
        const int row = height - 1 - fromTop;  // rows come bottom first
        return Half(texels[4 * (row * width + column)]);
    }
};

float Falloff(Vector2 at, Vector2 source, float radius) {
    const float f = std::max(0.0f, 1.0f - std::hypot(at.x - source.x, at.y - source.y) / radius);
    return f * f;
}

TEST_F(DecorLighting, DefaultLayersNeedNoLightingState) {
    application::MapVisual visual;  // its three default layers
    visual.lights = {Light(1, 0, 0, 100, 1, false)};
    ri::MapVisualRenderState state;
    ri::PrepareDecorLighting(state, visual, 1.0f);
    EXPECT_FALSE(state.decorLighting);
    const ri::DecorLightingStats stats = ri::GetDecorLightingStats(state);
    EXPECT_TRUE(stats.complete);
    EXPECT_EQ(stats.lightSources + stats.planes + stats.lightTextureBytes + stats.gpuPasses, 0u);
}

TEST_F(DecorLighting, OneLitLayerWithThreeLightsNeedsThreeCalls) {
    application::MapVisual visual;
    application::DecorLayer onRequest = LitLayer(2, LayerPlane::Background, 1.0f);
    onRequest.hiddenInGame = true;
    application::DecorLayer unlit = LitLayer(3, LayerPlane::Terrain, 1.0f);
    unlit.receivesLight = false;
    visual.layers = {LitLayer(1, LayerPlane::Background, 0.7f), onRequest, unlit};
    visual.lights = {Light(1, 0, 0, 100, 1, false), Light(1, 300, 0, 50, 0.5f, false), Light(1, 0, 200, 80, 2, false),
                     Light(1, 10, 10, 100, 0, false), Light(2, 10, 10, 100, 1, false), Light(0, 10, 10, 100, 1, false)};
    application::MapLight off = Light(1, 10, 10, 100, 1, false);
    off.enabled = false;
    visual.lights.push_back(off);
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    visual.decor = {Sprite(1, "stone", 0, 0, 20, 20), Sprite(3, "stone", 0, 0, 20, 20)};
    ri::MapVisualRenderState state;
    for (uint32_t call = 1; call <= 4; ++call) {
        ri::PrepareDecorLighting(state, visual, 1.0f);
        const ri::DecorLightingStats stats = ri::GetDecorLightingStats(state);
        EXPECT_EQ(stats.lightSources, 3u) << "call " << call;
        EXPECT_EQ(stats.lightSourcesDrawn, std::min(call, 3u)) << "call " << call;
        EXPECT_EQ(stats.complete, call >= 3) << "call " << call;
        EXPECT_EQ(stats.planes, 1u);
        EXPECT_EQ(stats.gpuPasses, std::min(call, 3u)) << "the fourth call does no GPU work";
    }
    // The plane covers the three lights' squares: (-100, -100) to (350, 280).
    ASSERT_EQ(state.decorLighting->planes.size(), 1u);
    const ri::DecorLightPlane& plane = state.decorLighting->planes.begin()->second;
    EXPECT_EQ(plane.width, 2048);
    EXPECT_EQ(plane.height, 2048);  // 380 × 2048 / 450 = 1729, rounded up
    EXPECT_FLOAT_EQ(plane.bounds.width, 450.0f);

    visual.decor[1].rotation = 30.0f;  // an unlit layer: same signature
    ri::PrepareDecorLighting(state, visual, 1.0f);
    EXPECT_EQ(ri::GetDecorLightingStats(state).lightSourcesDrawn, 3u);
    visual.decor[0].rotation = 30.0f;  // a lit one: every plane again
    ri::PrepareDecorLighting(state, visual, 1.0f);
    EXPECT_EQ(ri::GetDecorLightingStats(state).lightSourcesDrawn, 1u);

    visual.layers[0].receivesLight = false;  // nothing custom-lit any more
    visual.layers[1].receivesLight = false;
    ri::PrepareDecorLighting(state, visual, 1.0f);
    EXPECT_FALSE(state.decorLighting);
    ri::UnloadMapImages(state);
}

TEST_F(DecorLighting, LightReachesOpenAirAndFadesInsideAnOccluder) {
    application::MapVisual visual;
    visual.layers = {LitLayer(1, LayerPlane::Terrain, 1.0f)};
    visual.lights = {Light(1, 0, 0, 400, 0.8f, true)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    visual.decor = {Sprite(1, "stone", 200, 0, 200, 200)};  // covers x 100 to 300
    ri::MapVisualRenderState state;
    ri::PrepareDecorLighting(state, visual, 1.0f);
    ASSERT_TRUE(state.decorLighting);
    ASSERT_FALSE(ri::GetDecorLightingStats(state).failed);
    ASSERT_TRUE(ri::GetDecorLightingStats(state).complete);
    EXPECT_EQ(ri::GetDecorLightingStats(state).shadowWorkBytes, 2446677u);
    const LightTexels texels(state.decorLighting->planes.begin()->second);
    struct Case {
        const char* name;
        Vector2 at;
        float share;  // of colour × intensity × f²
    };
    const Case cases[] = {
        {"open air", {90, 0}, 1.0f},        {"open air, above", {0, -200}, 1.0f},
        {"50 units into the occluder", {150, 0}, 1.0f}, {"150 units in", {250, 0}, 0.0f},
        {"behind the occluder", {350, 2}, 0.0f},        {"past the radius", {0, 399.9f}, 0.0f},
    };
    for (const Case& c : cases) {
        Vector2 centre{};
        const float value = texels.At(c.at.x, c.at.y, &centre);
        const float expected = 0.8f * Falloff(centre, {0, 0}, 400) * c.share;
        EXPECT_NEAR(value, expected, 0.002f + 0.004f * expected) << c.name;
    }
    ri::UnloadMapImages(state);
}

// The visibility target of a light that marches the whole grid, read along
// the grid's middle row, where the light sits: 1.5625 world units a texel.
TEST_F(DecorLighting, TheVisibilityTargetTellsEachRayApart) {
    application::MapVisual visual;
    visual.layers = {LitLayer(1, LayerPlane::Terrain, 1.0f)};
    visual.lights = {Light(1, 0, 0, 400, 0.8f, true)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    visual.decor = {Sprite(1, "stone", 200, 0, 200, 200)};  // covers x 100 to 300
    ri::MapVisualRenderState state;
    state.decorLighting = std::make_shared<ri::DecorLightingState>();
    state.decorLighting->marchInLightPass = false;
    ri::PrepareDecorLighting(state, visual, 1.0f);
    ASSERT_FALSE(ri::GetDecorLightingStats(state).failed);
    const RenderTexture2D& target = state.decorLighting->visible;
    ASSERT_NE(target.id, 0u);
    void* data = rlReadTexturePixels(target.texture.id, 512, 512, target.texture.format);
    std::vector<uint8_t> texels(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + 4 * 512 * 512);
    MemFree(data);
    const struct {
        const char* name;
        int x, y;
        Color want;
    } cases[] = {
        {"the source", 256, 256, {255, 255, 255, 255}},
        {"open air", 206, 256, {255, 255, 0, 255}},
        {"40 units into the occluder", 346, 256, {0, 255, 0, 255}},
        {"behind the occluder", 460, 256, {0, 0, 0, 255}},
        {"past the radius", 0, 0, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        const uint8_t* t = &texels[4 * (static_cast<size_t>(c.y) * 512 + static_cast<size_t>(c.x))];
        EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3]}), (std::vector<int>{c.want.r, c.want.g, c.want.b, c.want.a}))
            << c.name;
    }
    ri::UnloadMapImages(state);
}

// A light covering fewer light texels than the occupancy grid marches its
// own texels' rays in the light pass, and the grid's mip chain stops at
// 32 x 32; the light texture reads as when the whole grid is marched first
// through the whole chain.
TEST_F(DecorLighting, AShortcutMarchCastsTheSameShadow) {
    application::MapVisual visual;
    visual.layers = {LitLayer(1, LayerPlane::Terrain, 1.0f)};
    // A second light far away widens the plane: the first covers 241 of its
    // 2048 texels across.
    visual.lights = {Light(1, 0, 0, 100, 0.8f, true), Light(1, 1500, 0, 100, 0.5f, false)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    application::MapDecor turned = Sprite(1, "stone", 20, -45, 30, 14);
    turned.rotation = 30.0f;
    visual.decor = {Sprite(1, "stone", 50, 10, 20, 40), turned};
    struct Way {
        const char* name;
        bool ownRays;
        bool shallowGrid;
    };
    const Way ways[] = {{"the whole grid, the whole chain", false, false},
                        {"own rays, the whole chain", true, false},
                        {"the whole grid, the shallow chain", false, true},
                        {"own rays, the shallow chain", true, true}};
    std::vector<uint16_t> reference;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ri::MapVisualRenderState state;
        state.decorLighting = std::make_shared<ri::DecorLightingState>();
        state.decorLighting->marchInLightPass = way.ownRays;
        state.decorLighting->shallowGrid = way.shallowGrid;
        for (int call = 0; call < 4 && !(call > 0 && ri::GetDecorLightingStats(state).complete); ++call) {
            ri::PrepareDecorLighting(state, visual, 1.0f);
        }
        const ri::DecorLightingStats stats = ri::GetDecorLightingStats(state);
        ASSERT_TRUE(stats.complete && !stats.failed);
        EXPECT_EQ(stats.lightsMarchedInLightPass, way.ownRays ? 1u : 0u);
        EXPECT_EQ(state.decorLighting->gridTop, way.shallowGrid ? 4 : 9);
        const ri::DecorLightPlane& plane = state.decorLighting->planes.begin()->second;
        EXPECT_EQ(plane.width, 2048);
        EXPECT_EQ(plane.height, 256);
        const LightTexels read(plane);
        // The shadow is there: behind the upright sprite and the turned one,
        // light in the open.
        Vector2 centre{};
        EXPECT_NEAR(read.At(90, 12, &centre), 0.0f, 0.002f) << "behind the upright sprite";
        EXPECT_NEAR(read.At(45, -75, &centre), 0.0f, 0.002f) << "behind the turned sprite";
        const float open = read.At(-60, 20, &centre);
        EXPECT_NEAR(open, 0.8f * Falloff(centre, {0, 0}, 100), 0.004f) << "open air";
        if (reference.empty()) {
            reference = read.texels;
        } else {
            ASSERT_EQ(read.texels.size(), reference.size());
            float worst = 0.0f;
            int differing = 0;
            for (size_t i = 0; i < reference.size(); i += 4) {
                const float d = std::fabs(Half(read.texels[i + 1]) - Half(reference[i + 1]));
                worst = std::max(worst, d);
                if (d > 0.0f) ++differing;
            }
            EXPECT_LE(worst, 0.8f / 255.0f + 0.001f) << differing << " texels differ";
        }
        ri::UnloadMapImages(state);
    }
}

TEST_F(DecorLighting, TwoShadowedPlanesOfTheLargestSizeAreHalved) {
    application::MapVisual visual;
    visual.layers = {LitLayer(1, LayerPlane::Terrain, 1.0f), LitLayer(2, LayerPlane::Terrain, 0.5f)};
    visual.lights = {Light(1, 0, 0, 100, 1, true), Light(2, 0, 0, 100, 1, true)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    application::MapDecor swaying = Sprite(1, "stone", 50, 0, 20, 20);
    swaying.sway = 3.0f;
    visual.decor = {swaying, swaying};
    visual.decor[1].layer = 2;
    ri::MapVisualRenderState state;
    ri::PrepareDecorLighting(state, visual, 1.0f);
    ASSERT_TRUE(state.decorLighting);
    for (const auto& [key, plane] : state.decorLighting->planes) {
        EXPECT_TRUE(plane.shadows);
        EXPECT_EQ(plane.width, 1024);
        EXPECT_EQ(plane.height, 1024);
    }
    EXPECT_EQ(ri::GetDecorLightingStats(state).lightTextureBytes, 33554432u) << "exactly the budget";
    EXPECT_EQ(ri::GetDecorLightingStats(state).planes, 2u);
    ri::UnloadMapImages(state);
}

// A shadowed plane re-bakes at most every twentieth of a second, and only
// once its swaying sprite has turned far enough to move its shadow on the
// occupancy grid: near the top of the sway a tenth of a second moves it by
// less than a hundredth of a unit.
TEST_F(DecorLighting, AShadowedPlaneRebakesOnlyAsOftenAsItsShadowsMove) {
    application::MapVisual visual;
    visual.layers = {LitLayer(1, LayerPlane::Terrain, 1.0f)};
    visual.lights = {Light(1, 0, 0, 100, 1, true)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    application::MapDecor swaying = Sprite(1, "stone", 50, 0, 20, 20);
    swaying.sway = 30.0f;
    visual.decor = {swaying};
    ri::MapVisualRenderState state;
    struct Step {
        float time;
        float baked;
        uint32_t drawn;
    };
    // A re-bake needs one light, so it starts and ends within the call.
    const Step steps[] = {{3.0f, 3.0f, 1},   {3.02f, 3.0f, 1}, {3.049f, 3.0f, 1}, {3.06f, 3.06f, 2},
                          {3.08f, 3.06f, 2}, {3.2f, 3.2f, 3},  {0.5f, 0.5f, 4},   {1.07f, 1.07f, 5},
                          {1.13f, 1.07f, 5}, {1.17f, 1.07f, 5}, {1.5f, 1.5f, 6}};
    for (const Step& s : steps) {
        ri::PrepareDecorLighting(state, visual, s.time);
        EXPECT_FLOAT_EQ(ri::DecorLightingTime(state, visual.layers[0], 7.0f), s.baked) << "at " << s.time;
        EXPECT_EQ(ri::GetDecorLightingStats(state).lightSourcesDrawn, s.drawn) << "at " << s.time;
    }
    application::DecorLayer other = LitLayer(9, LayerPlane::Foreground, 1.0f);
    EXPECT_FLOAT_EQ(ri::DecorLightingTime(state, other, 7.0f), 7.0f) << "no plane";
    ri::UnloadMapImages(state);
}

// A sway out of every shadow light's reach changes no shadow: the plane is
// baked once, needs no second texture, and its sprites sway with the time
// they are drawn at.
TEST_F(DecorLighting, ASpriteSwayingOutOfReachOfTheShadowLightsRebakesNothing) {
    application::MapVisual visual;
    visual.layers = {LitLayer(1, LayerPlane::Terrain, 1.0f)};
    visual.lights = {Light(1, 0, 0, 100, 1, true), Light(1, 400, 0, 100, 1, false)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    application::MapDecor still = Sprite(1, "stone", 50, 0, 20, 20);
    application::MapDecor swaying = Sprite(1, "stone", 420, 0, 20, 20);  // under the light without shadows
    swaying.sway = 30.0f;
    visual.decor = {still, swaying};
    ri::MapVisualRenderState state;
    for (const float time : {1.0f, 1.01f, 1.2f, 1.5f, 2.0f}) ri::PrepareDecorLighting(state, visual, time);
    const ri::DecorLightingStats stats = ri::GetDecorLightingStats(state);
    EXPECT_TRUE(stats.complete);
    EXPECT_EQ(stats.lightSourcesDrawn, 2u) << "each light once";
    const ri::DecorLightPlane& plane = state.decorLighting->planes.begin()->second;
    EXPECT_FALSE(plane.shadows);
    EXPECT_EQ(plane.rebake.id, 0u);
    EXPECT_EQ(stats.lightTextureBytes, static_cast<uint64_t>(plane.width) * plane.height * 8u);
    EXPECT_FLOAT_EQ(ri::DecorLightingTime(state, visual.layers[0], 7.0f), 7.0f);

    // Within 0.75 x its side of the shadow light's square it re-bakes when
    // its turn can change the light by a step the screen shows: where its
    // nearest corner meets the light's last tenth of a unit, the light there
    // is a millionth of its intensity.
    struct Place {
        const char* name;
        core::Vec2 at;
        float gain;
        bool rebakes;
    };
    const Place places[] = {{"under the light", {90, 0}, 1.0f, true},
                            {"at the edge of the light", {114, 0}, 1.0f, false},
                            {"at the edge, lit 2000 times", {114, 0}, 2000.0f, true},
                            {"on a layer the light does not brighten", {90, 0}, 0.0f, false}};
    float time = 3.0f;
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        visual.decor[1].position = place.at;
        visual.layers[0].lightGain = place.gain;
        for (int call = 0; call < 6; ++call, time += 0.2f) ri::PrepareDecorLighting(state, visual, time);
        const ri::DecorLightPlane& now = state.decorLighting->planes.begin()->second;
        EXPECT_EQ(now.shadows, place.rebakes);
        EXPECT_EQ(now.rebake.id != 0, place.rebakes);
        // Each change rebuilds the plane, which draws both lights once; re-bakes draw more.
        const uint32_t drawn = ri::GetDecorLightingStats(state).lightSourcesDrawn;
        if (place.rebakes) {
            EXPECT_GT(drawn, 2u);
            EXPECT_LT(ri::DecorLightingTime(state, visual.layers[0], 99.0f), 99.0f);
        } else {
            EXPECT_LE(drawn, 2u);
            EXPECT_FLOAT_EQ(ri::DecorLightingTime(state, visual.layers[0], 99.0f), 99.0f);
        }
    }
    ri::UnloadMapImages(state);
}

// Once both textures hold a whole bake, a re-bake makes again only the
// texels a swaying shadow reaches, from every light over them (here the
// shadow light and a plain one across it; a far shadow light with a still
// sprite is left alone), and they read as a whole bake at that sway.
TEST_F(DecorLighting, AReBakeOfTheSwayedTexelsAloneReadsAsAWholeBake) {
    application::MapVisual visual;
    visual.layers = {LitLayer(1, LayerPlane::Terrain, 1.0f)};
    visual.lights = {Light(1, 0, 0, 100, 0.9f, true), Light(1, 150, 0, 100, 0.6f, false),
                     Light(1, 700, 0, 100, 0.8f, true)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, WHITE)};
    application::MapDecor swaying = Sprite(1, "stone", 40, 10, 12, 40);
    swaying.sway = 30.0f;
    visual.decor = {swaying, Sprite(1, "stone", 750, 0, 20, 20)};
    const auto bake = [&visual](ri::MapVisualRenderState& state, std::initializer_list<float> times) {
        for (const float time : times) ri::PrepareDecorLighting(state, visual, time);
        return ri::GetDecorLightingStats(state).lightSourcesDrawn;
    };
    ri::MapVisualRenderState rebaked;
    ASSERT_EQ(bake(rebaked, {3.0f, 3.0f, 3.0f}), 3u) << "built";
    ASSERT_EQ(bake(rebaked, {3.1f, 3.1f, 3.1f}), 6u) << "the first re-bake is whole";
    EXPECT_EQ(bake(rebaked, {3.3f, 3.3f}), 8u) << "the second draws the two lights over the swayed texels";
    EXPECT_FLOAT_EQ(ri::DecorLightingTime(rebaked, visual.layers[0], 9.0f), 3.3f);
    ri::MapVisualRenderState whole;
    ASSERT_EQ(bake(whole, {3.3f, 3.3f, 3.3f}), 3u);
    const LightTexels a(rebaked.decorLighting->planes.begin()->second);
    const LightTexels b(whole.decorLighting->planes.begin()->second);
    ASSERT_EQ(a.texels.size(), b.texels.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.texels.size(); ++i) differing += a.texels[i] != b.texels[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    // The sway moved the shadow: the bake before it differs.
    ri::MapVisualRenderState earlier;
    bake(earlier, {3.1f, 3.1f, 3.1f});
    const LightTexels c(earlier.decorLighting->planes.begin()->second);
    differing = 0;
    for (size_t i = 0; i < c.texels.size(); ++i) differing += c.texels[i] != b.texels[i] ? 1 : 0;
    EXPECT_GT(differing, 0u);
    ri::UnloadMapImages(rebaked);
    ri::UnloadMapImages(whole);
    ri::UnloadMapImages(earlier);
}

// A lit sprite pixel is its colour × (base light + light × gain), then fog,
// on the per-layer path and through the batch alike.
TEST_F(DecorLighting, ALitSpritePixelIsItsColourUnderTheLightThenFog) {
    constexpr Color kStone{200, 150, 100, 255};
    application::MapVisual visual;
    application::DecorLayer layer = LitLayer(1, LayerPlane::Terrain, 1.0f);
    layer.lightOpacity = 0.5f;  // base light
    layer.lightGain = 1.5f;
    layer.lightMix = 0.25f;  // fog amount
    layer.lightColor = 0x204060FFu;
    visual.layers = {layer};
    visual.lights = {Light(1, 0, 0, 400, 0.6f, false)};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, kStone)};
    visual.decor = {Sprite(1, "stone", 100, 0, 40, 40)};
    ri::MapVisualRenderState state;
    ri::PrepareDecorLighting(state, visual, 1.0f);
    ASSERT_TRUE(ri::GetDecorLightingStats(state).complete);
    Camera2D camera{};
    camera.offset = {160.0f, 120.0f};
    camera.zoom = 1.0f;

    // Screen (262, 122) is world (102, 2), inside the sprite.
    const float light = 0.6f * Falloff({102.5f, 2.5f}, {0, 0}, 400);
    auto expected = [&](unsigned char base, unsigned char fog) {
        const float lit = base / 255.0f * (0.5f + light * 1.5f);
        return static_cast<int>(std::lround((lit * 0.75f + fog / 255.0f * 0.25f) * 255.0f));
    };
    const Color want{static_cast<unsigned char>(expected(kStone.r, 0x20)),
                     static_cast<unsigned char>(expected(kStone.g, 0x40)),
                     static_cast<unsigned char>(expected(kStone.b, 0x60)), 255};
    Color seen[2] = {};
    for (const bool batch : {true, false}) {
        state.decorBatchEnabled = batch;
        const uint64_t draws = ri::GetDecorBatchStats(state).litDraws;
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawMapDecor(state, visual, camera, LayerPlane::Terrain, 1.0f, false);
        Image shot = LoadImageFromScreen();
        EndDrawing();
        EXPECT_EQ(ri::GetDecorBatchStats(state).litDraws - draws, batch ? 1u : 0u);
        seen[batch ? 0 : 1] = zm_test::PixelAt(shot, 262, 122);
        EXPECT_TRUE(zm_test::ColorNear(seen[batch ? 0 : 1], want, 2)) << (batch ? "batch" : "per layer");
        UnloadImage(shot);
    }
    EXPECT_TRUE(zm_test::ColorNear(seen[0], seen[1], 1)) << "both paths";
    ri::UnloadMapImages(state);
}

// A light texture far coarser than the screen is filtered between its
// texels: two lights 200000 units apart spread one plane over texels of
// about 98 units, and the light reaching across them must ramp, not step.
TEST_F(DecorLighting, ACoarseLightTextureRampsBetweenItsTexels) {
    application::MapVisual visual;
    application::DecorLayer layer = LitLayer(1, LayerPlane::Terrain, 1.0f);
    layer.lightOpacity = 0.0f;  // nothing but the light
    visual.layers = {layer};
    visual.lights = {Light(1, 0, 0, 100, 4.0f, false), Light(1, 200000, 0, 100, 4.0f, false)};
    visual.assets = {render_fixtures::ImageAsset("white", 8, 8, WHITE)};
    visual.decor = {Sprite(1, "white", 0, 0, 400, 200)};
    ri::MapVisualRenderState state;
    for (int call = 0; call < 3; ++call) ri::PrepareDecorLighting(state, visual, 1.0f);
    ASSERT_TRUE(ri::GetDecorLightingStats(state).complete);
    const ri::DecorLightPlane& plane = state.decorLighting->planes.begin()->second;
    ASSERT_GT(plane.bounds.width / static_cast<float>(plane.width), 90.0f) << "texels of about 98 units";
    Camera2D camera{};
    camera.offset = {160.0f, 120.0f};
    camera.zoom = 1.0f;
    for (const bool batch : {true, false}) {
        state.decorBatchEnabled = batch;
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawMapDecor(state, visual, camera, LayerPlane::Terrain, 1.0f, false);
        Image shot = LoadImageFromScreen();
        EndDrawing();
        // Screen row 140 is world y 20; columns 70..310 are world x -90..150,
        // inside the plane's bounds, which start at x -100.
        int brightest = 0;
        int steepest = 0;
        int previous = zm_test::PixelAt(shot, 70, 140).r;
        for (int x = 71; x <= 310; ++x) {
            const int value = zm_test::PixelAt(shot, x, 140).r;
            brightest = std::max(brightest, value);
            steepest = std::max(steepest, std::abs(value - previous));
            previous = value;
        }
        EXPECT_GT(brightest, 60) << (batch ? "batch" : "per layer");
        EXPECT_LE(steepest, 4) << (batch ? "batch" : "per layer");
        UnloadImage(shot);
    }
    ri::UnloadMapImages(state);
}

// An atmosphere layer is fogged and blended premultiplied: colour mixed
// toward the fog, times its alpha, over what lies below.
TEST_F(DecorLighting, AnAtmosphereLayerBlendsPremultipliedOnBothPaths) {
    constexpr Color kStone{200, 150, 100, 255};
    application::MapVisual visual;
    application::DecorLayer mist;
    mist.id = 4;
    mist.name = "ZIV5 - Atmosphere - Mist";
    mist.plane = LayerPlane::Foreground;
    mist.lightMix = 0.5f;
    mist.lightColor = 0x204060FFu;
    visual.layers = {mist};
    visual.assets = {render_fixtures::ImageAsset("stone", 8, 8, kStone)};
    application::MapDecor veil = Sprite(4, "stone", 0, 0, 60, 60);
    veil.surface.tint = 0xFFFFFF80u;
    visual.decor = {veil};
    ri::MapVisualRenderState state;
    ri::PrepareDecorLighting(state, visual, 1.0f);
    ASSERT_TRUE(state.decorLighting) << "an atmosphere layer is custom-lit";
    Camera2D camera{};
    camera.offset = {160.0f, 120.0f};
    camera.zoom = 1.0f;
    const float alpha = 128.0f / 255.0f;
    auto expected = [alpha](unsigned char base, unsigned char fog) {
        return static_cast<unsigned char>(std::lround((base / 255.0f * 0.5f + fog / 255.0f * 0.5f) * alpha * 255.0f));
    };
    const Color want{expected(kStone.r, 0x20), expected(kStone.g, 0x40), expected(kStone.b, 0x60), 255};
    Color seen[2] = {};
    for (const bool batch : {true, false}) {
        state.decorBatchEnabled = batch;
        const uint64_t premultiplied = ri::GetDecorBatchStats(state).premultipliedDraws;
        BeginDrawing();
        ClearBackground(BLACK);
        ri::DrawMapDecor(state, visual, camera, LayerPlane::Foreground, 1.0f, false);
        Image shot = LoadImageFromScreen();
        EndDrawing();
        EXPECT_EQ(ri::GetDecorBatchStats(state).premultipliedDraws - premultiplied, batch ? 1u : 0u);
        seen[batch ? 0 : 1] = zm_test::PixelAt(shot, 165, 125);
        EXPECT_TRUE(zm_test::ColorNear(seen[batch ? 0 : 1], want, 2)) << (batch ? "batch" : "per layer");
        UnloadImage(shot);
    }
    EXPECT_TRUE(zm_test::ColorNear(seen[0], seen[1], 1)) << "both paths";
    ri::UnloadMapImages(state);
}

}  // namespace
}  // namespace decor_lighting_test
