// The renderer's entry points in a real window under a private Xvfb: the
// quit request, the window-mode switch with its graphics-log tags and the
// connecting screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/rhi/graphics_log.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/ui/menus/home_cinema_screen.h"
#include "infra/ui/pages/shop_posters.h"
#include "tests/raylib/display.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

namespace fs = std::filesystem;

// The per-user folder, where the graphics log goes, in a fresh temporary folder.
class GraphicsLogFolder {
public:
    GraphicsLogFolder() { setenv("APPDATA", folder_.path().c_str(), 1); }

private:
    zm_atlas_test::TempFolder folder_;
};

std::string LastSnapshotTag() {
    std::ifstream in(infra::render_internal::GraphicsDiagnosticPath());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string marker = "Presentation snapshot: ";
    const size_t at = text.rfind(marker);
    if (at == std::string::npos) return {};
    const size_t end = text.find('\n', at);
    return text.substr(at + marker.size(), end - at - marker.size());
}

void ClearGraphicsLog() {
    const fs::path path = infra::render_internal::GraphicsDiagnosticPath();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc);
}

TEST(RendererFacadeWindow, StartClearsTheQuitRequestAndARequestStays) {
    GraphicsLogFolder config;
    infra::RequestQuit();
    ASSERT_TRUE(infra::InitRenderer(320, 240, "renderer", false));
    zm_test::PinLoadedLibraries();
    EXPECT_FALSE(infra::ShouldQuit());
    EXPECT_EQ(infra::render_internal::GetRenderState().fpsLimitOptions.front(), -1);
    EXPECT_EQ(infra::render_internal::GetRenderState().fpsLimitOptions.back(), 0);
    infra::RequestQuit();
    for (int frame = 0; frame < 3; ++frame) {
        BeginDrawing();
        ClearBackground(BLACK);
        EndDrawing();
        EXPECT_TRUE(infra::ShouldQuit());
    }
    infra::ShutdownRenderer();
    EXPECT_FALSE(IsWindowReady());
    infra::ClearQuitRequest();
}

// The sheets the shop and equipment pages load on first use die with the
// window's context: a restarted renderer must load them again, not draw with
// the old ids.
TEST(RendererFacadeWindow, ShutdownFreesTheLazySheetsSoARestartLoadsThemAgain) {
    GraphicsLogFolder config;
    ASSERT_TRUE(infra::InitRenderer(320, 240, "sheets", false));
    zm_test::PinLoadedLibraries();
    Image pixel = GenImageColor(4, 4, RED);
    Texture2D* sheets[] = {&infra::ui::hubCollectionSheet, &infra::ui::hubHeadSheet, &infra::ui::shop::posters::sheet};
    for (Texture2D* sheet : sheets) *sheet = LoadTextureFromImage(pixel);
    UnloadImage(pixel);
    infra::ui::attemptedHubCollectionSheet = true;
    infra::ui::attemptedHubHeads = true;
    infra::ui::shop::posters::attempted = true;
    infra::ShutdownRenderer();
    for (Texture2D* sheet : sheets) EXPECT_EQ(sheet->id, 0u);
    EXPECT_FALSE(infra::ui::attemptedHubCollectionSheet);
    EXPECT_FALSE(infra::ui::attemptedHubHeads);
    EXPECT_FALSE(infra::ui::shop::posters::attempted);
}

struct ModeCase {
    int current;
    int target;
};

void EnterMode(int mode) {
    if (mode != 0) infra::SetWindowMode(mode);
}

TEST(RendererFacadeWindow, WindowModeMatrixTagsTheLogAndRestoresTheBounds) {
    GraphicsLogFolder config;
    SetTraceLogLevel(LOG_WARNING);
    infra::SetWindowModeObserver(&infra::render_internal::ApplyWindowModeChange);
    infra::render_internal::FramePacingState& pacing = infra::render_internal::GetRenderState().pacing;
    for (int current = 0; current <= 2; ++current) {
        for (int target = 0; target <= 2; ++target) {
            SCOPED_TRACE(std::string(infra::WindowModeLabel(current)) + " -> " + infra::WindowModeLabel(target));
            InitWindow(320, 240, "modes");
            ASSERT_TRUE(IsWindowReady());
            zm_test::PinLoadedLibraries();
            SetWindowPosition(40, 30);
            EnterMode(current);
            ASSERT_EQ(infra::GetWindowMode(), current);
            ClearGraphicsLog();
            pacing.refreshSampleTime = 1e9;  // a sample time no switch would write
            pacing.windowSyncDirty = false;
            infra::SetWindowMode(target);
            EXPECT_EQ(infra::GetWindowMode(), target);
            if (current == target) {
                EXPECT_EQ(LastSnapshotTag(), "\"window-mode-current\"");
                EXPECT_EQ(pacing.refreshSampleTime, 1e9);
            } else {
                EXPECT_EQ(LastSnapshotTag(), "\"window-mode-changed\"");
                EXPECT_LT(pacing.refreshSampleTime, 1e9);  // sampled again
                EXPECT_FALSE(pacing.windowSyncDirty);      // and the sync re-applied
            }
            if (target == 0 && current != 0) {
                // The bounds remembered when the window left windowed mode.
                EXPECT_EQ(GetScreenWidth(), 320);
                EXPECT_EQ(GetScreenHeight(), 240);
            }
            if (target == 2) {
                EXPECT_EQ(GetScreenWidth(), GetMonitorWidth(GetCurrentMonitor()));
            }
            CloseWindow();
        }
    }
    infra::SetWindowModeObserver(nullptr);
}

class RendererFacadeScreen : public zm_test::WindowTest {};

TEST_F(RendererFacadeScreen, ConnectingShowsThePanelOrBlackInTutorialMode) {
    infra::SetTutorialMode(false);
    BeginDrawing();
    infra::render_internal::DrawConnectingContents("Connexion au serveur...");
    Image shown = Capture();
    EndDrawing();
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Color c = zm_test::PixelAt(shown, x, y);
            if (c.r > 150 && c.g > 150 && c.b > 150) ++lit;
        }
    }
    EXPECT_GT(lit, 50);  // the title and status in light text
    // Without the wallpaper picture its dark gradient under 30 % of the ink at
    // the top, under the lightest part of the veil.
    const Color top = zm_test::PixelAt(shown, 2, 2);
    EXPECT_TRUE(zm_test::ColorNear(top, Color{13, 20, 37, 255}, 2)) << (int)top.r << " " << (int)top.g << " " << (int)top.b;
    UnloadImage(shown);

    infra::SetTutorialMode(true);
    BeginDrawing();
    ClearBackground(WHITE);
    infra::render_internal::DrawConnectingContents("ignored");
    Image black = Capture();
    EndDrawing();
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 7) {
            ASSERT_TRUE(zm_test::ColorNear(zm_test::PixelAt(black, x, y), Color{0, 0, 0, 255}, 0)) << x << "," << y;
        }
    }
    UnloadImage(black);
    infra::SetTutorialMode(false);
}

// Each screen that covers the home page closes its film first, so a pending
// introduction does not play on under it.
TEST_F(RendererFacadeScreen, ConnectingAndPauseScreensLeaveTheHomeCinema) {
    infra::ui::home::Cinema().introPending = true;
    infra::DrawConnecting("Connexion au serveur...");
    EXPECT_FALSE(infra::ui::home::Cinema().introPending) << "connecting";

    infra::ui::home::Cinema().introPending = true;
    application::client::MenuViewState view;
    application::client::PauseActions actions;
    BeginDrawing();
    infra::DrawPauseMenu(view, actions);
    EndDrawing();
    EXPECT_FALSE(infra::ui::home::Cinema().introPending) << "pause";
}

}  // namespace
