// What a blast or a robot first wakes in a shipped arena costs no more to
// draw than the same wake later, and a splash's droplets draw in a run rather
// than each apart: the arena is prepared as a match prepares it, behind its
// loading screen, then the world frame is driven with a fixed step, the view
// held on each spot, and the draw calls of the frames of each wake counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "infra/frame/renderer.h"
#include "infra/render/flora/gl/flora_state.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/rhi/native_graphics.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "tests/build_paths.h"
#include "tests/first_wake/wake_scene.h"
#include "tests/raylib/display.h"
#include "tools/arenas/shipped_maps.h"

namespace {

namespace ri = infra::render_internal;

// Each arena on OpenGL and on Vulkan (lavapipe).
class ShippedArenaWakes : public ::testing::TestWithParam<infra::rhi::GraphicsApi> {
protected:
    void SetUp() override {
        SetTraceLogLevel(LOG_WARNING);
        infra::rhi::SelectGraphicsApi(GetParam());
        // A quarter of a player's window: the view holds the same world, so
        // each frame issues the same draw calls (within a call or two of
        // 1280 x 720), and the software rasteriser fills a quarter of the
        // pixels, which took half the suite's time.
        ASSERT_TRUE(infra::InitRenderer(640, 360, "first wake", false));
        ASSERT_EQ(infra::rhi::NativeGraphicsActive(), GetParam() == infra::rhi::GraphicsApi::Vulkan);
        zm_test::PinLoadedLibraries();
    }
    void TearDown() override {
        infra::ShutdownRenderer();
        ri::GetRenderState().vectorMap.reset();
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    }

    // Each kind of wake once, in an order where none follows one of its kind,
    // then each again; the first of each against the later one.
    void ExpectFirstWakesCostNoMore(const char* arena, bool (*build)(application::MapDocument&), bool water) {
        const zm_first_wake::ScratchAssets assets({ZM_SOURCE_DIR, ZM_BUILD_DATA_DIR});
        application::MapDocument document;
        ASSERT_TRUE(build(document)) << arena;
        zm_first_wake::WakeScene scene;
        ASSERT_EQ(scene.Prepare(std::move(document)), "") << arena;
        // The preparation's extra draws are for its own frames, never shown:
        // none is left over for a frame of play.
        const ri::RenderState& render = ri::GetRenderState();
        ASSERT_TRUE(render.vectorMap) << arena;
        const ri::VectorMapRenderState& map = *render.vectorMap;
        EXPECT_FALSE(map.terrainBatch && map.terrainBatch->warmDrawsPending) << arena << ": the terrain's";
        EXPECT_FALSE(map.visualState.flora && map.visualState.flora->warmPaintsPending) << arena << ": the flora's";
        // The background halo's copy programs, the plain, the filtered and the
        // alpha tiles' one, each drew once over nothing in the blast frame: a
        // still camera never copies between texels, and the first blast that
        // shook the view waited for the filtered copy's code.
        ASSERT_TRUE(map.staticLights) << arena;
        EXPECT_FALSE(map.staticLights->exactHalo.warmCopiesPending) << arena << ": the halo's";
        EXPECT_EQ(map.staticLights->exactHalo.warmCopiesDrawn, 3u) << arena << ": the halo's copies";
        // Whatever play first meets was linked behind the loading screen: on a
        // software rasteriser a link in play held a frame for up to a second.
        const unsigned long long links = ZelmoranProgramLinks();
        scene.SettleOnMiddle();
        const zm_first_wake::Spots spots = scene.FindSpots();
        // The crossing's one basin holds no water until something fills it.
        ASSERT_EQ(spots.hasPool, water) << arena;
        ASSERT_TRUE(spots.hasGround) << arena;
        EXPECT_TRUE(spots.hasFoliage) << arena;
        EXPECT_TRUE(spots.hasBrazier) << arena;
        const std::vector<zm_first_wake::Wake> wakes = scene.Wakes(spots);
        std::vector<zm_first_wake::WakeCost> first, later;
        for (const zm_first_wake::Wake& wake : wakes) first.push_back(wake.run());
        for (const zm_first_wake::Wake& wake : wakes) later.push_back(wake.run());
        ASSERT_TRUE(scene.CountersRead()) << arena << ": the back end's counters could not be read";
        EXPECT_EQ(ZelmoranProgramLinks() - links, 0u) << arena << ": programs linked in play";
        for (size_t i = 0; i < wakes.size(); ++i) {
            ASSERT_GT(first[i].calm.drawCalls, 0u) << arena << ", " << wakes[i].name << ": no draw calls counted";
            std::printf("%s, %s: calm %llu, first %llu, later %llu draw calls\n", arena, wakes[i].name,
                        (unsigned long long)first[i].calm.drawCalls, (unsigned long long)first[i].most.drawCalls,
                        (unsigned long long)later[i].most.drawCalls);
            EXPECT_LE(2 * first[i].most.drawCalls, 3 * later[i].most.drawCalls) << arena << ", " << wakes[i].name;
        }
        // The liquid's droplets, stream and splash rings draw in one run with
        // the other shapes: its wakes add a few draw calls to the calm view's.
        for (size_t i = water ? wakes.size() - 2 : wakes.size(); i < wakes.size(); ++i) {
            for (const zm_first_wake::WakeCost& cost : {first[i], later[i]}) {
                EXPECT_LE(2 * cost.most.drawCalls, 3 * cost.calm.drawCalls)
                    << arena << ", " << wakes[i].name << " drew each splash apart";
            }
        }
    }
};

TEST_P(ShippedArenaWakes, OnTheMoonlitRuinEachFirstWakeCostsWhatALaterOneCosts) {
    ExpectFirstWakesCostNoMore("ziv5", &zm_tools::BuildClassicArena, true);
}

TEST_P(ShippedArenaWakes, OnTheCrossingEachFirstWakeCostsWhatALaterOneCosts) {
    ExpectFirstWakesCostNoMore("la-traverse", &zm_tools::BuildDuelArena, false);
}

INSTANTIATE_TEST_SUITE_P(Apis, ShippedArenaWakes,
                         ::testing::Values(infra::rhi::GraphicsApi::OpenGL, infra::rhi::GraphicsApi::Vulkan),
                         [](const ::testing::TestParamInfo<infra::rhi::GraphicsApi>& info) {
                             return info.param == infra::rhi::GraphicsApi::Vulkan ? "Vulkan" : "OpenGL";
                         });

}  // namespace
