// The home departure: the fade's curve as a table, then in a real window the
// home frame captured when "JOUER" requests the play hub and faded over the
// arriving page, and every way it is dropped or never taken.

#include "tests/home_menu/home_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

TEST(HomeDepartureCurve, OneMinusSmoothstepOverAQuarterSecond) {
    EXPECT_FLOAT_EQ(ui::detail::DepartureAlpha(-0.5), 1.0f);
    EXPECT_FLOAT_EQ(ui::detail::DepartureAlpha(0.0), 1.0f);
    EXPECT_NEAR(ui::detail::DepartureAlpha(0.06), 1.0f - 0.15625f, 1e-6);
    EXPECT_NEAR(ui::detail::DepartureAlpha(0.12), 0.5f, 1e-6);
    EXPECT_NEAR(ui::detail::DepartureAlpha(0.18), 0.15625f, 1e-6);
    EXPECT_LT(ui::detail::DepartureAlpha(0.24), 0.0f);
    EXPECT_LT(ui::detail::DepartureAlpha(5.0), 0.0f);
}

Image lastShot{};
// The arriving pages: an empty frame in ink, read back after the present
// passes ran.
void ArrivingPage(ac::MenuViewState& view, ac::MenuActions&) {
    BeginDrawing();
    ClearBackground(Color{17, 20, 33, 255});
    ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, view.input.pointerDown, view.input.primaryPressed,
                   view.input.primaryReleased);
    ui::BeginModernMenu(view, view.currentPage);
    ui::EndModernMenu();
    ui::EndFrame();
    if (lastShot.data != nullptr) UnloadImage(lastShot);
    rlDrawRenderBatchActive();
    lastShot = LoadImageFromScreen();
    EndDrawing();
}
void ArrivingProfile(ac::MenuViewState& v, ac::MenuActions& a, bool) { ArrivingPage(v, a); }

class HomeDeparture : public HomeWindow {
protected:
    void SetUp() override {
        HomeWindow::SetUp();
        pages = ui::detail::GameMenuPages();
        pages.matchmaking = &ArrivingPage;
        pages.playHub = &ArrivingPage;
        pages.profile = &ArrivingProfile;
        pages.maps = &ArrivingPage;
        ui::detail::SetMenuPages(&pages);
        Open(640, 360);
        WritePoster();
        layout = ui::ResolveMainMenuLayout(640.0f, 360.0f);
    }
    void TearDown() override {
        ui::detail::SetMenuPages(nullptr);
        if (lastShot.data != nullptr) UnloadImage(lastShot);
        lastShot = Image{};
        HomeWindow::TearDown();
    }
    ac::MenuActions Frame(int page, const Input& in = Input{}) {
        view.currentPage = page;
        Apply(view, in);
        ac::MenuActions actions;
        ui::DrawMenuScreen(view, 0, actions);
        return actions;
    }
    // Two home frames, the second clicking "JOUER"; true when the capture exists.
    bool LeaveHome() {
        Frame(0);
        Input click = ClickAt(layout.primary);
        click.pressed = click.released = true;
        const ac::MenuActions actions = Frame(0, click);
        EXPECT_EQ(actions.requestedPage, 7);
        return ui::detail::DepartureTexture().id != 0;
    }
    Color Captured(int x, int y) {
        Image image = LoadImageFromTexture(ui::detail::DepartureTexture());
        const Color c = GetImageColor(image, x, image.height - 1 - y);  // stored upside down
        UnloadImage(image);
        return c;
    }
    ac::MenuViewState view;
    ui::detail::MenuPageTable pages;
    ui::MainMenuLayout layout;
};

TEST_F(HomeDeparture, TheHomeFrameFadesOutOverThePlayHub) {
    ASSERT_TRUE(LeaveHome());
    const Texture2D capture = ui::detail::DepartureTexture();
    EXPECT_EQ(capture.width, 640);
    EXPECT_EQ(capture.height, 360);
    const int x = (int)(layout.primary.x + 0.6f * layout.primary.width);
    const int y = (int)layout.primary.y + 5;  // above the label
    const Color home = Captured(x, y);
    EXPECT_EQ(home.a, 255);
    EXPECT_GT(home.r, 200);  // the launch button's face
    const Color ink{17, 20, 33, 255};

    Frame(7);  // the first frame: the capture at full opacity
    EXPECT_TRUE(ColorNear(PixelAt(lastShot, x, y), home, 3));
    EXPECT_TRUE(ColorNear(PixelAt(lastShot, 5, 5), Captured(5, 5), 3));
    FakeNow() += 0.12;
    Frame(7);
    const Color half{(unsigned char)((home.r + ink.r) / 2), (unsigned char)((home.g + ink.g) / 2),
                     (unsigned char)((home.b + ink.b) / 2), 255};
    EXPECT_TRUE(ColorNear(PixelAt(lastShot, x, y), half, 4));
    FakeNow() += 0.12;
    Frame(7);
    EXPECT_TRUE(ColorNear(PixelAt(lastShot, x, y), ink, 1));
    EXPECT_EQ(ui::detail::DepartureTexture().id, 0u);
}

TEST_F(HomeDeparture, APressBackOrAnotherPageDropsTheCaptureBeforeItShows) {
    struct Case {
        const char* what;
        int firstPage;
        Input input;
        int secondPage;  // -1: no second frame
    };
    Input press;
    press.x = press.y = 100.0f;
    press.down = press.pressed = true;
    Input back;
    back.back = true;
    Input accept;
    accept.accept = true;
    const Case cases[] = {
        {"left press in the first play-hub frame", 7, press, -1},
        {"back in the first frame", 7, back, -1},
        {"accept in the first frame", 7, accept, -1},
        {"a page that does not fade", 9, Input{}, -1},
        {"redirected from the play hub to matchmaking", 7, Input{}, 2},
        {"back on the home page", 7, Input{}, 0},
    };
    const Color ink{17, 20, 33, 255};
    for (const Case& c : cases) {
        ASSERT_TRUE(LeaveHome()) << c.what;
        Frame(c.firstPage, c.input);
        if (c.secondPage < 0) {
            EXPECT_EQ(ui::detail::DepartureTexture().id, 0u) << c.what;
            if (c.firstPage != 9) EXPECT_TRUE(ColorNear(PixelAt(lastShot, 5, 5), ink, 1)) << c.what;
        } else {
            EXPECT_NE(ui::detail::DepartureTexture().id, 0u) << c.what;
            Frame(c.secondPage);
            EXPECT_EQ(ui::detail::DepartureTexture().id, 0u) << c.what;
        }
        ui::ClearHomeDeparture();
    }
}

TEST_F(HomeDeparture, NoCaptureWithReducedMotionOrForTheUpdateButton) {
    view.reduceMenuMotion = true;
    EXPECT_FALSE(LeaveHome());
    view.reduceMenuMotion = false;

    // An available update: the same button asks for the update instead.
    view.updateState = 3;
    view.updateVersion = "2.0.0";
    Frame(0);
    Input click = ClickAt(layout.primary);
    click.pressed = click.released = true;
    const ac::MenuActions actions = Frame(0, click);
    EXPECT_TRUE(actions.downloadUpdate);
    EXPECT_EQ(actions.requestedPage, -1);
    EXPECT_EQ(ui::detail::DepartureTexture().id, 0u);
}

}  // namespace
}  // namespace zm_test
