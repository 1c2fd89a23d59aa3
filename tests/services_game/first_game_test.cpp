// A new player's first game with nothing stored: the client, pointed at the
// real zelmoran_services, sends PLAY to the sign-in page; the player starts
// the device sign-in, creates an account on the website in a browser and
// approves the code; the client comes back signed in and plays a local game.
// The machine has no browser for the client to open, so the address comes
// from the client's terminal, as a player without one would read it.

#include <algorithm>
#include <optional>
#include <string>

#include "infra/adapters/accounts/client/device_label.h"
#include "infra/ui/menus/pause_screen.h"
#include "tests/client_game/client_window.h"
#include "tests/server/temp_dir.h"
#include "tests/services_client/local_services.h"
#include "tests/services_client/website.h"

namespace zm_services_test {
namespace {

using zm_client_test::IsWarm;
using zm_client_test::Share;

class ServicesGame : public zm_client_test::ClientWindow {
protected:
    // The approval address of the client's terminal line, once it is there.
    std::optional<std::string> ApprovalAddress() {
        const std::string errors = Errors();
        const std::string prefix = "Account: approve this device at ";
        const size_t at = errors.find(prefix);
        if (at == std::string::npos) return std::nullopt;
        const size_t end = errors.find(" (code ", at);
        if (end == std::string::npos) return std::nullopt;
        return errors.substr(at + prefix.size(), end - at - prefix.size());
    }

    // The sign-in card's button: the lit band across the card's column. The
    // card stands lower when it shows a message, so it is found, not computed.
    std::optional<Rectangle> SignInButton(const zm_test::ScreenImage& image) {
        const infra::ui::PageLayout page = infra::ui::ResolveHubPageLayout(1280, 720);
        const Rectangle content = infra::ui::PageContentWithoutSidebar(page);
        const float s = page.scale;
        const float width = std::min(content.width - 14.0f, 660.0f * s) - 48.0f * s;
        const float x = content.x + (content.width - 14.0f - width) / 2.0f;
        for (float y = content.y; y + 52.0f * s < content.y + content.height; y += 4.0f) {
            const Rectangle band{x + 8.0f * s, y, width - 16.0f * s, 8.0f};
            if (Share(image, band, IsWarm) > 0.6) return Rectangle{x, y, width, 40.0f * s};
        }
        return std::nullopt;
    }
};

TEST_F(ServicesGame, ANewPlayerSignsUpOnTheWebsiteAndPlaysALocalGame) {
    zm_test::TempDir temp;
    LocalServices services(temp.path() / "services");
    ASSERT_TRUE(services.Start()) << services.Errors();
    fs::create_directories(scratch / "no-desktop-files");
    Launch({}, {"ZELMORAN_ACCOUNT_ORIGIN=" + services.origin, "ZELMORAN_WEBSITE_ORIGIN=" + services.origin,
                "ZELMORAN_PLAYER_WEBSITE_ORIGIN=",
                // No handler for web addresses: the opener fails as on a machine without a browser.
                "XDG_DATA_DIRS=" + (scratch / "no-desktop-files").string(), "BROWSER=zelmoran-test-no-browser"});
    ASSERT_TRUE(WaitForHome("home")) << "exit " << exitCode << "\n" << Errors();
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);
    Click(home.primary);

    // Nothing stored: PLAY leads to the sign-in card.
    std::optional<Rectangle> button;
    ASSERT_TRUE(WaitFor("sign-in", [&](const zm_test::ScreenImage& image) {
        button = SignInButton(image);
        return button.has_value();
    })) << Errors();
    Click(*button);
    std::optional<std::string> link;
    ASSERT_TRUE(WaitFor("awaiting-device", [&](const zm_test::ScreenImage&) {
        link = ApprovalAddress();
        return link.has_value();
    })) << Errors();
    EXPECT_EQ(link->rfind(services.origin + "/game/link?code=", 0), 0u) << *link;
    // The terminal has the address and the code; the command that approves
    // it is the scripts' to print, with their state folder.
    EXPECT_NE(Errors().find(" (code "), std::string::npos) << Errors();
    EXPECT_EQ(Errors().find("zelmoran_services --approve "), std::string::npos) << Errors();

    {
        Website website(temp.path() / "browser");
        ASSERT_TRUE(website.ok()) << website.failure();
        website.SignUpAndApprove(*link, "Ondine", "tidal shelf 27");
        ASSERT_FALSE(HasFailure());
        // The page names the device by this computer's name and offers what
        // the game's sign-in card tells the player to choose.
        char host[256] = {};
        ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
        EXPECT_EQ(website.deviceLabel(), infra::adapters::DeviceLabel(host));
        EXPECT_EQ(website.approveButton(), "Authorize this PC");
    }

    // Signed in (the client polls every five seconds), the client leaves the
    // sign-in page by itself for the page that sent the player there, the
    // play hub, or home; from there the way to a local game is the one a
    // returning player takes.
    // The service offers its two families of modes, duel and free for all,
    // with no managed server behind them: their search stays disabled.
    constexpr int kFamilies = 2;
    const zm_client_test::MatchmakingHub hub = zm_client_test::ResolveHub(kFamilies);
    bool onHub = false;
    ASSERT_TRUE(WaitFor("signed-in", [&](const zm_test::ScreenImage& image) {
        onHub = zm_client_test::HubShown(image, hub);
        return onHub || zm_client_test::Coverage(image, home.primary, zm_client_test::kLaunchFill) > 0.3;
    })) << Errors();
    if (onHub) Tap(XK_Escape);
    OpenLocalSetup(nullptr, kFamilies);
    ASSERT_FALSE(HasFatalFailure());
    Click(SetupLaunch());
    ASSERT_TRUE(WaitForMatch("match")) << Errors();
    EXPECT_EQ(zm_client_test::LiveChildrenNamed(child, "zelmoran_server"), 1) << "the client hosts the game itself";

    // The match runs: walking right moves the world under the robot the
    // camera keeps in the middle. D is held until the view has moved,
    // however few frames a loaded machine draws meanwhile.
    const zm_test::ScreenImage before = screen;
    const Rectangle around{440, 240, 400, 240};
    injector.Key(XK_d, true);
    injector.Sync();
    bool jumping = false;
    EXPECT_TRUE(WaitFor("moved", [&](const zm_test::ScreenImage& image) {
        return zm_client_test::DifferingShare(before, image, around, 45) > 0.05 &&
               Share(image, kMiddle, IsLit) > 0.01;
    }, [&] {
        jumping = !jumping;
        injector.Key(XK_space, jumping);
        injector.Sync();
    })) << "the view stays as it was";
    for (const unsigned long key : {XK_space, XK_d}) injector.Key(key, false);
    injector.Sync();

    // Escape pauses the match: the resume button lit.
    const float ps = infra::ui::ResolvePageLayout(1280, 720, false).scale;
    const infra::ui::detail::PauseMainLayout pause = infra::ui::detail::ResolvePauseMainLayout(1280, 720, ps);
    Tap(XK_Escape);
    EXPECT_TRUE(WaitFor("pause", [&](const zm_test::ScreenImage& image) {
        return Share(image, pause.resume, IsWarm) > 0.5 && Share(image, pause.leave, IsWarm) < 0.05;
    })) << Errors();
    EXPECT_EQ(Quit(), 0) << Errors();
}

}  // namespace
}  // namespace zm_services_test
