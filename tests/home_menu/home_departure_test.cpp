// The home departure: the fade's curve as a table, then in a real window the
// home frame captured when "JOUER" requests the play hub and faded over the
// arriving page, and every way it is dropped or never taken.

#include <glad/gl.h>

#include "tests/home_menu/home_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

// The fade lasts 0.24 s. With u = t / 0.24 the alpha is 1 - u²(3 - 2u): at 0.06 s, u = 0.25 takes
// off 0.0625 × 2.5 = 0.15625. Times before the start count as 0, and from the end on the result is
// negative, which tells a finished fade from an alpha of 0.
TEST(HomeDepartureCurve, OneMinusSmoothstepOverAQuarterSecond) {
    EXPECT_FLOAT_EQ(ui::detail::DepartureAlpha(-0.5), 1.0f);
    EXPECT_FLOAT_EQ(ui::detail::DepartureAlpha(0.0), 1.0f);
    EXPECT_NEAR(ui::detail::DepartureAlpha(0.06), 1.0f - 0.15625f, 1e-6);
    EXPECT_NEAR(ui::detail::DepartureAlpha(0.12), 0.5f, 1e-6);
    EXPECT_NEAR(ui::detail::DepartureAlpha(0.18), 0.15625f, 1e-6);
    EXPECT_LT(ui::detail::DepartureAlpha(0.24), 0.0f);
    EXPECT_LT(ui::detail::DepartureAlpha(5.0), 0.0f);
}

// At file scope because the page table holds plain function pointers, which cannot reach the
// fixture. It keeps the latest arriving frame: ArrivingPage frees the one it replaces, TearDown
// the last.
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
    // Queued draws reach the framebuffer only on a flush; without it the picture would lack
    // whatever is still in raylib's batch.
    rlDrawRenderBatchActive();
    lastShot = LoadImageFromScreen();
    EndDrawing();
}
void ArrivingProfile(ac::MenuViewState& v, ac::MenuActions& a, bool) { ArrivingPage(v, a); }

class HomeDeparture : public HomeWindow {
protected:
    void SetUp() override {
        HomeWindow::SetUp();
        // Starts from the standard table and swaps only destination pages, so the home page under
        // test stays the one the menu uses.
        pages = ui::detail::GameMenuPages();
        pages.matchmaking = &ArrivingPage;
        pages.playHub = &ArrivingPage;
        pages.profile = &ArrivingProfile;
        pages.maps = &ArrivingPage;
        // The table is handed over by pointer, so TearDown takes it back while the member still
        // exists.
        ui::detail::SetMenuPages(&pages);
        Open(640, 360);
        WritePoster();
        layout = ui::ResolveMainMenuLayout(640.0f, 360.0f);
    }
    void TearDown() override {
        ui::detail::SetMenuPages(nullptr);
        if (lastShot.data != nullptr) UnloadImage(lastShot);
        // Emptied after unloading, since the next test would otherwise free the same pixels again.
        lastShot = Image{};
        HomeWindow::TearDown();
    }
    // The view keeps its state from frame to frame while the actions are new each time, so a
    // returned request belongs to this frame.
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
        // ClickAt gives only the position; a press and a release in one frame make the click.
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
    // The point lies 60 percent across the button and 5 pixels below its top, on the plain face.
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
    // At 0.12 s the alpha is 0.5, so each channel is the mean of capture and page.
    const Color half{(unsigned char)((home.r + ink.r) / 2), (unsigned char)((home.g + ink.g) / 2),
                     (unsigned char)((home.b + ink.b) / 2), 255};
    EXPECT_TRUE(ColorNear(PixelAt(lastShot, x, y), half, 4));
    // Reaching 0.24 s in total ends the fade: the page shows alone and the texture is released.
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
    // Held and not released: a press alone drops the capture, without waiting for a complete
    // click.
    press.down = press.pressed = true;
    Input back;
    back.back = true;
    Input accept;
    accept.accept = true;
    // Rows with -1 must lose the capture in their first frame; the other two must keep it through
    // the first play-hub frame and lose it in the second.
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
            // Ink at (5, 5) shows that the capture was not drawn even once in the frame that
            // dropped it.
            if (c.firstPage != 9) { EXPECT_TRUE(ColorNear(PixelAt(lastShot, 5, 5), ink, 1)) << c.what; }
        } else {
            EXPECT_NE(ui::detail::DepartureTexture().id, 0u) << c.what;
            Frame(c.secondPage);
            EXPECT_EQ(ui::detail::DepartureTexture().id, 0u) << c.what;
        }
        ui::ClearHomeDeparture();
    }
}

// A home page of known pixels whose frame asks for the play hub.
const Color kPatternInk{17, 20, 33, 255};
const Color kBlock{200, 90, 30, 255};
// Plain source-alpha blending of this over opaque ink leaves an alpha of about 191 in the frame.
// The capture has to raise that to 255, or this area would cover the arriving page less than the
// rest.
const Color kVeil{255, 255, 255, 128};
void PatternHome(ac::MenuViewState& view, ac::MenuActions& actions) {
    BeginDrawing();
    ClearBackground(kPatternInk);
    ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, false, false, false);
    ui::BeginModernMenu(view, view.currentPage);
    ui::EndModernMenu();
    // One pixel in each of two opposite corners exposes a flip or a shift by a single row or
    // column.
    DrawRectangle(0, 0, 1, 1, RED);
    DrawRectangle(639, 359, 1, 1, GREEN);
    DrawRectangle(100, 50, 200, 100, kBlock);
    DrawRectangle(400, 200, 50, 50, kVeil);
    actions.requestedPage = 7;
    ui::EndFrame();
    EndDrawing();
}
float PatternHomePage(ac::MenuViewState& view, ac::MenuActions& actions) {
    PatternHome(view, actions);
    return 0.0f;
}

TEST_F(HomeDeparture, CapturesTheHomeFramePixelForPixelIntoAColourOnlyTarget) {
    pages.home = &PatternHomePage;
    ui::detail::SetMenuPages(&pages);
    const ac::MenuActions actions = Frame(0);
    ASSERT_EQ(actions.requestedPage, 7);
    ASSERT_NE(ui::detail::DepartureTexture().id, 0u);
    EXPECT_EQ(ui::detail::DepartureTexture().format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);

    // The veil blended over the ink, made opaque without its colour changing.
    const auto over = [](unsigned char top, unsigned char under) {
        // Blends with alpha 128 in whole numbers. For red, (255 × 128 + 17 × 127 + 127) / 255 =
        // 136, and the veiled ink comes to 136, 138, 144.
        return (unsigned char)((top * 128 + under * 127 + 127) / 255);
    };
    const Color veiled{over(255, kPatternInk.r), over(255, kPatternInk.g), over(255, kPatternInk.b), 255};
    struct Probe {
        int x, y;
        Color expected;
    };
    // The probes sit on both sides of the edges. The block covers x 100 to 299 and y 50 to 149, so
    // (299, 149) is inside while (300, 149) and (299, 150) are outside.
    const Probe probes[] = {
        {0, 0, RED},       {1, 0, kPatternInk},  {0, 1, kPatternInk},   {639, 359, GREEN},       {638, 359, kPatternInk},
        {100, 50, kBlock}, {299, 149, kBlock},   {99, 50, kPatternInk}, {300, 149, kPatternInk}, {299, 150, kPatternInk},
        {400, 200, veiled}, {449, 249, veiled}, {450, 249, kPatternInk},
    };
    Image image = LoadImageFromTexture(ui::detail::DepartureTexture());
    for (const Probe& p : probes) {
        const Color c = GetImageColor(image, p.x, image.height - 1 - p.y);  // stored upside down
        EXPECT_TRUE(ColorNear(c, p.expected, 1)) << p.x << "," << p.y << ": " << (int)c.r << " " << (int)c.g << " "
                                                 << (int)c.b << " " << (int)c.a;
        EXPECT_EQ(c.a, 255) << p.x << "," << p.y;
    }
    UnloadImage(image);

    // One colour texture and nothing behind it: no depth or stencil buffer.
    rlDrawRenderBatchActive();
    // Bound directly through OpenGL, behind raylib's back; the flush before it keeps queued draws
    // from landing in the capture.
    glBindFramebuffer(GL_FRAMEBUFFER, ui::detail::DepartureFramebuffer());
    const auto attached = [](GLenum attachment, GLenum what) {
        // A failed query leaves the value untouched, and -1 cannot be mistaken for GL_NONE, which
        // is 0.
        GLint value = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &value);
        return value;
    };
    EXPECT_EQ(attached(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(attached(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              (GLint)ui::detail::DepartureTexture().id);
    EXPECT_EQ(attached(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_EQ(attached(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    // Back to the window, otherwise the next frame would be drawn into the capture.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // The capture then shows whole over the arriving page.
    Frame(7);
    // The clock has not moved since the capture, so the alpha is still 1 and the colours must
    // match unblended.
    for (const Probe& p : probes) {
        EXPECT_TRUE(ColorNear(PixelAt(lastShot, p.x, p.y), p.expected, 2)) << p.x << "," << p.y;
    }
}

TEST_F(HomeDeparture, NoCaptureWithReducedMotionOrForTheUpdateButton) {
    view.reduceMenuMotion = true;
    // LeaveHome still expects the request for page 7: reduced motion drops the capture, not the
    // navigation.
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
    // -1 means that no page was requested, so there is no departure to fade.
    EXPECT_EQ(actions.requestedPage, -1);
    EXPECT_EQ(ui::detail::DepartureTexture().id, 0u);
}

}  // namespace
}  // namespace zm_test
