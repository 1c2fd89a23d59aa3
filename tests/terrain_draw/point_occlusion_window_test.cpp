// Point lights stopped by the terrain of the known map: the occupancy grid
// over the lights' area, its reuse while the lights stand still, the shadow
// map's rows, and the terrain drawn in walk and map mode.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/state/render_debug_state.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/terrain_coverage.h"
#include "infra/render/terrain/vegetation_lighting_frame.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"
#include "raylib_core/rlgl.h"
#include "infra/render/stone/stone_texture_upload.h"
#include "infra/render/terrain/stone_residency.h"
#include "tests/maps/map_fixtures.h"
#include "tests/stone_cache/stone_cache_fixture.h"
#include "tests/terrain_draw/terrain_draw_fixture.h"

// Named, so that the using-directive below stays with this file when the
// area compiles several files as one.
namespace point_occlusion_test {
namespace {

using namespace infra::render_internal;

// Under the platform, above the floor: the platform's underside is 30.5
// units up, the floor's top 29.5 units down.
constexpr float kLightX = 100.5f;
constexpr float kLightY = 130.5f;
constexpr float kRadius = 200.0f;

int64_t fastNow = 0;
int64_t FastClock() { return fastNow += 1'000'000'000; }

PointLightData OneLight() {
    PointLightData lights;
    lights.count = 1;
    lights.positions[0] = {kLightX, kLightY};
    lights.radii[0] = kRadius;
    lights.intensities[0] = 2.0f;
    lights.colors[0] = {1.0f, 1.0f, 1.0f};
    lights.responses[0] = {12.0f, 0.0f};
    return lights;
}

class PointOcclusionTest : public terrain_draw::TerrainWindowTest {
protected:
    void SetUp() override {
        terrain_draw::TerrainWindowTest::SetUp();
        known = render_fixtures::BuildKnownMap();
        Prepare(known.doc);
        camera.zoom = 1.0f;
    }

    std::vector<float> ReadShadowMap() {
        const Texture2D map = PointShadowMapTexture(state, lights);
        std::vector<float> out(static_cast<size_t>(map.width) * map.height * 4, -7.0f);
        void* data = rlReadTexturePixels(map.id, map.width, map.height, map.format);
        if (data != nullptr) std::memcpy(out.data(), data, out.size() * sizeof(float));
        RL_FREE(data);
        return out;
    }

    // The halo cache's coverage scratch, which builds ahead of time borrow.
    bool BuildHaloScratch() {
        state.staticLights->clock = FastClock;
        for (int frame = 0; frame < 200; ++frame) {
            Prepare(known.doc);
            if (state.staticLights->pending.valid()) state.staticLights->pending.wait();
            if (BorrowHaloCoverageScratch(state).id != 0) return true;
        }
        return false;
    }

    Image DrawTerrain(const PointLightData& with) {
        BeginDrawing();
        ClearBackground(BLACK);
        DrawVectorMap(state, camera, view, with, nullptr, nullptr, true);
        Image screen = Capture();
        EndDrawing();
        return screen;
    }

    // A light moving right over four frames, with a grid being built ahead for it.
    void StartBuildAhead() {
        known.doc.visual.lights = {application::MapLight{}};
        application::MapLight& halo = known.doc.visual.lights[0];
        halo.position = {240.5f, 20.5f};
        halo.radius = 64.0f;
        halo.intensity = 1.0f;
        halo.color = 0xFFFFFFFFu;
        halo.type = application::MapLightType::Halo;
        ASSERT_TRUE(BuildHaloScratch());
        lights.radii[0] = 100.0f;
        PreparePointOcclusionGpu(state, camera, view, lights, true);
        const PointLightGpuState& gpu = *FindPointLightGpu(state);
        for (int frame = 0; frame < 12; ++frame) {
            lights.positions[0][0] += 14.0f;
            PreparePointOcclusionGpu(state, camera, view, lights, true);
        }
        ASSERT_TRUE(gpu.impl->pending);
        ASSERT_GT(gpu.impl->progress, 0);
    }

    render_fixtures::KnownMap known;
    Camera2D camera{};
    Rectangle view{-2000.0f, -2000.0f, 4000.0f, 4000.0f};
    PointLightData lights = OneLight();
};

TEST(PointOcclusion, GridSidesAndShadowColumns) {
    EXPECT_GE(ExpandedBounds(Rectangle{0, 0, 600, 600}).width, 1280.0f);
    EXPECT_EQ(PointGridSide(ExpandedBounds(Rectangle{0, 0, 600, 600}).width), 2048);
    EXPECT_EQ(PointGridSide(256.0f), 512);
    EXPECT_EQ(PointGridSide(0.4f), 1);
    struct Case {
        int size, columns;
    };
    for (const Case c : {Case{1, 256}, Case{1024, 1024}, Case{2048, 2048}, Case{4096, 4096}, Case{9000, 4096}}) {
        EXPECT_EQ(PointShadowColumns(c.size), c.columns) << c.size;
    }
}

// With the render debug on, each preparation call keeps the GPU work it did:
// the nine coverage passes of a build, nothing for a reused grid.
TEST_F(PointOcclusionTest, TheRenderDebugSeesEachCallsDrawCalls) {
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(ReadPointOcclusionDiagnostics(state).drawsDelta, 0u) << "no render debug, no record";

    RenderDebugState debug;
    state.visualState.renderDebug = &debug;
    state.staticLights->pointLights.reset();
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    PointOcclusionDiagnostics d = ReadPointOcclusionDiagnostics(state);
    ASSERT_TRUE(d.ready);
    EXPECT_GE(d.drawsDelta, 9u);
    EXPECT_GT(d.bindsDelta, 0u);
    const double built = d.totalMs;

    state.debugFrame += 1;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    d = ReadPointOcclusionDiagnostics(state);
    EXPECT_EQ(d.reused, 1u);
    EXPECT_EQ(d.drawsDelta, 0u);
    EXPECT_EQ(d.totalMs, built + d.lastMs);
    state.visualState.renderDebug = nullptr;
}

TEST_F(PointOcclusionTest, StillLightsReuseTheGridAndTheShadowMap) {
    state.lightShadowSize = 1024;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    const PointLightGpuState& gpu = *FindPointLightGpu(state);
    ASSERT_TRUE(ReadPointOcclusionDiagnostics(state).ready);
    EXPECT_EQ(gpu.builds, 1u);
    EXPECT_EQ(gpu.coveragePasses, 9u);
    EXPECT_EQ(gpu.shadowBuilds, 1u);
    EXPECT_EQ(ReadPointOcclusionDiagnostics(state).side, 2048);

    for (int frame = 0; frame < 3; ++frame) PreparePointOcclusionGpu(state, camera, view, lights, true);
    lights.colors[0] = {1.0f, 0.2f, 0.2f};  // neither the grid nor the map depends on colour
    lights.intensities[0] = 3.0f;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(gpu.builds, 1u);
    EXPECT_EQ(gpu.shadowBuilds, 1u);
    EXPECT_EQ(ReadPointOcclusionDiagnostics(state).reused, 4u);
    EXPECT_NE(PointShadowMapTexture(state, lights).id, 0u);

    // Seventeen lights: the seventeenth, far away, joins neither the area
    // nor the map.
    PointLightData seventeen;
    seventeen.count = 17;
    for (int i = 0; i < 16; ++i) {
        seventeen.positions[i] = {kLightX + static_cast<float>(i % 4), kLightY};
        seventeen.radii[i] = kRadius;
        seventeen.intensities[i] = 1.0f;
        seventeen.responses[i] = {12.0f, 0.0f};
    }
    PointLightData sixteen = seventeen;
    sixteen.count = 16;
    PreparePointOcclusionGpu(state, camera, view, sixteen, true);
    const uint64_t maps = gpu.shadowBuilds;
    PreparePointOcclusionGpu(state, camera, view, seventeen, true);
    EXPECT_EQ(gpu.builds, 1u);
    EXPECT_EQ(gpu.shadowBuilds, maps);
    EXPECT_EQ(PointShadowMapTexture(state, seventeen).id, PointShadowMapTexture(state, sixteen).id);

    // Moving a light changes the map; leaving the grid rebuilds it.
    lights.positions[0][0] += 1.0f;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(gpu.shadowBuilds, maps + 1);
    lights.positions[0] = {1500.0f, 1500.0f};
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(gpu.builds, 2u);
    EXPECT_EQ(ReadPointOcclusionDiagnostics(state).outside, 2u);  // the first build found no grid either
}

TEST_F(PointOcclusionTest, ShadowMapRowsHoldEntryAndExitDistances) {
    state.lightShadowSize = 1024;
    lights.count = 2;
    lights.positions[1] = {1000.5f, -300.5f};  // open sky: nothing within its reach
    lights.radii[1] = 50.0f;
    lights.intensities[1] = 1.0f;
    lights.responses[1] = {12.0f, 0.0f};
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    const std::vector<float> map = ReadShadowMap();
    const int columns = 1024;
    ASSERT_EQ(map.size(), static_cast<size_t>(columns) * 16 * 4);
    const auto texel = [&](int column, int row) {
        const size_t at = (static_cast<size_t>(row) * columns + column) * 4;
        return std::array<float, 2>{map[at], map[at + 1]};
    };
    const float pixel = ReadPointOcclusionDiagnostics(state).bounds.width / 2048.0f;
    // Columns a quarter turn apart: world up, left and down.
    const std::array<float, 2> up = texel(384, 0);
    EXPECT_NEAR(up[0], kLightY - 100.0f, 2.0f * pixel);
    EXPECT_NEAR(up[1], kLightY - 100.0f + 12.0f, 2.0f * pixel);
    const std::array<float, 2> down = texel(896, 0);
    EXPECT_NEAR(down[0], 160.0f - kLightY, 2.0f * pixel);
    EXPECT_NEAR(down[1], 160.0f - kLightY + 12.0f, 2.0f * pixel);
    const std::array<float, 2> left = texel(640, 0);
    EXPECT_EQ(left[0], 1e30f);
    EXPECT_EQ(left[1], 1e30f);
    for (int c = 0; c < columns; ++c) {
        ASSERT_EQ(texel(c, 1)[0], 1e30f) << c;
        ASSERT_EQ(texel(c, 1)[1], 1e30f) << c;
    }
    EXPECT_EQ(texel(10, 2)[0], 0.0f) << "rows of absent lights stay clear";
}

// A light that moves retraces its own row only; the map then holds the same
// bytes as one traced whole for the same lights, and a light that leaves
// clears its row.
TEST_F(PointOcclusionTest, AMovedLightRetracesOnlyItsRow) {
    state.lightShadowSize = 1024;
    lights.count = 3;
    for (int i = 1; i < 3; ++i) {
        lights.positions[i] = {kLightX + 40.0f * static_cast<float>(i), kLightY - 10.0f};
        lights.radii[i] = 120.0f;
        lights.intensities[i] = 1.0f;
        lights.responses[i] = {12.0f, 0.0f};
    }
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    PointLightGpuState& gpu = *FindPointLightGpu(state);
    PointLightGpuState::Impl& g = *gpu.impl;
    ASSERT_NE(PointShadowMapTexture(state, lights).id, 0u);
    EXPECT_EQ(g.shadowRowsTraced, 16u);

    const auto traceWhole = [&]() {
        g.shadowRowsKnown = false;
        g.shadowValid = false;
        PreparePointOcclusionGpu(state, camera, view, lights, true);
        return ReadShadowMap();
    };
    const auto sameBytes = [](const std::vector<float>& a, const std::vector<float>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    };
    const std::vector<float> before = ReadShadowMap();
    lights.positions[1][0] += 3.0f;
    const uint64_t traced = g.shadowRowsTraced;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(g.shadowRowsTraced, traced + 1);
    const std::vector<float> moved = ReadShadowMap();
    EXPECT_FALSE(sameBytes(moved, before)) << "the moved light's row changes";
    EXPECT_TRUE(sameBytes(moved, traceWhole()));

    lights.count = 2;
    const uint64_t whole = g.shadowRowsTraced;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(g.shadowRowsTraced, whole + 1);
    const std::vector<float> fewer = ReadShadowMap();
    EXPECT_EQ(fewer[(2 * 1024 + 10) * 4], 0.0f) << "the absent light's row is clear again";
    EXPECT_TRUE(sameBytes(fewer, traceWhole()));
}

// The platform's top face lies behind the platform as seen from the light:
// it stays as dark as without the light; the underside facing the light is lit.
void ExpectFarFaceUnlit(const Image& dark, const Image& lit) {
    const Color top0 = zm_test::PixelAt(dark, 100, 64);
    const Color top1 = zm_test::PixelAt(lit, 100, 64);
    EXPECT_TRUE(zm_test::ColorNear(top1, top0, 1)) << "far face";
    const Color under0 = zm_test::PixelAt(dark, 100, 96);
    const Color under1 = zm_test::PixelAt(lit, 100, 96);
    EXPECT_GT(under1.r + under1.g + under1.b, under0.r + under0.g + under0.b + 30) << "near face";
    const Color floor0 = zm_test::PixelAt(dark, 100, 164);
    const Color floor1 = zm_test::PixelAt(lit, 100, 164);
    EXPECT_GT(floor1.r + floor1.g + floor1.b, floor0.r + floor0.g + floor0.b + 30) << "floor top";
}

TEST_F(PointOcclusionTest, WallsHideTheFarFaceInWalkMode) {
    state.lightShadowSize = 0;
    Image dark = DrawTerrain(PointLightData{});
    Image lit = DrawTerrain(lights);
    EXPECT_EQ(PointShadowMapTexture(state, lights).id, 0u);
    EXPECT_GT(FindPointLightGpu(state)->terrainUses, 0u);
    ExpectFarFaceUnlit(dark, lit);
    UnloadImage(dark);
    UnloadImage(lit);
}

TEST_F(PointOcclusionTest, WallsHideTheFarFaceInMapMode) {
    state.lightShadowSize = 2048;
    Image dark = DrawTerrain(PointLightData{});
    Image lit = DrawTerrain(lights);
    EXPECT_NE(PointShadowMapTexture(state, lights).id, 0u);
    ExpectFarFaceUnlit(dark, lit);
    UnloadImage(dark);
    UnloadImage(lit);
}

// Lights reading the shadow map draw through programs without the grid walk,
// with the same bytes as the programs that keep it.
TEST_F(PointOcclusionTest, MapModeDrawsWithoutTheGridWalk) {
    state.lightShadowSize = 2048;
    Image dark = DrawTerrain(PointLightData{});
    Image lit = DrawTerrain(lights);
    ASSERT_TRUE(state.terrainBatch);
    TerrainBatchState& batch = *state.terrainBatch;
    ASSERT_TRUE(batch.partProgramsReady);
    EXPECT_EQ(batch.stats.mapOnlyFrames, 1u) << "the dark frame reads no map";
    batch.useMapParts = false;
    Image walkParts = DrawTerrain(lights);
    EXPECT_EQ(batch.stats.mapOnlyFrames, 1u);
    ASSERT_EQ(lit.width, walkParts.width);
    ASSERT_EQ(lit.height, walkParts.height);
    const auto* a = static_cast<const unsigned char*>(lit.data);
    const auto* b = static_cast<const unsigned char*>(walkParts.data);
    int differing = 0;
    for (int i = 0; i < lit.width * lit.height; ++i) differing += std::memcmp(a + 4 * i, b + 4 * i, 4) != 0;
    EXPECT_EQ(differing, 0);
    ExpectFarFaceUnlit(dark, lit);
    for (Image* image : {&dark, &lit, &walkParts}) UnloadImage(*image);
}

int DifferingPixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    const auto* p = static_cast<const unsigned char*>(a.data);
    const auto* q = static_cast<const unsigned char*>(b.data);
    int differing = 0;
    for (int i = 0; i < a.width * a.height; ++i) differing += std::memcmp(p + 4 * i, q + 4 * i, 4) != 0;
    return differing;
}

// Drawn chunk by chunk, and as foliage, light reading the shadow map goes
// through programs without the walk: the same bytes as the programs with it.
TEST_F(PointOcclusionTest, ChunksAndFoliageInMapModeDrawWithoutTheGridWalk) {
    state.lightShadowSize = 2048;
    state.useTerrainBatch = false;
    Image dark = DrawTerrain(PointLightData{});
    EXPECT_EQ(state.mapVariantDraws, 0u) << "no light reads the map";
    Image lit = DrawTerrain(lights);
    ASSERT_NE(PointShadowMapTexture(state, lights).id, 0u);
    const uint64_t mapDraws = state.mapVariantDraws;
    EXPECT_GT(mapDraws, 0u);
    state.useMapVariants = false;
    Image walk = DrawTerrain(lights);
    EXPECT_EQ(state.mapVariantDraws, mapDraws);
    EXPECT_EQ(DifferingPixels(lit, walk), 0);
    ExpectFarFaceUnlit(dark, lit);

    // Grey foliage over the whole screen under the same light.
    FillVegetationLightingFrame(state, lights);
    VegetationLightingState foliage;
    const Color grey{100, 100, 100, 255};
    const auto drawFoliage = [&]() {
        BeginDrawing();
        ClearBackground(BLACK);
        EXPECT_TRUE(BeginVegetationLighting(foliage, camera, state.visualState.vegetationLightingFrame,
                                            VegetationLightingStyle{}));
        DrawRectangle(0, 0, kWidth, kHeight, grey);
        EndShaderMode();
        Image screen = Capture();
        EndDrawing();
        return screen;
    };
    Image mapFoliage = drawFoliage();
    EXPECT_EQ(foliage.mapDraws, 1u);
    foliage.useMap = false;
    Image walkFoliage = drawFoliage();
    EXPECT_EQ(foliage.mapDraws, 1u);
    EXPECT_EQ(DifferingPixels(mapFoliage, walkFoliage), 0);
    EXPECT_GT(zm_test::PixelAt(mapFoliage, 100, 120).g, grey.g + 30) << "in the open below the platform";
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(mapFoliage, 100, 40), grey, 1)) << "behind the platform";
    for (Image* image : {&dark, &lit, &walk, &mapFoliage, &walkFoliage}) UnloadImage(*image);
}

TEST_F(PointOcclusionTest, NoLightInViewLeavesTheGridInactive) {
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    ASSERT_TRUE(WarmPointOcclusionGpu(state));
    PointLightData outside = lights;
    outside.positions[0] = {9000.0f, 9000.0f};
    PreparePointOcclusionGpu(state, camera, view, outside, true);
    EXPECT_FALSE(FindPointLightGpu(state)->impl->active);
    EXPECT_TRUE(WarmPointOcclusionGpu(state));
}

// A blast's light appearing anywhere in a view the size of the game's, even
// at its far corners, falls inside the grid of the light already there: only
// the shadow map is traced again, never the grid's nine coverage passes.
TEST_F(PointOcclusionTest, ABlastAnywhereInViewKeepsTheGrid) {
    state.lightShadowSize = 1024;
    const Rectangle game{kLightX - 816.0f, kLightY - 501.0f, 1632.0f, 1002.0f};
    PreparePointOcclusionGpu(state, camera, game, lights, true);
    const PointLightGpuState& gpu = *FindPointLightGpu(state);
    ASSERT_EQ(gpu.builds, 1u);
    for (const Vector2 at : {Vector2{game.x, game.y}, Vector2{game.x + game.width, game.y + game.height},
                             Vector2{game.x + game.width, game.y}, Vector2{kLightX + 300.0f, kLightY}}) {
        PointLightData blast = lights;
        blast.count = 2;
        blast.positions[1] = {at.x, at.y};
        blast.radii[1] = kWidestPointLightRadius;
        blast.intensities[1] = 3.0f;
        blast.responses[1] = {12.0f, 0.0f};
        const uint64_t maps = gpu.shadowBuilds;
        PreparePointOcclusionGpu(state, camera, game, blast, true);
        EXPECT_EQ(gpu.builds, 1u) << at.x << ", " << at.y;
        EXPECT_EQ(gpu.coveragePasses, 9u) << at.x << ", " << at.y;
        EXPECT_EQ(gpu.shadowBuilds, maps + 1) << at.x << ", " << at.y;
        PreparePointOcclusionGpu(state, camera, game, lights, true);
    }
}

// Lights moving steadily to the right: the next grid is built in tiles of
// the halo scratch over the frames before they reach the edge, then put in
// place with one copy; it holds the same terrain as a full build.
TEST_F(PointOcclusionTest, MovingLightsGetTheirNextGridAheadOfTime) {
    known.doc.visual.lights = {application::MapLight{}};
    application::MapLight& halo = known.doc.visual.lights[0];
    halo.position = {240.5f, 20.5f};
    halo.radius = 64.0f;
    halo.intensity = 1.0f;
    halo.color = 0xFFFFFFFFu;
    halo.type = application::MapLightType::Halo;
    ASSERT_TRUE(BuildHaloScratch());
    lights.radii[0] = 100.0f;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    const PointLightGpuState& gpu = *FindPointLightGpu(state);
    ASSERT_EQ(gpu.builds, 1u);
    const Rectangle first = ReadPointOcclusionDiagnostics(state).bounds;
    ASSERT_EQ(first.x + first.width, 1536.0f);
    int frames = 0;
    while (gpu.builds == 1 && frames < 40) {
        lights.positions[0][0] += 14.0f;
        PreparePointOcclusionGpu(state, camera, view, lights, true);
        ++frames;
        EXPECT_LE(gpu.frameSteps, 8u);
    }
    EXPECT_EQ(frames, 32) << "the lights left the first grid";
    EXPECT_EQ(gpu.aheadBuilds, 1u);
    EXPECT_EQ(gpu.builds, 2u);
    EXPECT_EQ(gpu.coveragePasses, 9u + gpu.aheadSteps);
    EXPECT_EQ(gpu.abandonedBuilds, 0u);
    const Rectangle next = ReadPointOcclusionDiagnostics(state).bounds;
    EXPECT_EQ(next.x, -768.0f);
    EXPECT_EQ(next.width, 2816.0f);

    // The installed grid: solid floor and block, open air.
    const Texture2D grid = PointOcclusionGpuTexture(state);
    std::vector<float> texels(static_cast<size_t>(grid.width) * grid.height);
    void* data = rlReadTexturePixels(grid.id, grid.width, grid.height, grid.format);
    ASSERT_NE(data, nullptr);
    std::memcpy(texels.data(), data, texels.size() * sizeof(float));
    RL_FREE(data);
    const auto at = [&](float wx, float wy) {
        const int px = static_cast<int>((wx - next.x) / next.width * grid.width);
        const int row = static_cast<int>((1.0f - (wy - next.y) / next.height) * grid.height);
        return texels[static_cast<size_t>(row) * grid.width + px];
    };
    EXPECT_EQ(at(300.0f, 200.0f), 1.0f) << "floor";
    EXPECT_EQ(at(240.0f, 70.0f), 1.0f) << "block";
    EXPECT_EQ(at(300.0f, 130.0f), 0.0f) << "air";
    EXPECT_EQ(at(100.0f, 80.0f), 1.0f) << "platform";
    EXPECT_EQ(at(600.0f, 130.0f), 0.0f) << "beyond the map's shapes";
}

// A measured frame that prepares the grid twice is still one frame: the
// second call neither steps the build ahead again nor takes the unchanged
// request for a change of course.
TEST_F(PointOcclusionTest, ASecondCallInAMeasuredFrameIsTheSameFrame) {
    known.doc.visual.lights = {application::MapLight{}};
    application::MapLight& halo = known.doc.visual.lights[0];
    halo.position = {240.5f, 20.5f};
    halo.radius = 64.0f;
    halo.intensity = 1.0f;
    halo.color = 0xFFFFFFFFu;
    halo.type = application::MapLightType::Halo;
    ASSERT_TRUE(BuildHaloScratch());
    lights.radii[0] = 100.0f;
    uint64_t frame = 1;
    state.debugFrame = frame;
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    const PointLightGpuState& gpu = *FindPointLightGpu(state);
    ASSERT_EQ(gpu.builds, 1u);
    int frames = 0;
    while (gpu.builds == 1 && frames < 40) {
        state.debugFrame = ++frame;
        lights.positions[0][0] += 14.0f;
        PreparePointOcclusionGpu(state, camera, view, lights, true);
        const uint64_t steps = gpu.frameSteps;
        PreparePointOcclusionGpu(state, camera, view, lights, true);
        EXPECT_EQ(gpu.frameSteps, steps) << "frame " << frame;
        ++frames;
    }
    state.debugFrame = 0;
    EXPECT_EQ(frames, 32) << "as with one call a frame";
    EXPECT_EQ(gpu.aheadBuilds, 1u);
    EXPECT_EQ(gpu.failedPredictions, 0u);
    EXPECT_EQ(gpu.abandonedBuilds, 0u);
}

TEST_F(PointOcclusionTest, LightsGoneDropTheBuildAhead) {
    ASSERT_NO_FATAL_FAILURE(StartBuildAhead());
    const PointLightGpuState& gpu = *FindPointLightGpu(state);
    PointLightData none = lights;
    none.count = 0;
    PreparePointOcclusionGpu(state, camera, view, none, true);
    EXPECT_FALSE(gpu.impl->active);
    EXPECT_FALSE(gpu.impl->pending);
    EXPECT_EQ(gpu.abandonedBuilds, 1u);
    EXPECT_EQ(gpu.aheadBuilds, 0u);
}

TEST_F(PointOcclusionTest, AChangeOfCourseDropsTheBuildAhead) {
    ASSERT_NO_FATAL_FAILURE(StartBuildAhead());
    const PointLightGpuState& gpu = *FindPointLightGpu(state);
    lights.positions[0][0] -= 14.0f;  // turning back: no exit ahead any more
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(gpu.failedPredictions, 1u);
    lights.positions[0] = {100.5f, 600.0f};  // leaving the grid elsewhere
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    EXPECT_EQ(gpu.abandonedBuilds, 1u);
    EXPECT_EQ(gpu.aheadBuilds, 0u);
    EXPECT_EQ(gpu.builds, 2u);
}

// A stone cache whose pages may still come and go (streaming, or prepared
// after a preparation was given up) keeps the grid to full builds; an arena's
// set held at a fixed level, from its preparation through its match, lets it
// build ahead.
TEST_F(PointOcclusionTest, BuildsAheadOnlyOverAFixedSetOfStonePages) {
    known.doc.visual.lights = {application::MapLight{}};
    application::MapLight& halo = known.doc.visual.lights[0];
    halo.position = {240.5f, 20.5f};
    halo.radius = 64.0f;
    halo.intensity = 1.0f;
    halo.color = 0xFFFFFFFFu;
    halo.type = application::MapLightType::Halo;
    ASSERT_TRUE(BuildHaloScratch());
    zm_test::StoneCacheFolder folder;
    const auto recording = std::make_shared<zm_test::RecordingGpu>();
    struct Case {
        const char* what;
        StoneCacheMode mode;
        int sessionLevel;  // below -1: no session
        bool givenUp;      // the preparation was given up
        uint64_t aheadBuilds;
    };
    const float startX = lights.positions[0][0];
    for (const Case c : {Case{"prepared", StoneCacheMode::Prepared, -2, false, 0},
                         Case{"streaming", StoneCacheMode::Streaming, -2, false, 0},
                         Case{"preparing", StoneCacheMode::Preparation, 0, false, 1},
                         Case{"prepared arena in its match", StoneCacheMode::Streaming, 1, false, 1},
                         Case{"preparing without a level", StoneCacheMode::Streaming, -1, false, 0},
                         Case{"preparation given up", StoneCacheMode::Streaming, 1, true, 0}}) {
        auto stones = std::make_shared<StoneTextureCache>(
            zm_test::RecordingOperations(recording, [](const application::StoneRequest&) { return zm_test::SquareBake(8); }),
            c.mode);
        if (c.sessionLevel >= -1) stones->PrepareSession({}, c.sessionLevel, "");
        if (c.givenUp) stones->UsePreparedResources();
        state.visualState.stoneTextures = stones;
        state.staticLights->pointLights.reset();
        lights.radii[0] = 100.0f;
        lights.positions[0][0] = startX;
        PreparePointOcclusionGpu(state, camera, view, lights, true);
        const PointLightGpuState& gpu = *FindPointLightGpu(state);
        for (int frame = 0; frame < 32; ++frame) {
            lights.positions[0][0] += 14.0f;
            PreparePointOcclusionGpu(state, camera, view, lights, true);
        }
        EXPECT_EQ(gpu.builds, 2u) << c.what;
        EXPECT_EQ(gpu.aheadBuilds, c.aheadBuilds) << c.what;
        EXPECT_TRUE(PointOcclusionGpuTexture(state).id != 0) << c.what;
    }
}

// Over a stone wall whose pages are not resident yet the grid is not built:
// point lights wait (flag 8) and the grid follows once the pages are there.
TEST_F(PointOcclusionTest, TheGridWaitsForTheStonePagesOfItsSquare) {
    zm_test::StoneCacheFolder folder;
    application::MapDocument doc = map_fixtures::VectorDocument();
    application::ShapeAppearance stone;
    stone.material.enabled = true;
    stone.material.kind = 1;
    stone.material.cellSize = 32.0f;
    const size_t wall = doc.map.shapes.size();
    ASSERT_TRUE(doc.AddShape(map_fixtures::Box(0.0f, 200.0f, 1300.0f, 600.0f), stone));
    StoneTextureOperations ops;
    ops.generate = [](const application::StoneRequest&) { return zm_test::SquareBake(16); };
    ops.upload = UploadStoneImage;
    ops.release = [](Texture texture) { UnloadTexture(texture); };
    state.visualState.stoneTextures = std::make_shared<StoneTextureCache>(ops, StoneCacheMode::Streaming);
    StoneTextureCache& cache = *state.visualState.stoneTextures;
    Prepare(doc);
    ASSERT_EQ(state.visualState.stoneTextures.get(), &cache);
    ASSERT_GE(cache.FixedLevel(), 0);

    PreparePointOcclusionGpu(state, camera, view, lights, true);
    PointOcclusionDiagnostics d = ReadPointOcclusionDiagnostics(state);
    EXPECT_NE(d.flags & kOcclusionWaitsForStones, 0u);
    EXPECT_EQ(d.notResident, 1u);
    EXPECT_FALSE(d.ready);
    EXPECT_EQ(PointOcclusionGpuTexture(state).id, 0u) << "no grid: point lights do not reach the terrain";

    const StoneDescriptor& descriptor = TerrainStoneDescriptor(state, static_cast<int>(wall));
    for (int page = 0; page < static_cast<int>(descriptor.pageKeys.size()); ++page) {
        const uint64_t key = StonePageKey(descriptor, page, cache.FixedLevel());
        application::StoneRequest request;
        request.outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
        request.material.kind = 1;
        request.pageIndex = page;
        cache.Submit(key, request);
        ASSERT_TRUE(zm_test::PollUntil(cache, [&] { return cache.PageStatus(key).uploaded; })) << page;
    }
    PreparePointOcclusionGpu(state, camera, view, lights, true);
    d = ReadPointOcclusionDiagnostics(state);
    EXPECT_EQ(d.flags & kOcclusionWaitsForStones, 0u);
    EXPECT_EQ(d.notResident, 1u);
    EXPECT_TRUE(d.ready);
    EXPECT_NE(PointOcclusionGpuTexture(state).id, 0u);
}

}  // namespace
}  // namespace point_occlusion_test
