// Quick clicks at the lowest frame rates: the test stops the client program
// while it queues a whole click on its window, so that one poll of the
// window's events gets the pointer's move onto a control, the press, the
// release and a move on elsewhere, as a frame of a few hundred milliseconds
// does; each click must count on the control it was made on.

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

// Clear of every control of the pages the test walks through.
constexpr int kAwayX = 1276;
constexpr int kAwayY = 400;

class ClientGameQuickClicks : public ClientWindow {
protected:
    // With the client stopped: onto `press`, down, over to `release`, up,
    // and away. The client then takes all of it in one poll.
    void HeldClick(Rectangle press, Rectangle release) {
        ASSERT_EQ(kill(child, SIGSTOP), 0);
        WaitUntilStopped();
        injector.MovePointer((int)(press.x + press.width * 0.5f), (int)(press.y + press.height * 0.5f));
        injector.Button(1, true);
        injector.MovePointer((int)(release.x + release.width * 0.5f), (int)(release.y + release.height * 0.5f));
        injector.Button(1, false);
        injector.MovePointer(kAwayX, kAwayY);
        injector.Sync();
        ASSERT_EQ(kill(child, SIGCONT), 0);
    }
    void HeldClick(Rectangle r) { HeldClick(r, r); }

    // The stop has taken effect once the process reads as stopped.
    void WaitUntilStopped() {
        const std::string stat = "/proc/" + std::to_string(child) + "/stat";
        for (int i = 0; i < 2000; ++i) {
            const std::string text = ReadText(stat);
            const size_t close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T') return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the client did not stop";
    }

    // Lets the client draw `frames` more frames.
    void AwaitFrames(int frames) {
        const long start = injector.ScreenUpdates();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (Running() && injector.ScreenUpdates() - start < frames && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

TEST_F(ClientGameQuickClicks, AClickTakenInOneSlowFrameCountsOnTheControlItWasMadeOn) {
    ASSERT_GE(injector.ScreenUpdates(), 0) << "the X server reports no drawing (no damage extension)";
    StoreSignIn();
    Launch();
    ASSERT_TRUE(WaitForHome("home")) << "exit " << exitCode << "\n" << Errors();
    const infra::ui::MainMenuLayout home = infra::ui::ResolveMainMenuLayout(1280, 720);

    // Pressed on the launch button and released off it: no click.
    HeldClick(home.primary, Rectangle{640, 360, 1, 1});
    AwaitFrames(4);
    ASSERT_TRUE(injector.GrabScreen(screen));
    Keep("released-off");
    EXPECT_GT(Coverage(screen, home.primary, kLaunchFill) + Coverage(screen, home.primary, kLaunchHot), 0.3)
        << "a press released elsewhere left the home page";

    // Home, the play hub's training tile and the setup's launch button, each
    // with one click the pointer left at once.
    ASSERT_TRUE(WaitForHome("home-again")) << Errors();
    HeldClick(home.primary);
    const MatchmakingHub hub = ResolveHub();
    ASSERT_TRUE(WaitFor("hub", [&](const zm_test::ScreenImage& image) { return HubShown(image, hub); })) << Errors();
    HeldClick(hub.trainingTile);
    const Rectangle launch = SetupLaunch();
    ASSERT_TRUE(WaitFor("setup", [&](const zm_test::ScreenImage& image) { return Share(image, launch, IsWarm) > 0.6; }))
        << Errors();
    HeldClick(launch);
    EXPECT_TRUE(WaitForMatch("match")) << Errors();
    EXPECT_EQ(Quit(), 0) << Errors();
}

}  // namespace
}  // namespace zm_client_test
