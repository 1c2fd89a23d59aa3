// A new player's first local game along the menus' main road: the client
// logic draws its menu frames through a render port that hands them to the
// real page dispatcher in a window, the custom game link opens the local
// setup over maps the real map repository lists from a temporary folder, the
// player steps the map choice and presses the launch button, and the local
// session port receives the start with the chosen map.

#include <unistd.h>

#include <deque>

#include "application/client/menus/menu_screens.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "infra/ui/menus/menu_screen.h"
#include "infra/ui/menus/play_menu_screen.h"
#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/setup/local_setup_screen.h"
#include "infra/ui/toolkit/page_layout.h"
#include "tests/client/client_fakes.h"
#include "tests/maps/map_fixtures.h"
#include "tests/setup_screens/setup_fixture.h"

namespace zm_setup_test {
namespace {

namespace ui = infra::ui;
namespace fs = std::filesystem;

// The menu frames of the client logic, drawn by the page dispatcher with a
// scripted pointer in place of the input port's.
class DispatchingRender final : public application::client::ClientRenderPort {
public:
    static constexpr int kPlayHub = 7;
    static constexpr Rectangle kLinks{100, 600, 900, 54};
    struct Pointer {
        Vector2 at{-1.0f, -1.0f};
        bool pressed = false, released = false;
    };
    std::deque<Pointer> script;
    int menuFrames = 0;

    void RenderMenu(ac::MenuViewState& view, int panel, ac::MenuActions& actions) override {
        Pointer p;
        if (!script.empty()) {
            p = script.front();
            script.pop_front();
        }
        PollInputEvents();
        view.pointer = core::Vec2{p.at.x, p.at.y};
        view.input = ac::MenuInput{};
        view.input.pointerDown = p.pressed;
        view.input.primaryPressed = p.pressed;
        view.input.primaryReleased = p.released;
        if (view.currentPage == kPlayHub) {
            // The play hub's page is not drawn yet: its links alone, as the hub lays them.
            BeginDrawing();
            ui::BeginFrame(Vector2{p.at.x, p.at.y}, p.pressed, p.pressed, p.released);
            ui::BeginModernMenu(view, kPlayHub);
            ui::DrawPlaySecondaryActions(view, actions, kLinks, 1.0f);
            ui::EndModernMenu();
            ui::EndFrame();
            EndDrawing();
        } else {
            ui::DrawMenuScreen(view, panel, actions);
        }
        ++menuFrames;
    }
    void Click(Vector2 at) {
        script.push_back(Pointer{at, true, false});
        script.push_back(Pointer{at, false, true});
    }
    void RenderGame(const core::GameState&, const application::MapVisual&, int, const application::client::HudState&,
                    float, const core::Vec2*) override {}
    void RenderConnecting(const std::string&) override {}
    void RenderSettings(ac::MenuViewState&, ac::SettingsActions&) override {}
    void RenderPausedGame(const core::GameState&, const application::MapVisual&, int,
                          const application::client::HudState&, float, ac::MenuViewState&, int,
                          ac::PauseOverlayActions&) override {}
    void PrepareGame(const core::GameState&, const application::MapVisual&, int) override {}
    application::client::GamePreparation PollGamePreparation() override { return {}; }
    void CancelGamePreparation() override {}
};

class RecordingLocalSession final : public application::client::LocalSessionPort {
public:
    std::vector<ac::LocalSessionConfig> starts;
    bool Start(const ac::LocalSessionConfig& config, std::string&) override {
        starts.push_back(config);
        return true;
    }
    application::client::LocalSessionStatus Poll() override { return {}; }
    void Stop() override {}
};

class LocalLaunch : public SetupWindow {
protected:
    void SetUp() override {
        SetupWindow::SetUp();
        previous = fs::current_path();
        fs::create_directories(folder / "work" / "maps");
        fs::create_directories(folder / "personal");
        fs::current_path(folder / "work");
        ASSERT_TRUE(infra::SaveMapToFile(map_fixtures::VectorDocument(), "maps/arene.zmmap"));
        Open(1280, 720);
        repository = std::make_unique<infra::adapters::FilesystemMapRepository>(folder / "personal");
        wired.ctx.mapRepository = repository.get();
        wired.ctx.localSession = &session;
        wired.ctx.render = &render;
    }
    void TearDown() override {
        fs::current_path(previous);
        SetupWindow::TearDown();
    }
    // Runs menu frames of the client logic until the script is used up.
    void Run() {
        while (!render.script.empty()) ASSERT_TRUE(application::client::internal::HandleMenuScreen(wired.ctx));
    }
    fs::path previous;
    zm_client_test::WiredContext wired;
    std::unique_ptr<infra::adapters::FilesystemMapRepository> repository;
    RecordingLocalSession session;
    DispatchingRender render;
};

TEST_F(LocalLaunch, TheCustomGameLinkTheMapChoiceAndTheLaunchStartTheLocalSession) {
    wired.ctx.menu.currentPage = DispatchingRender::kPlayHub;
    render.Click(Centre(ui::ResolvePlaySecondaryLinks(DispatchingRender::kLinks, 1.0f).customGame));
    Run();
    ASSERT_EQ(wired.ctx.menu.currentPage, 1);
    ASSERT_TRUE(wired.ctx.setup.localMaps);
    ASSERT_EQ(wired.ctx.setup.localMaps->size(), 1u) << "the repository lists the written map";

    // The page as the player sees it at 1280 x 720.
    const ui::PageLayout page = ui::ResolveHubPageLayout(1280, 720);
    const float s = page.scale;
    const Rectangle content = ui::PageContentWithoutSidebar(page);
    const float W = std::min(1360.0f * s, content.width);
    const auto geometry = [&] {
        return ui::detail::ResolveLocalSetupGeometry(content.x + (content.width - W) * 0.5f, content.y, W,
                                                     content.height, s, wired.ctx.setup.config.mode == 2,
                                                     !wired.ctx.setup.statusText.empty());
    };
    ui::detail::LocalSetupGeometry g = geometry();
    const Rectangle choice{g.map.x + 20.0f * s, g.map.y + 58.0f * s, g.map.width - 40.0f * s, 44.0f * s};
    render.Click(Centre(ui::hub_setup::detail::ChoiceArrowZones(choice, s).right));
    Run();
    EXPECT_EQ(wired.ctx.setup.selectedMapIndex, 0);
    ASSERT_NE(wired.ctx.setup.selectedMap, nullptr) << "the client loaded the chosen map";
    EXPECT_TRUE(session.starts.empty());

    g = geometry();
    const Rectangle launch{g.map.x + 20.0f * s, g.preview.y + g.preview.height + 64.0f * s, g.map.width - 40.0f * s,
                           52.0f * s};
    render.Click(Centre(launch));
    Run();
    ASSERT_EQ(session.starts.size(), 1u);
    EXPECT_NE(session.starts[0].mapPath.find("arene.zmmap"), std::string::npos) << session.starts[0].mapPath;
    EXPECT_EQ(session.starts[0].mode, 1);
    EXPECT_TRUE(wired.ctx.localSessionStarting);
}

}  // namespace
}  // namespace zm_setup_test
