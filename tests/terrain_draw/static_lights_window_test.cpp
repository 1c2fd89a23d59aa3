// The static lights on the GPU over the known map: halo masks built a step
// at a time, the background halo and the exact halo surface, and the relief
// irradiance, each checked at pixels worked out from the light formulas.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <glad/gl.h>

#include "application/static_map_lights.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/stone/stone_texture_upload.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/scene_preparation.h"
#include "infra/render/terrain/screen_cover.h"
#include "infra/render/terrain/static_relief.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/terrain_batch.h"
#include "raylib_core/rlgl.h"
#include "tests/render/typical_map.h"
#include "tests/stone_cache/stone_cache_fixture.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

// Named, so that the using-directive below stays with this file when the
// area compiles several files as one.
namespace static_lights_window_test {
namespace {

using application::MapLight;
using application::MapLightType;
using namespace infra::render_internal;

constexpr double kTwoTo64 = 18446744073709551616.0;
int64_t lightClock = 0;
int64_t LightClock() { return lightClock; }

MapLight Light(float x, float y, float radius, float intensity, uint32_t colour, MapLightType type) {
    MapLight light;
    light.position = {x, y};
    light.radius = radius;
    light.intensity = intensity;
    light.color = colour;
    light.type = type;
    return light;
}

// Two halo and two relief lights, each on a pixel centre of the 320 x 240
// screen seen through the identity camera.
const MapLight kHaloUnderPlatform = Light(100.5f, 130.5f, 100.0f, 1.5f, 0xFFC864FFu, MapLightType::Halo);
const MapLight kHaloOverBlock = Light(240.5f, 20.5f, 64.0f, 1.0f, 0x80FFFFFFu, MapLightType::Halo);
const MapLight kReliefWhite = Light(120.5f, 110.5f, 80.0f, 2.0f, 0xFFFFFFFFu, MapLightType::Relief);
const MapLight kReliefRed = Light(300.5f, 130.5f, 50.0f, 1.0f, 0xFF0000FFu, MapLightType::Relief);

float Falloff(float px, float py, const MapLight& light) {
    const float d = std::hypot(px - light.position.x, py - light.position.y);
    return std::max(0.0f, 1.0f - d / light.radius);
}

std::vector<float> ReadFloatTexture(const Texture2D& texture) {
    void* data = rlReadTexturePixels(texture.id, texture.width, texture.height, texture.format);
    std::vector<float> out(static_cast<size_t>(texture.width) * texture.height * 4);
    if (data != nullptr) std::memcpy(out.data(), data, out.size() * sizeof(float));
    RL_FREE(data);
    return out;
}

// The margin the light images keep round a 320 x 240 screen: an eighth of
// its longer side.
constexpr int kMargin = 40;

// The four channels of screen pixel (x, y) of a target drawn y down with a
// margin of kMargin texels round the screen.
std::array<double, 4> ScreenTexel(const std::vector<float>& texels, int width, int height, int x, int y) {
    const int w = width + 2 * kMargin;
    const int h = height + 2 * kMargin;
    const size_t at = (static_cast<size_t>(h - 1 - (y + kMargin)) * w + x + kMargin) * 4;
    return {texels[at] * kTwoTo64, texels[at + 1] * kTwoTo64, texels[at + 2] * kTwoTo64, texels[at + 3] * kTwoTo64};
}

class StaticLightsWindowTest : public terrain_draw::TerrainWindowTest {
protected:
    void SetUp() override {
        terrain_draw::TerrainWindowTest::SetUp();
        known = render_fixtures::BuildKnownMap();
        camera.zoom = 1.0f;
    }

    // Frames of the vector map preparation, 40 ms apart, until every mask
    // is built (each frame does at most one GPU step of the cache).
    void BuildMasks(uint64_t expected) {
        state.staticLights = std::make_shared<StaticMapLightRenderState>();
        state.staticLights->clock = LightClock;
        for (int frame = 0; frame < 400; ++frame) {
            Prepare(known.doc);
            lightClock += 40'000'000;
            if (state.staticLights->pending.valid()) state.staticLights->pending.wait();
            const HaloGpuCache* cache = FindHaloGpuCache(state);
            if (cache != nullptr && cache->impl->complete && cache->masksBuilt >= expected) break;
        }
        ASSERT_NE(FindHaloGpuCache(state), nullptr);
        ASSERT_EQ(FindHaloGpuCache(state)->masksBuilt, expected);
    }

    const HaloGpuCache::Impl::Entry& EntryOf(const MapLight& light) {
        return FindHaloGpuCache(state)->impl->entries.at({light.position.x, light.position.y, light.radius});
    }

    // The two channels of every texel of a built mask.
    static std::vector<uint8_t> ReadMask(const HaloGpuCache::Impl::Entry& entry) {
        const Texture2D& t = entry.target.texture;
        void* data = rlReadTexturePixels(t.id, t.width, t.height, t.format);
        std::vector<uint8_t> out(static_cast<size_t>(t.width) * t.height * 2);
        if (data != nullptr) std::memcpy(out.data(), data, out.size());
        RL_FREE(data);
        return out;
    }

    // The mask's texel of a world point; rows run up from the mask's bottom edge.
    static std::array<int, 2> MaskAt(const HaloGpuCache::Impl::Entry& entry, const std::vector<uint8_t>& mask, float wx,
                                     float wy) {
        const int px = static_cast<int>((wx - entry.bounds.x) / entry.bounds.width * entry.side);
        const int row = entry.side - 1 - static_cast<int>((wy - entry.bounds.y) / entry.bounds.height * entry.side);
        const size_t i = (static_cast<size_t>(row) * entry.side + px) * 2;
        return {mask[i], mask[i + 1]};
    }

    static constexpr Color kGround{40, 60, 90, 200};
    // The screen with the background halo over kGround: through the frame's
    // halo pass, or composed directly.
    Image HaloFrame(Camera2D at, bool pass) {
        BeginDrawing();
        ClearBackground(kGround);
        rlDrawRenderBatchActive();
        if (pass) {
            DrawStaticMapHalo(state, at);
        } else {
            DrawHaloGpuCache(state, at, false);
        }
        rlDrawRenderBatchActive();
        Image screen = Capture();
        EndDrawing();
        return screen;
    }
    render_fixtures::KnownMap known;
    Camera2D camera{};
};

class HaloCacheTest : public StaticLightsWindowTest {};

// The screen pixels where two captures differ in any channel.
int PixelsDiffering(const Image& a, const Image& b) {
    int differ = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const Color p = zm_test::PixelAt(a, x, y);
            const Color q = zm_test::PixelAt(b, x, y);
            differ += p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a ? 1 : 0;
        }
    }
    return differ;
}

class ExactHaloTest : public StaticLightsWindowTest {};

// The tiles of the background image whose class its texels contradict: a
// tile that adds nothing or its alpha alone has no light within a texel of
// it (round the image), the first no alpha and the second alpha one on
// every texel.
int TilesTheImageContradicts(const ExactHaloRenderState& halo) {
    Image image = LoadImageFromTexture(halo.background.texture);
    const int w = image.width;
    const int h = image.height;
    int wrong = 0;
    for (int j = 0; j < halo.backgroundTileRows; ++j) {
        for (int i = 0; i < halo.backgroundTileColumns; ++i) {
            const uint8_t c = halo.backgroundTiles[static_cast<size_t>(j) * halo.backgroundTileColumns + i];
            if (c == 2) continue;
            bool light = false, anyAlpha = false, allAlpha = true;
            for (int y = j * kBackgroundTile - 1; y <= (j + 1) * kBackgroundTile; ++y) {
                for (int x = i * kBackgroundTile - 1; x <= (i + 1) * kBackgroundTile; ++x) {
                    const Color v = zm_test::PixelAt(image, (x + w) % w, (y + h) % h);
                    light = light || v.r > 0 || v.g > 0 || v.b > 0;
                    const bool own = x >= i * kBackgroundTile && y >= j * kBackgroundTile &&
                                     x < (i + 1) * kBackgroundTile && y < (j + 1) * kBackgroundTile && x < w && y < h;
                    if (own) {
                        anyAlpha = anyAlpha || v.a > 0;
                        allAlpha = allAlpha && v.a == 255;
                    }
                }
            }
            wrong += light || (c == 0 ? anyAlpha : !allAlpha) ? 1 : 0;
        }
    }
    UnloadImage(image);
    return wrong;
}
class StaticReliefTest : public StaticLightsWindowTest {};

TEST(HaloCache, MaskSidesAndTheBudget) {
    EXPECT_EQ(halo_work_plan::MaskSide(16.0f), 128);
    EXPECT_EQ(halo_work_plan::MaskSide(100.0f), 1024);
    EXPECT_EQ(halo_work_plan::MaskSide(2048.0f), 4096);
    // Sized for the screen: a power of two of at least 1.2 mask pixels per
    // screen pixel, from 1 to 4 pixels per unit; a camera not known yet gets 4.
    const struct {
        float zoom;
        float perUnit;
        int side;  // of a light of radius 177
    } screens[] = {{0.0f, 4.0f, 2048},  {-1.0f, 4.0f, 2048}, {0.5f, 1.0f, 512},      {1280.0f / 1440.0f, 1.0667f, 512},
                   {1.3333f, 1.6f, 1024}, {2.6667f, 3.2f, 2048}, {10.0f, 4.0f, 2048}};
    for (const auto& screen : screens) {
        const float perUnit = halo_work_plan::MaskPixelsPerUnit(screen.zoom);
        EXPECT_NEAR(perUnit, screen.perUnit, 1e-3f) << screen.zoom;
        EXPECT_EQ(halo_work_plan::MaskSide(177.0f, perUnit), screen.side) << screen.zoom;
    }
    std::vector<halo_work_plan::DesiredSource> three(3);
    for (auto& d : three) d.side = 4096;
    ASSERT_TRUE(halo_work_plan::FitMaskBudget(three));
    for (const auto& d : three) EXPECT_EQ(d.side, 2048);  // 96 MiB halved together to 24 MiB
}

TEST(HaloCache, DrawsMergeEqualLightsOfOneColour) {
    std::vector<application::StaticLightSource> lights(4);
    static_cast<MapLight&>(lights[0]) = Light(10, 10, 50, 1.0f, 0xFF0000FFu, MapLightType::Halo);
    static_cast<MapLight&>(lights[1]) = Light(10, 10, 50, 2.0f, 0xFF0000FFu, MapLightType::Halo);
    static_cast<MapLight&>(lights[2]) = Light(10, 10, 50, 1.0f, 0x00FF00FFu, MapLightType::Halo);
    static_cast<MapLight&>(lights[3]) = Light(10, 10, 50, 1.0f, 0xFF0000FFu, MapLightType::Relief);
    std::vector<halo_work_plan::DrawSource> draws;
    halo_work_plan::BuildDraws(draws, lights, MapLightType::Halo, core::MapBounds{0, 0, 100, 100});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].color, 0x00FF00FFu);
    EXPECT_FLOAT_EQ(draws[1].light.intensity, 3.0f);
    halo_work_plan::BuildDraws(draws, lights, MapLightType::Halo, core::MapBounds{61, 61, 100, 100});
    EXPECT_TRUE(draws.empty());
}

TEST_F(HaloCacheTest, BuildsOneMaskPerDrawableLightStepByStep) {
    MapLight twin = kHaloUnderPlatform;
    twin.color = 0x00FF00FFu;
    twin.type = MapLightType::Relief;
    known.doc.visual.lights = {kHaloUnderPlatform, twin, kHaloOverBlock};
    BuildMasks(2);  // the twin shares the first light's mask
    const HaloGpuCache& cache = *FindHaloGpuCache(state);
    EXPECT_EQ(cache.impl->entries.size(), 2u);
    EXPECT_EQ(EntryOf(kHaloUnderPlatform).side, 1024);
    EXPECT_EQ(EntryOf(kHaloOverBlock).side, 512);
    EXPECT_EQ(cache.visibilityBytes, 2u * (1024 * 1024 + 512 * 512));
    // Nine coverage passes and one march tile each.
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 20u);
    EXPECT_EQ(HaloGpuCacheError(state), "");

    const uint64_t version = cache.version;
    Prepare(known.doc);
    EXPECT_EQ(cache.version, version);  // nothing changed, nothing rebuilt
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 20u);

    // Moving one light replaces its mask and keeps the other.
    known.doc.visual.lights[2].position.x += 8.0f;
    for (int frame = 0; frame < 40 && cache.masksBuilt < 3; ++frame) {
        Prepare(known.doc);
        lightClock += 40'000'000;
        if (state.staticLights->pending.valid()) state.staticLights->pending.wait();
    }
    EXPECT_EQ(cache.masksBuilt, 3u);
    EXPECT_EQ(cache.impl->entries.size(), 2u);
    EXPECT_GT(cache.version, version + 1);
}

TEST_F(HaloCacheTest, MaskChannelsFollowTheWalls) {
    const MapLight buried = Light(100.5f, 200.5f, 40.0f, 1.0f, 0xFFFFFFFFu, MapLightType::Halo);
    known.doc.visual.lights = {kHaloUnderPlatform, buried};
    BuildMasks(2);
    const std::vector<uint8_t> inside = ReadMask(EntryOf(buried));
    size_t lit = 0;
    for (uint8_t v : inside) lit += v != 0 ? 1 : 0;
    EXPECT_EQ(lit, 0u) << "a light inside solid terrain reaches nothing";

    const HaloGpuCache::Impl::Entry& entry = EntryOf(kHaloUnderPlatform);
    const std::vector<uint8_t> mask = ReadMask(entry);
    const auto at = [&](float wx, float wy) { return MaskAt(entry, mask, wx, wy); };
    EXPECT_EQ(at(100.5f, 130.5f), (std::array<int, 2>{255, 255})) << "the light's own pixel";
    EXPECT_EQ(at(140.0f, 140.0f), (std::array<int, 2>{255, 255})) << "open air";
    EXPECT_EQ(at(100.0f, 166.0f), (std::array<int, 2>{0, 255})) << "6 units into the floor";
    EXPECT_EQ(at(100.0f, 180.0f), (std::array<int, 2>{0, 0})) << "20 units into the floor";
    EXPECT_EQ(at(100.0f, 50.0f), (std::array<int, 2>{0, 0})) << "behind the platform";
    EXPECT_EQ(at(100.0f, 229.0f), (std::array<int, 2>{0, 0})) << "at the radius";
}

// A mask wider than one march tile is marched a tile a step; the light sits
// where the four tiles meet, so each of them holds a part of what it sees.
TEST_F(HaloCacheTest, AMaskWiderThanAMarchTileIsMarchedTileByTile) {
    const MapLight wide = Light(100.5f, 130.5f, 130.0f, 1.0f, 0xFFFFFFFFu, MapLightType::Halo);
    known.doc.visual.lights = {wide};
    BuildMasks(1);
    const HaloGpuCache::Impl::Entry& entry = EntryOf(wide);
    ASSERT_EQ(entry.side, 2048);
    // Nine coverage passes and four march tiles.
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 13u);
    EXPECT_EQ(HaloGpuCacheError(state), "");

    const std::vector<uint8_t> mask = ReadMask(entry);
    const auto at = [&](float wx, float wy) { return MaskAt(entry, mask, wx, wy); };
    for (const auto& [wx, wy] : {std::pair{60.0f, 115.0f}, {140.0f, 115.0f}, {60.0f, 145.0f}, {140.0f, 145.0f}}) {
        EXPECT_EQ(at(wx, wy), (std::array<int, 2>{255, 255})) << "open air at " << wx << "," << wy;
    }
    EXPECT_EQ(at(100.0f, 50.0f), (std::array<int, 2>{0, 0})) << "behind the platform";
    EXPECT_EQ(at(100.0f, 180.0f), (std::array<int, 2>{0, 0})) << "20 units into the floor";
}

// Behind the loading screen a poll takes the cache's steps one after the
// other while the lights' clock stays within the stage's budget, and one
// step a poll on a clock that runs past it at once.
TEST_F(HaloCacheTest, APreparationPollTakesStepsWithinItsBudget) {
    const MapLight wide = Light(100.5f, 130.5f, 130.0f, 1.0f, 0xFFFFFFFFu, MapLightType::Halo);
    known.doc.visual.lights = {wide};
    state.staticLights = std::make_shared<StaticMapLightRenderState>();
    state.staticLights->clock = LightClock;
    for (int frame = 0; frame < 40 && state.staticLights->exactHalo.haloProgress == 0; ++frame) {
        Prepare(known.doc);
        lightClock += 40'000'000;
        if (state.staticLights->pending.valid()) state.staticLights->pending.wait();
    }
    ASSERT_EQ(state.staticLights->exactHalo.haloProgress, 1u);
    state.staticLights->clock = [] { return lightClock += 13'000'000; };
    PollScenePreparation(state);
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 2u) << "past the budget after the first step";
    state.staticLights->clock = LightClock;
    static_assert(2 + kPreparationHaloSteps < 13);
    PollScenePreparation(state);
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 2u + kPreparationHaloSteps);
    for (int poll = 0; poll < 4 && !HaloGpuCacheCurrent(state); ++poll) PollScenePreparation(state);
    // Nine coverage passes and four march tiles in all, as a step a frame
    // takes them.
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 13u);
    EXPECT_TRUE(HaloGpuCacheCurrent(state));
    EXPECT_EQ(HaloGpuCacheError(state), "");
}

// A stone wall of three by two pages under one large halo: while its pages
// are baking the mask does not start, and at most two of them are asked for
// per step; once all six are resident the mask's first coverage pass runs.
TEST_F(HaloCacheTest, WaitsForTheStonePagesOfItsSquareAskingForTwoACall) {
    zm_test::StoneCacheFolder folder;
    application::MapDocument doc = map_fixtures::VectorDocument();
    application::ShapeAppearance stone;
    stone.material.enabled = true;
    stone.material.kind = 1;
    stone.material.cellSize = 32.0f;
    const size_t wall = doc.map.shapes.size();
    ASSERT_TRUE(doc.AddShape(map_fixtures::Box(0.0f, 200.0f, 1300.0f, 600.0f), stone));
    doc.visual.lights = {Light(650.5f, 100.5f, 800.0f, 1.0f, 0xFFFFFFFFu, MapLightType::Halo)};

    // Bakes wait for the gate, so the test decides when pages arrive.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    StoneTextureOperations ops;
    ops.generate = [gate](const application::StoneRequest&) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!gate->load() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return zm_test::SquareBake(16);
    };
    ops.upload = UploadStoneImage;
    ops.release = [](Texture texture) { UnloadTexture(texture); };
    state.visualState.stoneTextures = std::make_shared<StoneTextureCache>(ops, StoneCacheMode::Streaming);
    StoneTextureCache& cache = *state.visualState.stoneTextures;
    state.staticLights = std::make_shared<StaticMapLightRenderState>();
    state.staticLights->clock = LightClock;

    const auto frame = [&] {
        Prepare(doc);
        lightClock += 40'000'000;
        if (state.staticLights->pending.valid()) state.staticLights->pending.wait();
    };
    const HaloGpuCache* halo = nullptr;
    for (int i = 0; i < 20 && (halo == nullptr || halo->impl->entries.empty()); ++i) {
        frame();
        halo = FindHaloGpuCache(state);
    }
    ASSERT_NE(halo, nullptr);
    ASSERT_EQ(halo->impl->entries.size(), 1u);
    ASSERT_EQ(state.visualState.stoneTextures.get(), &cache) << "the map keeps the installed cache";
    ASSERT_GE(cache.FixedLevel(), 0);
    const StoneDescriptor& d = TerrainStoneDescriptor(state, static_cast<int>(wall));
    ASSERT_EQ(d.pageKeys.size(), 6u);
    std::set<uint64_t> keys;
    for (int page = 0; page < 6; ++page) keys.insert(StonePageKey(d, page, cache.FixedLevel()));
    const auto present = [&] {
        size_t n = 0;
        for (uint64_t key : keys) n += cache.PageStatus(key).present ? 1 : 0;
        return n;
    };

    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 0u) << "no GPU step without the pages";
    EXPECT_FALSE(halo->impl->entries.begin()->second.coverageReady);
    EXPECT_EQ(present(), 2u) << "two pages asked for while they bake";

    gate->store(true);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (state.staticLights->exactHalo.haloProgress == 0 && std::chrono::steady_clock::now() < giveUp) {
        const size_t before = present();
        frame();
        EXPECT_LE(present(), before + 2) << "at most two new pages a call";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(state.staticLights->exactHalo.haloProgress, 1u);
    for (uint64_t key : keys) EXPECT_TRUE(cache.PageStatus(key).uploaded) << key;
    EXPECT_TRUE(halo->impl->entries.begin()->second.coverageReady);
}

TEST_F(ExactHaloTest, BackgroundHaloIsDimmedAndStoppedByWalls) {
    known.doc.visual.lights = {kHaloUnderPlatform, kHaloOverBlock, kReliefWhite, kReliefRed};
    BuildMasks(4);
    BeginDrawing();
    ClearBackground(BLACK);
    DrawStaticMapHalo(state, camera);
    Image screen = Capture();
    EndDrawing();
    const auto expected = [](int x, int y, const MapLight& light, int shift) {
        const float f = Falloff(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, light);
        const float channel = static_cast<float>((light.color >> shift) & 0xFFu);
        return static_cast<int>(std::lround(channel * kBackgroundHaloFactor * light.intensity * f * f));
    };
    struct Probe {
        int x, y;
    };
    for (const Probe p : {Probe{130, 130}, Probe{100, 145}, Probe{60, 120}}) {
        const Color c = zm_test::PixelAt(screen, p.x, p.y);
        EXPECT_NEAR(c.r, expected(p.x, p.y, kHaloUnderPlatform, 24), 2) << p.x << "," << p.y;
        EXPECT_NEAR(c.g, expected(p.x, p.y, kHaloUnderPlatform, 16), 2) << p.x << "," << p.y;
        EXPECT_NEAR(c.b, expected(p.x, p.y, kHaloUnderPlatform, 8), 2) << p.x << "," << p.y;
    }
    const Color air = zm_test::PixelAt(screen, 240, 30);
    EXPECT_NEAR(air.g, expected(240, 30, kHaloOverBlock, 16), 2);
    EXPECT_GT(air.g, 30);
    for (const Probe p : {Probe{100, 50}, Probe{100, 190}, Probe{240, 60}}) {
        const Color c = zm_test::PixelAt(screen, p.x, p.y);
        EXPECT_EQ(c.r + c.g + c.b, 0) << "behind a wall at " << p.x << "," << p.y;
    }
    UnloadImage(screen);
    const HaloGpuCache& cache = *FindHaloGpuCache(state);
    EXPECT_EQ(state.staticLights->exactHalo.haloDrawCalls, cache.batched && cache.impl->batchedHalo.Loaded() ? 1u : 2u);
}

// A still camera adds the halo composed in an earlier frame in one draw, with
// the bytes of composing it again over the same background, where two halos
// overlap too; a camera moving within the image's margin reads it shifted,
// and one moving past it composes the image again.
TEST_F(ExactHaloTest, StillCameraAddsTheComposedBackgroundHalo) {
    const MapLight overlapping = Light(160.5f, 140.5f, 90.0f, 1.3f, 0x60A0FFFFu, MapLightType::Halo);
    known.doc.visual.lights = {kHaloUnderPlatform, kHaloOverBlock, overlapping, kReliefWhite, kReliefRed};
    BuildMasks(5);
    const Color ground{40, 60, 90, 200};
    const auto drawCalls = []() {
        unsigned long long values[5] = {};
        EXPECT_EQ(ZelmoranReadRenderCounters(values, 5), 1);
        return values[0];
    };
    // bool: through the frame's halo pass; otherwise composed directly.
    const auto frame = [&](Camera2D at, bool pass, unsigned long long* draws) {
        BeginDrawing();
        ClearBackground(ground);
        rlDrawRenderBatchActive();
        const unsigned long long before = drawCalls();
        if (pass) {
            DrawStaticMapHalo(state, at);
        } else {
            DrawHaloGpuCache(state, at, false);
        }
        rlDrawRenderBatchActive();
        if (draws != nullptr) *draws = drawCalls() - before;
        Image screen = Capture();
        EndDrawing();
        return screen;
    };
    struct Difference {
        int pixels = 0;
        int beyondOne = 0;  // pixels with a channel more than one step off
        int most = 0;       // the largest difference of a channel
    };
    const auto compare = [](const Image& a, const Image& b) {
        Difference d;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Color p = zm_test::PixelAt(a, x, y);
                const Color q = zm_test::PixelAt(b, x, y);
                const int most = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                                           std::abs(p.a - q.a)});
                d.pixels += most > 0 ? 1 : 0;
                d.beyondOne += most > 1 ? 1 : 0;
                d.most = std::max(d.most, most);
            }
        }
        return d;
    };
    const auto same = [&](const Image& a, const Image& b) { return compare(a, b).pixels; };
    const ExactHaloRenderState& halo = state.staticLights->exactHalo;
    Image direct = frame(camera, false, nullptr);
    Image first = frame(camera, true, nullptr);
    EXPECT_EQ(halo.backgroundRenders, 0u) << "a first frame composes straight into the frame";
    Image second = frame(camera, true, nullptr);
    EXPECT_EQ(halo.backgroundRenders, 1u);
    unsigned long long draws = 0;
    Image still = frame(camera, true, &draws);
    EXPECT_EQ(halo.backgroundRenders, 1u);
    EXPECT_EQ(halo.backgroundReuses, 1u);
    EXPECT_EQ(halo.haloDrawCalls, 0u) << "nothing composed in the still frame";
    // The image is added tile by tile: a draw of the tiles a halo can reach
    // and none for the rest of the frame (no tile here lies inside a quad
    // past its light's reach, which would add its alpha alone).
    constexpr unsigned long long kPieces = 1;
    EXPECT_EQ(draws, kPieces);
    int classes[3] = {};
    for (const uint8_t c : halo.backgroundTiles) classes[std::min<int>(c, 2)] += 1;
    EXPECT_EQ(halo.backgroundTiles.size(),
              static_cast<size_t>(halo.backgroundTileColumns) * static_cast<size_t>(halo.backgroundTileRows));
    EXPECT_GT(classes[0], 0) << "tiles no quad covers";
    EXPECT_GT(classes[2], 0) << "tiles the halos light";
    EXPECT_EQ(TilesTheImageContradicts(halo), 0);
    for (const Image* image : {&first, &second, &still}) EXPECT_EQ(same(direct, *image), 0);
    const Color lit = zm_test::PixelAt(still, 130, 130);
    EXPECT_GT(lit.r, ground.r + 20) << "the halo is there";
    EXPECT_EQ(zm_test::PixelAt(still, 100, 50).r, ground.r) << "behind a wall";

    // Within the margin (an eighth of 320 pixels a side) the image is read
    // shifted: by whole pixels texel for texel, where only the rounding of
    // the moved quads differs, a step of the 8-bit channels in a few pixels;
    // between pixels filtered, one step in much of the halo and more only
    // along the walls' shadow edges, which move by up to half a pixel.
    struct Move {
        float dx, dy;
        int most;       // the largest channel difference allowed
        int beyondOne;  // the pixels allowed more than one step off
        int pixels;     // the pixels allowed to differ
    };
    constexpr int kPixels = kWidth * kHeight;
    uint64_t reuses = halo.backgroundReuses;
    for (const Move m : {Move{7.0f, 0.0f, 1, 0, kPixels / 1000}, Move{-20.0f, 13.0f, 1, 0, kPixels / 1000},
                         Move{2.5f, -1.25f, 16, kPixels / 100, kPixels / 4},
                         Move{-38.5f, 0.0f, 16, kPixels / 100, kPixels / 4}}) {
        Camera2D moved = camera;
        moved.target.x += m.dx;
        moved.target.y += m.dy;
        Image movedDirect = frame(moved, false, nullptr);
        Image movedPass = frame(moved, true, &draws);
        EXPECT_EQ(halo.backgroundRenders, 1u) << m.dx << "," << m.dy;
        EXPECT_EQ(halo.backgroundReuses, ++reuses);
        EXPECT_EQ(draws, kPieces);
        const Difference d = compare(movedDirect, movedPass);
        EXPECT_LE(d.most, m.most) << m.dx << "," << m.dy;
        EXPECT_LE(d.beyondOne, m.beyondOne) << m.dx << "," << m.dy;
        EXPECT_LE(d.pixels, m.pixels) << m.dx << "," << m.dy;
        EXPECT_GT(same(still, movedPass), 1000) << "the halo moved";
        // The tiles left out or added as alpha change no byte against the
        // image added over all of its quads.
        const std::vector<uint8_t> tiles = halo.backgroundTiles;
        state.staticLights->exactHalo.backgroundTiles.clear();
        Image whole = frame(moved, true, nullptr);
        state.staticLights->exactHalo.backgroundTiles = tiles;
        EXPECT_EQ(halo.backgroundReuses, ++reuses);
        EXPECT_EQ(same(whole, movedPass), 0) << m.dx << "," << m.dy;
        UnloadImage(whole);
        UnloadImage(movedDirect);
        UnloadImage(movedPass);
    }
    // Past the margin the same halos compose the image again at once.
    Camera2D moved = camera;
    moved.target.x += 7.0f;
    {
        Camera2D far = camera;
        far.target.x -= 41.0f;
        Image farPass = frame(far, true, nullptr);
        EXPECT_EQ(halo.backgroundRenders, 2u);
        Image farDirect = frame(far, false, nullptr);
        EXPECT_EQ(same(farDirect, farPass), 0);
        UnloadImage(farPass);
        UnloadImage(farDirect);
    }

    // Into an off-screen target, as into the world target, whose rows run
    // the other way: the same bytes again once the image is used, and read
    // shifted the same way up and down.
    RenderTexture2D world = LoadRenderTexture(kWidth, kHeight);
    const auto offscreen = [&](Camera2D at, bool pass) {
        BeginTextureMode(world);
        ClearBackground(ground);
        if (pass) {
            DrawStaticMapHalo(state, at);
        } else {
            DrawHaloGpuCache(state, at, false);
        }
        EndTextureMode();
        return LoadImageFromTexture(world.texture);
    };
    Image targetDirect = offscreen(moved, false);
    Image targetFirst = offscreen(moved, true);
    Image targetSecond = offscreen(moved, true);
    Image targetStill = offscreen(moved, true);
    EXPECT_EQ(halo.backgroundRenders, 3u);
    EXPECT_EQ(halo.backgroundReuses, reuses + 1);
    for (const Image* image : {&targetFirst, &targetSecond, &targetStill}) EXPECT_EQ(same(targetDirect, *image), 0);
    EXPECT_GT(zm_test::PixelAt(targetStill, 130, kHeight - 1 - 130).r, ground.r + 20);
    Camera2D lower = moved;
    lower.target.x -= 11.0f;
    lower.target.y += 17.0f;
    Image lowerDirect = offscreen(lower, false);
    Image lowerPass = offscreen(lower, true);
    EXPECT_EQ(halo.backgroundRenders, 3u);
    EXPECT_EQ(halo.backgroundReuses, reuses + 2);
    const Difference d = compare(lowerDirect, lowerPass);
    EXPECT_LE(d.most, 1);
    EXPECT_LE(d.pixels, kPixels / 1000);
    EXPECT_GT(same(targetStill, lowerPass), 1000) << "the halo moved";
    UnloadImage(lowerDirect);
    UnloadImage(lowerPass);
    UnloadRenderTexture(world);
    for (Image* image : {&direct, &first, &second, &still, &targetDirect, &targetFirst, &targetSecond, &targetStill}) {
        UnloadImage(*image);
    }
}

// Zoomed in, a halo's quad reaches past the frame's corner beyond its
// light's reach: those tiles add their alpha alone, the image still adds the
// bytes of composing the halo directly, and of adding it over all its quads.
TEST_F(ExactHaloTest, TilesPastTheLightsReachAddTheirAlphaAlone) {
    known.doc.visual.lights = {kHaloUnderPlatform};
    BuildMasks(1);
    Camera2D near = camera;
    near.offset = {20.0f, 20.0f};
    near.target = {kHaloUnderPlatform.position.x, kHaloUnderPlatform.position.y};
    near.zoom = 2.5f;
    const auto frame = [&](bool pass) { return HaloFrame(near, pass); };
    const auto same = [](const Image& a, const Image& b) { return PixelsDiffering(a, b); };
    const ExactHaloRenderState& halo = state.staticLights->exactHalo;
    Image direct = frame(false);
    UnloadImage(frame(true));
    UnloadImage(frame(true));
    Image still = frame(true);
    ASSERT_EQ(halo.backgroundRenders, 1u);
    EXPECT_EQ(halo.backgroundReuses, 1u);
    int classes[3] = {};
    for (const uint8_t c : halo.backgroundTiles) classes[std::min<int>(c, 2)] += 1;
    EXPECT_GT(classes[1], 0) << "tiles inside the quad past the light's reach";
    EXPECT_GT(classes[2], 0);
    EXPECT_EQ(TilesTheImageContradicts(halo), 0);
    EXPECT_EQ(same(direct, still), 0);
    const std::vector<uint8_t> tiles = halo.backgroundTiles;
    state.staticLights->exactHalo.backgroundTiles.clear();
    Image whole = frame(true);
    state.staticLights->exactHalo.backgroundTiles = tiles;
    EXPECT_EQ(same(whole, still), 0);
    for (Image* image : {&direct, &still, &whole}) UnloadImage(*image);
}

TEST_F(ExactHaloTest, SurfaceHoldsSurfaceLightScaledDown) {
    known.doc.visual.lights = {kHaloUnderPlatform, kHaloOverBlock, kReliefWhite, kReliefRed};
    BuildMasks(4);
    BeginDrawing();
    PrepareExactHaloSurface(state, camera);
    EndDrawing();
    ASSERT_TRUE(ExactHaloReady(state));
    const Texture2D surface = ExactHaloTexture(state);
    ASSERT_EQ(surface.width, kWidth + 2 * kMargin);
    ASSERT_EQ(surface.height, kHeight + 2 * kMargin);
    const std::vector<float> texels = ReadFloatTexture(surface);
    struct Probe {
        int x, y;
        bool lit;
    };
    // 6 units into the floor and into the platform's underside receive the
    // light; 20 units in and behind the platform do not.
    for (const Probe p : {Probe{100, 166, true}, Probe{100, 94, true}, Probe{130, 130, true}, Probe{100, 180, false},
                          Probe{100, 70, false}}) {
        const std::array<double, 4> t = ScreenTexel(texels, kWidth, kHeight, p.x, p.y);
        const float f = Falloff(static_cast<float>(p.x) + 0.5f, static_cast<float>(p.y) + 0.5f, kHaloUnderPlatform);
        const double energy = p.lit ? kHaloUnderPlatform.intensity * f * f : 0.0;
        EXPECT_NEAR(t[0], energy * 1.0, 1e-4) << p.x << "," << p.y;
        EXPECT_NEAR(t[1], energy * 200.0 / 255.0, 1e-4) << p.x << "," << p.y;
        EXPECT_NEAR(t[2], energy * 100.0 / 255.0, 1e-4) << p.x << "," << p.y;
    }

    // Unchanged inputs or a camera moving within the margin: not drawn
    // again, read shifted; a move past the margin redraws it.
    const uint64_t drawn = FindHaloGpuCache(state)->lightsDrawn;
    const ExactHaloRenderState& halo = state.staticLights->exactHalo;
    BeginDrawing();
    PrepareExactHaloSurface(state, camera);
    EXPECT_EQ(FindHaloGpuCache(state)->lightsDrawn, drawn);
    const std::array<float, 4> still = ExactHaloSampleRect(state);
    EXPECT_EQ(still, (std::array<float, 4>{-40.0f, -40.0f, 400.0f, 320.0f}));
    Camera2D moved = camera;
    moved.target.x += 39.0f;
    moved.target.y -= 2.5f;
    PrepareExactHaloSurface(state, moved);
    EXPECT_EQ(FindHaloGpuCache(state)->lightsDrawn, drawn);
    // The world point a frame pixel shows is 39 texels right and 2.5 up in
    // the surface, which is where the terrain reads it.
    EXPECT_EQ(ExactHaloSampleRect(state), (std::array<float, 4>{-79.0f, -42.5f, 400.0f, 320.0f}));
    moved.target.x += 1.0f;
    PrepareExactHaloSurface(state, moved);
    EndDrawing();
    EXPECT_GT(FindHaloGpuCache(state)->lightsDrawn, drawn);
    EXPECT_EQ(halo.renders, 2u);
    EXPECT_EQ(ExactHaloSampleRect(state), still);
}

// The terrain reads the surface: the floor's first units under the halo
// light brighten, its inside deeper than 12 units does not.
TEST_F(ExactHaloTest, TheTerrainIsLitThroughTheSurface) {
    const auto draw = [&]() {
        BeginDrawing();
        ClearBackground(BLACK);
        const Rectangle view{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
        DrawVectorMap(state, camera, view, PointLightData{}, nullptr, nullptr, true);
        Image screen = Capture();
        EndDrawing();
        return screen;
    };
    Prepare(known.doc);
    Image dark = draw();
    known.doc.visual.lights = {kHaloUnderPlatform};
    BuildMasks(1);
    Image lit = draw();
    EXPECT_TRUE(ExactHaloReady(state));
    const Color top0 = zm_test::PixelAt(dark, 100, 165);
    const Color top1 = zm_test::PixelAt(lit, 100, 165);
    EXPECT_GT(top1.r + top1.g + top1.b, top0.r + top0.g + top0.b + 30) << "6 units into the floor";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(lit, 100, 200), zm_test::PixelAt(dark, 100, 200), 1))
        << "40 units into the floor";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(lit, 100, 64), zm_test::PixelAt(dark, 100, 64), 1))
        << "the platform's top, behind it";
    UnloadImage(dark);
    UnloadImage(lit);
}

// A camera moving within the margin draws the terrain from the halo surface
// and relief targets made for an earlier frame, shifted: by whole pixels
// the bytes of making them for the frame; between pixels the light is read
// up to half a texel away, a few steps off in places and more only along
// the edges of the lit bands.
TEST_F(StaticReliefTest, MovingCameraReadsTheImagesShifted) {
    known.doc.visual.lights = {kHaloUnderPlatform, kHaloOverBlock, kReliefWhite, kReliefRed};
    BuildMasks(4);
    const auto draw = [&](Camera2D at) {
        BeginDrawing();
        ClearBackground(BLACK);
        DrawVectorMap(state, at, render_fixtures::ViewOf(at, kWidth, kHeight), PointLightData{}, nullptr, nullptr,
                      true);
        Image screen = Capture();
        EndDrawing();
        return screen;
    };
    const auto remade = [&](Camera2D at) {
        state.staticLights->exactHalo.valid = false;
        state.staticLights->relief->valid = false;
        return draw(at);
    };
    Image first = draw(camera);
    const ExactHaloRenderState& halo = state.staticLights->exactHalo;
    const StaticReliefGpuState& relief = *FindStaticRelief(state);
    ASSERT_TRUE(ExactHaloReady(state));
    ASSERT_TRUE(StaticReliefReady(state));
    struct Move {
        float dx, dy;
        int pixels;     // allowed to differ
        int farPixels;  // allowed more than 8 steps off
        int filter;     // the relief images' filter while shifted
    };
    // Pixels on the images' texel centres read them nearest, pixels between
    // texels bilinear.
    const auto filterOf = [](const RenderTexture2D& target) {
        GLint minFilter = 0, magFilter = 0;
        glBindTexture(GL_TEXTURE_2D, target.texture.id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glBindTexture(GL_TEXTURE_2D, 0);
        return minFilter == magFilter ? minFilter : -1;
    };
    for (const RenderTexture2D& target : relief.targets) EXPECT_EQ(filterOf(target), GL_NEAREST);
    constexpr int kPixels = kWidth * kHeight;
    // The last move comes back onto texel centres after a fractional one.
    for (const Move m : {Move{7.0f, -3.0f, 0, 0, GL_NEAREST},
                         Move{-12.5f, 20.25f, kPixels * 3 / 100, kPixels / 200, GL_LINEAR},
                         Move{-4.0f, 9.0f, 0, 0, GL_NEAREST}}) {
        Camera2D moved = camera;
        moved.target.x += m.dx;
        moved.target.y += m.dy;
        const uint64_t halos = halo.renders;
        const uint64_t reliefs = relief.buildCount;
        Image shifted = draw(moved);
        EXPECT_EQ(halo.renders, halos) << m.dx;
        EXPECT_EQ(relief.buildCount, reliefs) << m.dx;
        for (const RenderTexture2D& target : relief.targets) EXPECT_EQ(filterOf(target), m.filter) << m.dx;
        Image made = remade(moved);
        EXPECT_EQ(halo.renders, halos + 1);
        EXPECT_EQ(relief.buildCount, reliefs + 1);
        int differing = 0;
        int far = 0;
        int lit = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Color p = zm_test::PixelAt(shifted, x, y);
                const Color q = zm_test::PixelAt(made, x, y);
                const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                differing += d > 0 ? 1 : 0;
                far += d > 8 ? 1 : 0;
                const Color f = zm_test::PixelAt(first, x, y);
                lit += f.r != p.r || f.g != p.g || f.b != p.b ? 1 : 0;
            }
        }
        EXPECT_LE(differing, m.pixels) << m.dx;
        EXPECT_LE(far, m.farPixels) << m.dx;
        EXPECT_GT(lit, 1000) << "the picture moved";
        UnloadImage(shifted);
        UnloadImage(made);
        // Back where the images were made for.
        UnloadImage(remade(camera));
    }
    UnloadImage(first);
}

TEST_F(StaticReliefTest, LobesAndChannels) {
    known.doc.visual.lights = {kHaloUnderPlatform, kHaloOverBlock, kReliefWhite, kReliefRed};
    BuildMasks(4);
    const uint64_t drawnBefore = FindHaloGpuCache(state)->lightsDrawn;
    BeginDrawing();
    PrepareStaticReliefGpu(state, camera);
    EndDrawing();
    ASSERT_TRUE(StaticReliefReady(state));
    const StaticReliefGpuState& relief = *FindStaticRelief(state);
    EXPECT_EQ(FindHaloGpuCache(state)->lightsDrawn - drawnBefore, 4u) << "white counts three channels, red one";
    std::array<std::vector<float>, 3> channel;
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(relief.targets[k].texture.width, kWidth + 2 * kMargin);
        channel[k] = ReadFloatTexture(relief.targets[k].texture);
    }
    // Straight below the white light: only the -y lobe (towards the light).
    const float f = Falloff(120.5f, 140.5f, kReliefWhite);
    const double energy = kReliefWhite.intensity * f * f;
    for (int k = 0; k < 3; ++k) {
        const std::array<double, 4> lobes = ScreenTexel(channel[k], kWidth, kHeight, 120, 140);
        EXPECT_NEAR(lobes[0], 0.0, 1e-6);
        EXPECT_NEAR(lobes[1], 0.0, 1e-6);
        EXPECT_NEAR(lobes[2], 0.0, 1e-6);
        EXPECT_NEAR(lobes[3], energy, 1e-4) << k;
    }
    // Left of the red light: red's +x lobe only, nothing in green and blue.
    const std::array<double, 4> red = ScreenTexel(channel[0], kWidth, kHeight, 280, 130);
    const float fr = Falloff(280.5f, 130.5f, kReliefRed);
    EXPECT_NEAR(red[0], kReliefRed.intensity * fr * fr, 1e-4);
    for (int k = 1; k < 3; ++k) {
        double sum = 0.0;
        for (int y = 80; y < 180; ++y) {
            for (int x = 260; x < 320; ++x) {
                for (double v : ScreenTexel(channel[k], kWidth, kHeight, x, y)) sum += v;
            }
        }
        EXPECT_EQ(sum, 0.0) << "channel " << k;
    }
    // Nothing changed: not rendered again.
    const uint64_t builds = relief.buildCount;
    BeginDrawing();
    PrepareStaticReliefGpu(state, camera);
    EndDrawing();
    EXPECT_EQ(relief.buildCount, builds);
}

// The three-attachment pass and the one-pass-per-channel fallback give the
// same light (their products round in a different order).
TEST_F(StaticReliefTest, PlainPassesMatchTheThreeAttachmentPass) {
    known.doc.visual.lights = {kHaloUnderPlatform, kReliefWhite, kReliefRed};
    BuildMasks(3);
    const auto render = [&]() {
        BeginDrawing();
        PrepareStaticReliefGpu(state, camera);
        EndDrawing();
        const StaticReliefGpuState& relief = *FindStaticRelief(state);
        std::array<std::vector<float>, 3> out;
        for (int k = 0; k < 3; ++k) out[k] = ReadFloatTexture(relief.targets[k].texture);
        return out;
    };
    const auto fast = render();
    StaticReliefGpuState& relief = *state.staticLights->relief;
    const bool threeAttachments = relief.recorded->mrtFramebuffer != 0;
    relief.mrtAllowed = false;
    const uint64_t builds = relief.buildCount;
    const auto plain = render();
    EXPECT_EQ(relief.buildCount, builds + 1);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(fast[k].size(), plain[k].size());
        size_t differing = 0;
        double lit = 0.0;
        for (size_t i = 0; i < fast[k].size(); ++i) {
            const double a = fast[k][i];
            const double b = plain[k][i];
            differing += std::fabs(a - b) > 1e-5 * std::max(std::fabs(a), std::fabs(b)) ? 1 : 0;
            lit += a * kTwoTo64;
        }
        EXPECT_EQ(differing, 0u) << "channel " << k;
        EXPECT_GT(lit, 1.0) << "channel " << k;
    }
    EXPECT_TRUE(threeAttachments) << "llvmpipe offers three draw buffers";
}

// A brazier's light flickers: a new gain makes again only what its lights
// reach, with what making everything again gives, and leaves the other
// lights' images as they were.
TEST_F(StaticReliefTest, ANewBrazierGainRemakesOnlyWhatTheBraziersLightsReach) {
    known.doc.visual.lights = {kHaloUnderPlatform, kHaloOverBlock, kReliefWhite, kReliefRed};
    BuildMasks(4);
    auto scene = std::make_shared<BrazierSceneState>();
    for (const MapLight& light : {kReliefWhite, kHaloUnderPlatform}) {
        BrazierAnchor anchor;
        anchor.hearthPoint = light.position;
        anchor.lightRadius = light.radius;
        anchor.lightColor = light.color;
        scene->anchors.push_back(anchor);
    }
    state.visualState.brazierScene = scene;
    const auto relief = [&]() {
        BeginDrawing();
        PrepareStaticReliefGpu(state, camera);
        EndDrawing();
        std::array<std::vector<float>, 3> out;
        for (int k = 0; k < 3; ++k) out[k] = ReadFloatTexture(FindStaticRelief(state)->targets[k].texture);
        return out;
    };
    const auto differing = [](const std::array<std::vector<float>, 3>& a, const std::array<std::vector<float>, 3>& b) {
        size_t n = 0;
        for (int k = 0; k < 3; ++k) {
            for (size_t i = 0; i < a[k].size(); ++i) n += a[k][i] != b[k][i] ? 1 : 0;
        }
        return n;
    };
    scene->frameLightGain = 1.1f;
    const auto bright = relief();
    const StaticReliefGpuState& r = *FindStaticRelief(state);
    const uint64_t builds = r.buildCount;
    scene->frameLightGain = 0.9f;
    const auto redrawn = relief();
    EXPECT_EQ(r.buildCount, builds) << "not made whole again";
    EXPECT_EQ(r.flickerRedraws, 1u);
    state.staticLights->relief->valid = false;
    const auto made = relief();
    EXPECT_EQ(r.buildCount, builds + 1);
    EXPECT_EQ(differing(redrawn, made), 0u);
    EXPECT_GT(differing(bright, redrawn), 1000u) << "the brazier's relief follows its gain";
    const std::array<double, 4> white = ScreenTexel(redrawn[1], kWidth, kHeight, 120, 140);
    const float f = Falloff(120.5f, 140.5f, kReliefWhite);
    EXPECT_NEAR(white[3], 0.9 * kReliefWhite.intensity * f * f, 1e-4);
    for (int k = 0; k < 3; ++k) {
        const std::array<double, 4> a = ScreenTexel(bright[k], kWidth, kHeight, 280, 130);
        const std::array<double, 4> b = ScreenTexel(redrawn[k], kWidth, kHeight, 280, 130);
        EXPECT_EQ(a, b) << "the red light, no brazier's, channel " << k;
    }

    // The background halo keeps its image of the other halos and adds the
    // brazier's over it at the frame's gain: the bytes of composing them all.
    const auto frame = [&](bool pass) { return HaloFrame(camera, pass); };
    const ExactHaloRenderState& halo = state.staticLights->exactHalo;
    UnloadImage(frame(true));
    UnloadImage(frame(true));
    ASSERT_EQ(halo.backgroundRenders, 1u);
    for (const float gain : {1.12f, 0.86f}) {
        scene->frameLightGain = gain;
        Image pass = frame(true);
        Image direct = frame(false);
        EXPECT_EQ(halo.backgroundRenders, 1u) << gain;
        EXPECT_EQ(PixelsDiffering(pass, direct), 0) << gain;
        UnloadImage(pass);
        UnloadImage(direct);
    }
    EXPECT_EQ(halo.backgroundReuses, 2u);
    state.visualState.brazierScene.reset();
}

TEST(ExactHalo, SurfaceSizeKeepsWithinItsLimits) {
    struct Case {
        int w, h;
        double renderScale;
        int width, height;
    };
    for (const Case c : {Case{1920, 1080, 1.0, 1920, 1080}, Case{3840, 2160, 1.0, 2730, 1536},
                         Case{1280, 720, 0.5, 640, 360}, Case{8000, 10, 1.0, 4096, 5}}) {
        const ExactHaloSize size = ExactHaloSurfaceSize(c.w, c.h, c.renderScale);
        EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.height) << c.w << "x" << c.h;
    }
}

TEST(ScreenCover, MarginsAndTheMovesTheyServe) {
    struct MarginCase {
        int w, h;
        double maxPixels;
        int maxSide;
        int margin;
    };
    for (const MarginCase c : {MarginCase{1280, 720, 4194304.0, 4096, 160}, MarginCase{1280, 720, 1398101.0, 4096, 107},
                               MarginCase{1576, 886, 1398101.0, 4096, 0}, MarginCase{4000, 100, 4194304.0, 4096, 48},
                               MarginCase{7, 5, 1e9, 4096, 0}}) {
        EXPECT_EQ(ScreenCoverMargin(c.w, c.h, c.maxPixels, c.maxSide), c.margin) << c.w << "x" << c.h;
    }
    ScreenCover cover;
    cover.camera.zoom = 2.0f;
    cover.camera.target = {1000.0f, 500.0f};
    cover.camera.offset = {320.0f, 180.0f};
    cover.screenWidth = 640;
    cover.screenHeight = 360;
    cover.scale = 0.5;
    cover.margin = 10;
    cover.width = 340;
    cover.height = 200;
    struct Move {
        float dx, dy, zoom;
        bool holds;
    };
    // At zoom 2 and half a texel per screen unit a world unit is a texel:
    // the reach is the margin less one texel.
    for (const Move m : {Move{0.0f, 0.0f, 2.0f, true}, Move{9.0f, -9.0f, 2.0f, true}, Move{9.5f, 0.0f, 2.0f, false},
                         Move{0.0f, -9.25f, 2.0f, false}, Move{1.0f, 0.0f, 2.5f, false}}) {
        Camera2D camera = cover.camera;
        camera.target.x += m.dx;
        camera.target.y += m.dy;
        camera.zoom = m.zoom;
        EXPECT_EQ(ScreenCoverHolds(cover, camera, 640, 360), m.holds) << m.dx << "," << m.dy;
    }
    EXPECT_FALSE(ScreenCoverHolds(cover, cover.camera, 641, 360)) << "another screen";
    cover.margin = 0;
    EXPECT_TRUE(ScreenCoverHolds(cover, cover.camera, 640, 360)) << "no margin, no move";
}

// The background halo is added over the union of its quads in pieces that
// do not overlap: every point of the union in exactly one piece, none
// outside, and no more pieces than the shape needs.
TEST(ScreenCover, DisjointUnionCoversEachPointOnce) {
    using Rect = std::array<float, 4>;
    struct Case {
        const char* name;
        std::vector<Rect> rects;
        size_t pieces;
    };
    const std::vector<Case> cases = {
        {"overlapping", {{0, 0, 10, 10}, {6, 4, 16, 14}}, 3},
        {"side by side", {{0, 0, 5, 10}, {5, 0, 9, 10}}, 1},
        {"one inside another", {{0, 0, 10, 10}, {2, 2, 4, 4}}, 1},
        {"apart", {{0, 0, 3, 3}, {7, 7, 9, 9}}, 2},
        {"a cross", {{4, 0, 6, 12}, {0, 5, 12, 7}}, 3},
        {"empty ones left out", {{3, 3, 3, 9}, {5, 5, 4, 6}}, 0},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Rect> pieces = DisjointUnion(c.rects);
        EXPECT_EQ(pieces.size(), c.pieces) << c.name;
        for (float y = -1.25f; y < 16.0f; y += 0.5f) {
            for (float x = -1.25f; x < 17.0f; x += 0.5f) {
                const auto inside = [&](const Rect& r) { return x > r[0] && x < r[2] && y > r[1] && y < r[3]; };
                const bool inUnion = std::any_of(c.rects.begin(), c.rects.end(), inside);
                const long count = std::count_if(pieces.begin(), pieces.end(), inside);
                ASSERT_EQ(count, inUnion ? 1 : 0) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(StaticRelief, TargetSizesStayWithinTheBudget) {
    const ReliefSize full = StaticReliefSize(1280, 720, 1.0);
    EXPECT_EQ(full.width, 1280);
    EXPECT_EQ(full.height, 720);
    const ReliefSize large = StaticReliefSize(3840, 2160, 1.0);
    EXPECT_NEAR(large.width, 1576, 1);
    EXPECT_NEAR(large.height, 886, 1);
    EXPECT_LE(static_cast<double>(large.width) * large.height, kMaxReliefPixels);
    const ReliefSize half = StaticReliefSize(1280, 720, 0.5);
    EXPECT_EQ(half.width, 640);
}

}  // namespace
}  // namespace static_lights_window_test
