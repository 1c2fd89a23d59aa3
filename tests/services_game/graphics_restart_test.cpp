// A change of graphics API from the settings, as a player signed in to the
// real zelmoran_services makes it, with the test in the place of a launcher
// or scripts/run.sh: it started the game and waits on that one process.
// APPLY to Vulkan (lavapipe) and back to OpenGL: each time the game comes
// back in the same process, on the API chosen and still signed in.

#include <algorithm>
#include <optional>
#include <string>

#include "infra/ui/setup/settings_form.h"
#include "tests/client_game/client_window.h"
#include "tests/server/temp_dir.h"
#include "tests/services_client/local_services.h"
#include "tests/services_client/signed_in_client.h"

namespace zm_services_test {
namespace {

using zm_client_test::Coverage;
using zm_client_test::Share;

class ServicesGameRestart : public zm_client_test::ClientWindow {
protected:
    // The Video tab's first row, the graphics API's choice, and the column
    // below it where APPLY shows once another API is chosen.
    struct VideoPlaces {
        Rectangle videoTab{}, generalBar{}, selectedBar{}, previous{}, next{}, below{};
    };

    static VideoPlaces PlaceVideo() {
        const infra::ui::PageLayout layout = infra::ui::ResolveHubPageLayout(1280, 720);
        const float s = infra::ui::detail::SettingsFormScale(layout.scale, false);
        const infra::ui::detail::SettingsTabStrip strip = infra::ui::detail::SettingsTabGeometry(layout, s);
        VideoPlaces p;
        p.videoTab = strip.tabs[1];
        // The bar is three pixels wide from the tab's left edge; its whole middle pixels.
        p.generalBar = Rectangle{std::ceil(strip.tabs[0].x), strip.tabs[0].y + 4.0f, 2.0f, strip.tabs[0].height - 8.0f};
        p.selectedBar = Rectangle{std::ceil(strip.tabs[1].x), strip.tabs[1].y + 4.0f, 2.0f, strip.tabs[1].height - 8.0f};
        const Rectangle c = layout.content;
        const float G = std::clamp(0.019f * 1280.0f, 12.0f, 30.0f);
        const float W = layout.stacked ? c.width : 0.6885245f * (c.width - G);
        const float G2 = std::clamp(0.02f * 1280.0f, 16.0f, 29.0f), E = std::clamp(0.03f * 1280.0f, 30.0f, 44.0f);
        const float D = G2 + E + 14.0f;
        const Rectangle inner{c.x + 5.0f * s, c.y + D, W - 10.0f * s - 14.0f, 1.0f};
        // Under the section's heading ("RENDU", 54 units high).
        const Rectangle row{inner.x + 28.0f * s, inner.y + 54.0f * s, inner.width - 56.0f * s, 51.0f * s};
        const float w = std::min(row.width * 0.5f - 5.0f * s, 185.0f), h = std::min(row.height - 6.0f * s, 32.0f);
        const Rectangle area{row.x + row.width - w, row.y + (row.height - h) * 0.5f, w, h};
        p.previous = Rectangle{area.x, area.y, 30.0f * s, h};
        p.next = Rectangle{area.x + area.width - 30.0f * s, area.y, 30.0f * s, h};
        p.below = Rectangle{row.x, row.y + row.height, row.width, 260.0f * s};
        return p;
    }

    // The prominent button's copper fill, dark to light across it.
    static bool IsCopper(int r, int g, int b) { return r > 80 && r > g + 35 && g > b; }

    // The button in the column below the API row, found: the sentence above
    // it takes as many lines as its language needs.
    static std::optional<Rectangle> ApplyButton(const zm_test::ScreenImage& image, Rectangle below) {
        for (float y = below.y; y + 8.0f < below.y + below.height; y += 4.0f) {
            const Rectangle band{below.x + 40.0f, y, below.width - 80.0f, 8.0f};
            if (Share(image, band, IsCopper) > 0.6) return Rectangle{band.x, y, band.width, 20.0f};
        }
        return std::nullopt;
    }

    void OpenSettingsVideo(const VideoPlaces& places) {
        const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
        const float tool = (home.tools.width - 6.0f) / 4.0f;
        Click(Rectangle{home.tools.x + 3.0f + 2.0f * tool, home.tools.y + 2.0f, tool, home.tools.height - 4.0f});
        ASSERT_TRUE(WaitFor("settings", [&](const zm_test::ScreenImage& image) {
            return Coverage(image, places.generalBar, Color{255, 213, 144, 255}, 10) > 0.8;
        })) << Errors();
        Click(places.videoTab);
        ASSERT_TRUE(WaitFor("video", [&](const zm_test::ScreenImage& image) {
            return Coverage(image, places.selectedBar, Color{255, 213, 144, 255}, 10) > 0.8;
        })) << Errors();
        injector.MovePointer(1270, 710);
    }

    // One step on the API row, then APPLY once it shows.
    void ChooseAndApply(const VideoPlaces& places, Rectangle arrow, const std::string& name) {
        Click(arrow);
        injector.MovePointer(1270, 710);
        std::optional<Rectangle> apply;
        const auto shown = [&](const zm_test::ScreenImage& image) {
            apply = ApplyButton(image, places.below);
            return apply.has_value();
        };
        // A look for the step's picture before the long wait.
        const auto glance = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool seen = false;
        while (!seen && Running() && std::chrono::steady_clock::now() < glance) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (injector.GrabScreen(screen)) seen = shown(screen);
        }
        Keep("chosen-" + name);
        ASSERT_TRUE(seen || WaitFor("apply-" + name, shown)) << Errors();
        Click(*apply);
    }

    // Home, then PLAY: the play hub lists the service's two families with
    // their search disabled (no managed server behind them), which only a
    // signed-in player sees; signed out, PLAY leads to the sign-in card.
    void ExpectSignedIn(const std::string& step) {
        ASSERT_TRUE(WaitForHome("home-" + step)) << "exit " << exitCode << "\n" << Errors();
        const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
        Click(home.primary);
        const zm_client_test::MatchmakingHub hub = zm_client_test::ResolveHub(2);
        const Rectangle edge{hub.action.x + 8.0f, std::floor(hub.action.y) - 1.0f, hub.action.width - 16.0f, 3.0f};
        EXPECT_TRUE(WaitFor("hub-" + step, [&](const zm_test::ScreenImage& image) {
            return Coverage(image, hub.action, zm_client_test::kHubAction) < 0.5 &&
                   zm_client_test::LongestRun(image, edge, zm_client_test::IsHubOutline) > 0.8f * edge.width;
        })) << "not signed in\n" << Errors();
        Tap(XK_Escape);
        ASSERT_TRUE(WaitForHome("home-again-" + step)) << Errors();
    }

    // The graphics log of the run under way names its API.
    bool WaitForApi(const std::string& label) {
        const fs::path log = scratch / "appdata" / "zelmoran" / "graphics.log";
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (Running() && std::chrono::steady_clock::now() < limit) {
            if (zm_client_test::ReadText(log).find("Graphics API: " + label) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(ServicesGameRestart, ApplyingAnotherApiKeepsTheProcessAndTheSignIn) {
    zm_test::TempDir temp;
    LocalServices services(temp.path() / "services");
    ASSERT_TRUE(services.Start()) << services.Errors();
    ASSERT_EQ(services.Admin({"--add-player", "Brune"}, "granite ledge 42\n"), 0) << services.Errors();
    {
        // The sign-in the game stores, made through its own account adapter.
        SignedInClient account(scratch / "appdata" / "zelmoran" / "accounts");
        account.Open(services.origin).BeginPasswordLogin("Brune", "granite ledge 42");
        ASSERT_EQ(account.StatusOf({AccountPhase::SignedIn, AccountPhase::SignedOut}).phase, AccountPhase::SignedIn);
    }
    Launch({}, {"ZELMORAN_ACCOUNT_ORIGIN=" + services.origin, "ZELMORAN_WEBSITE_ORIGIN=" + services.origin,
                "ZELMORAN_PLAYER_WEBSITE_ORIGIN=", "ZELMORAN_VULKAN_ALLOW_SOFTWARE=1"});
    const pid_t started = child;
    ASSERT_TRUE(WaitForApi("OpenGL")) << Errors();
    ExpectSignedIn("opengl");
    ASSERT_FALSE(HasFatalFailure());

    const VideoPlaces places = PlaceVideo();
    // OpenGL, Vulkan: one step on, then one back.
    const struct {
        Rectangle arrow;
        const char* api;
        const char* step;
    } switches[] = {{places.next, "Vulkan", "vulkan"}, {places.previous, "OpenGL", "opengl-again"}};
    for (const auto& to : switches) {
        OpenSettingsVideo(places);
        ASSERT_FALSE(HasFatalFailure());
        fs::remove(scratch / "appdata" / "zelmoran" / "graphics.log");
        ChooseAndApply(places, to.arrow, to.step);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitForApi(to.api)) << "exit " << exitCode << "\n" << Errors();
        EXPECT_EQ(child, started);
        ExpectSignedIn(to.step);
        ASSERT_FALSE(HasFatalFailure());
    }

    // Still the process the test started: it ends only now, by its window's close.
    EXPECT_EQ(Quit(), 0) << Errors();
    EXPECT_EQ(services.Stop(), 0) << "the services were up to the end\n" << services.Errors();
}

}  // namespace
}  // namespace zm_services_test
