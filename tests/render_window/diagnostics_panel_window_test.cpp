// The diagnostics overlay's own drawing in a match frame, counted apart from
// the world and the HUD, in a real window under a private Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <thread>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/frame/arena_preparation.h"
#include "infra/frame/render_debug.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/world_frame.h"
#include "tests/raylib/display.h"
#include "tests/render/typical_map.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

using application::client::RenderDebugSnapshot;
using infra::render_internal::FrameProfile;
using infra::render_internal::SmoothedMs;

Image presented{};

int KeepPresentedFrame() {
    if (presented.data != nullptr) UnloadImage(presented);
    presented = LoadImageFromScreen();
    return 0;
}

// The overlay's own cyan, as its frame-time line and draw-call bars use it.
bool IsOverlayCyan(Color c) { return c.r < 120 && c.g > 170 && c.b > 180; }

int CyanPixels(const Image& image, Rectangle area) {
    int count = 0;
    for (int y = (int)area.y; y < (int)(area.y + area.height); ++y) {
        for (int x = (int)area.x; x < (int)(area.x + area.width); ++x) {
            count += IsOverlayCyan(zm_test::PixelAt(image, x, y)) ? 1 : 0;
        }
    }
    return count;
}

class DiagnosticsOverlayFrame : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("APPDATA", folder_.path().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetTraceLogLevel(LOG_WARNING);
        ASSERT_TRUE(infra::InitRenderer(1280, 720, "diagnostics", false));
        zm_test::PinLoadedLibraries();
        started_ = true;
    }
    void TearDown() override {
        if (started_) infra::ShutdownRenderer();
        infra::render_internal::GetRenderState().vectorMap.reset();
    }

private:
    zm_atlas_test::TempFolder folder_;
    bool started_ = false;
};

TEST_F(DiagnosticsOverlayFrame, ItsDrawsAreCountedApartAndTheRestOfTheFrameIsUnchanged) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    infra::PrepareGame(game, doc.visual, 0);
    for (int i = 0; i < 20000 && infra::render_internal::ArenaWarmUpPending(); ++i) {
        ASSERT_TRUE(infra::PollGamePreparation().error.empty());
    }
    ASSERT_FALSE(infra::render_internal::ArenaWarmUpPending());

    application::client::HudState hud{};
    hud.showFps = false;  // the frame rate's digits would change the HUD's triangles from frame to frame
    const auto frame = [&](bool overlay) {
        hud.diagnosticsVisible = overlay;
        PollInputEvents();
        infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
        return infra::GetRenderDebugSnapshot();
    };
    frame(false);
    const RenderDebugSnapshot plain = frame(false);
    ASSERT_TRUE(plain.frameCounters.valid);
    ASSERT_GT(plain.frameCounters.drawCalls, 0u);
    ASSERT_EQ(frame(false).frameCounters.drawCalls, plain.frameCounters.drawCalls) << "a still scene draws alike";
    EXPECT_FALSE(plain.panelCounters.valid) << "no bracket is opened without the overlay";

    frame(true);  // the overlay reads the figures of the frame before
    const RenderDebugSnapshot shown = frame(true);
    ASSERT_TRUE(shown.frameCounters.valid);
    ASSERT_TRUE(shown.panelCounters.valid);
    EXPECT_GT(shown.panelCounters.drawCalls, 0u);
    EXPECT_GT(shown.panelCounters.triangles, 0u);
    ASSERT_GE(shown.frameCounters.drawCalls, shown.panelCounters.drawCalls);
    EXPECT_EQ(shown.frameCounters.drawCalls - shown.panelCounters.drawCalls, plain.frameCounters.drawCalls)
        << "the world and the HUD draw as many calls with the overlay as without it";
    EXPECT_EQ(shown.frameCounters.triangles - shown.panelCounters.triangles, plain.frameCounters.triangles);

    // Hidden again, the next frame counts no panel.
    EXPECT_FALSE(frame(false).panelCounters.valid);
}

// The graph of the last seconds: frames published while the overlay is shown
// carry the history, and the overlay draws the frame-time line and the
// draw-call bars from it.
TEST_F(DiagnosticsOverlayFrame, TheShownOverlayDrawsTheFrameHistory) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    infra::PrepareGame(game, doc.visual, 0);
    for (int i = 0; i < 20000 && infra::render_internal::ArenaWarmUpPending(); ++i) {
        ASSERT_TRUE(infra::PollGamePreparation().error.empty());
    }
    application::client::HudState hud{};
    hud.diagnosticsVisible = true;
    ZelmoranSetPresentHook(&KeepPresentedFrame);
    // Frames at least one 50 ms bucket apart, however fast the machine draws.
    for (int i = 0; i < 6; ++i) {
        PollInputEvents();
        infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    ZelmoranSetPresentHook(nullptr);
    const RenderDebugSnapshot shown = infra::GetRenderDebugSnapshot();
    EXPECT_GE(shown.bucketCount, 4u);
    EXPECT_GT(shown.spanSeconds, 0.0f);
    EXPECT_GT(shown.frameP95Ms, 0.0f);
    EXPECT_GE(shown.frameP99Ms, shown.frameP95Ms);
    ASSERT_GT(shown.bucketCount, 0u);
    EXPECT_TRUE(shown.buckets[0].drawCallsValid);
    EXPECT_GT(shown.buckets[0].drawCalls, 0u);

    // The wide panel at 1280 x 720 from its margin of 16: section 01's graph
    // and section 02's bars, each 12 pixels inside its frame.
    ASSERT_NE(presented.data, nullptr);
    const float S = 790.0f - 24.0f, U = 16.0f + 12.0f, c = (S - 8.0f) / 2.0f, T = 16.0f + 44.0f + 68.0f + 8.0f;
    const Rectangle graph{U + 12.0f, T + 37.0f, c - 24.0f, 55.0f};
    const Rectangle bars{U + c + 8.0f + 12.0f, T + 38.0f, c - 24.0f, 38.0f};
    EXPECT_GT(CyanPixels(presented, graph), 20) << "no frame-time line";
    EXPECT_GT(CyanPixels(presented, bars), 20) << "no draw-call bars";

    // Hidden, the next publications carry no graph.
    hud.diagnosticsVisible = false;
    PollInputEvents();
    infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
    EXPECT_EQ(infra::GetRenderDebugSnapshot().bucketCount, 0u);
    UnloadImage(presented);
    presented = Image{};
}

// The frame profile read between two drawn match frames: the figures of the
// frame just drawn, the same the overlay publishes, every stage a part of the
// whole frame, and the smoothing moved by a tenth.
TEST_F(DiagnosticsOverlayFrame, TheFrameProfileCopiesOutEachDrawnFrame) {
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    infra::PrepareGame(game, doc.visual, 0);
    for (int i = 0; i < 20000 && infra::render_internal::ArenaWarmUpPending(); ++i) {
        ASSERT_TRUE(infra::PollGamePreparation().error.empty());
    }
    application::client::HudState hud{};
    const auto frame = [&] {
        PollInputEvents();
        infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
        return infra::GetRenderProfilerSnapshot();
    };
    const uint64_t framesBefore = infra::GetRenderDebugSnapshot().frameIndex;
    const FrameProfile first = frame();
    const FrameProfile second = frame();
    const RenderDebugSnapshot published = infra::GetRenderDebugSnapshot();
    ASSERT_EQ(published.frameIndex, framesBefore + 2);

    struct Stage {
        const char* name;
        SmoothedMs FrameProfile::*timing;
    };
    // In the order the overlay lists its pass times.
    const Stage stages[] = {
        {"begin scene", &FrameProfile::beginScene},       {"terrain", &FrameProfile::terrain},
        {"world overlays", &FrameProfile::worldOverlays}, {"world effects", &FrameProfile::worldEffects},
        {"world actors", &FrameProfile::worldActors},     {"screen layers", &FrameProfile::hud},
    };
    EXPECT_GT(second.frame.last, 0.0f);
    EXPECT_EQ(published.cpuMs, second.frame.last) << "the overlay and the profile tell one frame time";
    ASSERT_TRUE(published.passesValid);
    float stagesMs = 0.0f;
    for (size_t i = 0; i < std::size(stages); ++i) {
        const SmoothedMs& now = second.*stages[i].timing;
        SCOPED_TRACE(stages[i].name);
        EXPECT_GE(now.last, 0.0f);
        EXPECT_LE(now.last, second.frame.last);
        EXPECT_EQ(now.last, published.passMs[i]);
        EXPECT_FLOAT_EQ(now.smoothed, infra::render_internal::SmoothMilliseconds((first.*stages[i].timing).smoothed,
                                                                                 now.last));
        stagesMs += now.last;
    }
    EXPECT_LE(stagesMs, second.frame.last) << "the stages are apart from one another inside the frame";
    EXPECT_FLOAT_EQ(second.frame.smoothed,
                    infra::render_internal::SmoothMilliseconds(first.frame.smoothed, second.frame.last));
}

}  // namespace
