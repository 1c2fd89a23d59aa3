// The diagnostics overlay's own drawing in a match frame, counted apart from
// the world and the HUD, in a real window under a private Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/frame/arena_preparation.h"
#include "infra/frame/render_debug.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "tests/raylib/display.h"
#include "tests/render/typical_map.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

using application::client::RenderDebugSnapshot;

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

}  // namespace
