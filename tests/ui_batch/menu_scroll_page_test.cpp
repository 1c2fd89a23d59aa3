// A settings page of 40 rows in one scroll area, driven as a user would: a
// wheel notch through the X server's test extension, page steps and Tab,
// with the faded strips measured where the area's edges put them; and the
// scroll arithmetic the single-area tests leave: the top fade at the
// maximum, page steps routed between two areas, a press on the track, and
// areas that must not fade: short content, a rotation, another target.

#include <unistd.h>

#include <memory>
#include <string>

#include "application/client/menus/menu_view.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/scroll_fade.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/x11_inject.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ac = application::client;

constexpr Rectangle kList{10, 10, 300, 220};
constexpr int kRows = 40;
constexpr float kPitch = 40.0f, kRowHeight = 36.0f;
constexpr float kContentHeight = kRows * kPitch;
constexpr float kMaxScroll = kContentHeight - 220.0f;
constexpr Color kPanel{60, 90, 150, 255};
// A bar across the content over the rows, below the first screenful.
constexpr float kMarkerY = 300.0f, kMarkerHeight = 2.0f;
constexpr Color kMarker{250, 220, 40, 255};
// In the scrollbar's gutter: inside the area, over no row.
constexpr Vector2 kResting{303, 100};

class MenuScrollPage : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
        ui::InitializeScrollFadeRenderer();
    }
    void TearDown() override {
        ui::ShutdownScrollFadeRenderer();
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
        x11.reset();
        UiTest::TearDown();
    }
    // One page frame: focus step, the list over its panel, the area's end.
    // The frame's page step is Page Down (+1) or Page Up (-1) as the view
    // carries it.
    Image Page(int pageStep = 0) {
        view.input.pageStep = pageStep;
        Image shot = Frame([&] {
            ui::BeginFrame(kResting, false, false, false);
            ui::BeginModernMenu(view, 3);
            const Rectangle content = ui::BeginMenuScroll(kList, offset);
            DrawRectangleRec(Rectangle{content.x, content.y - offset, content.width, kContentHeight}, kPanel);
            for (int i = 0; i < kRows; i++) {
                const std::string label = "Réglage " + std::to_string(i + 1);
                ui::MenuToggleRow(Rectangle{content.x, content.y + kPitch * (float)i - offset, content.width, kRowHeight},
                                  label.c_str(), i % 2 == 0, 1.0f);
            }
            DrawRectangleRec(Rectangle{content.x, content.y + kMarkerY - offset, content.width, kMarkerHeight}, kMarker);
            ui::EndMenuScroll(kList, offset, kContentHeight);
            ui::EndModernMenu();
        });
        view.input.pageStep = 0;
        return shot;
    }
    // Polls until the window sees the pointer there; a loaded display
    // server may take long to deliver it.
    bool PointerInWindow() {
        const Vector2 window = GetWindowPosition();
        x11->MovePointer((int)window.x + (int)kResting.x, (int)window.y + (int)kResting.y);
        for (int i = 0; i < 4000; i++) {
            x11->Sync();
            PollInputEvents();
            const Vector2 p = GetMousePosition();
            if ((int)p.x == (int)kResting.x && (int)p.y == (int)kResting.y) return true;
            usleep(5000);
        }
        return false;
    }
    // One notch down, polled until the window has it for the next frame.
    bool WheelDown() {
        x11->Button(5, true);
        x11->Button(5, false);
        for (int i = 0; i < 4000; i++) {
            x11->Sync();
            PollInputEvents();
            if (GetMouseWheelMove() != 0.0f) return GetMouseWheelMove() < 0.0f;
            usleep(5000);
        }
        return false;
    }
    void Tab(int direction) {
        view.input = ac::MenuInput{};
        view.input.next = direction > 0;
        view.input.previous = direction < 0;
        UnloadImage(Page());
        view.input = ac::MenuInput{};
    }
    // The focused row's bottom on screen, as this frame drew it.
    float FocusedBottom() const {
        return kList.y + kPitch * (float)ui::MenuInteractionState().focusIndex + kRowHeight - offset;
    }
    ac::MenuViewState view;
    float offset = 0.0f;
    std::unique_ptr<X11Injector> x11;
};

// Between the label and the switch, clear of the rows' dividers.
constexpr int kProbeX = 150;
constexpr int kTopRow = 10, kBottomRow = 229;  // the outermost rows of the two strips
constexpr int kBottomMiddle = 230 - 8;

TEST_F(MenuScrollPage, FortySettingsRowsScrollByWheelPageAndTabWithFadedEdges) {
    x11 = std::make_unique<X11Injector>();
    ASSERT_TRUE(x11->ok());
    view.pointer = core::Vec2{kResting.x, kResting.y};
    ASSERT_TRUE(PointerInWindow());

    Image shot = Page();
    EXPECT_EQ(offset, 0.0f);
    EXPECT_TRUE(ColorNear(PixelAt(shot, kProbeX, kTopRow), kPanel, 4)) << "nothing above: no top fade";
    EXPECT_TRUE(ColorNear(PixelAt(shot, kProbeX, kBottomRow), BLACK, 8)) << "the bottom fades to the background";
    const Color middle = PixelAt(shot, kProbeX, kBottomMiddle);
    EXPECT_GT(middle.b, 30);
    EXPECT_LT(middle.b, 130) << "half way along the 16-pixel strip";
    UnloadImage(shot);

    ASSERT_TRUE(WheelDown());
    UnloadImage(Page());
    EXPECT_FLOAT_EQ(offset, 54.0f) << "one notch";
    shot = Page();  // the fades follow the offset the frame begins with
    EXPECT_TRUE(ColorNear(PixelAt(shot, kProbeX, kTopRow), BLACK, 8)) << "content above now: the top fades";
    EXPECT_TRUE(ColorNear(PixelAt(shot, kProbeX, kBottomRow), BLACK, 8));
    UnloadImage(shot);

    UnloadImage(Page(1));
    EXPECT_FLOAT_EQ(offset, 54.0f + 0.85f * 220.0f);
    UnloadImage(Page(-1));
    EXPECT_FLOAT_EQ(offset, 54.0f);
    for (int i = 0; i < 10; i++) UnloadImage(Page(1));
    EXPECT_FLOAT_EQ(offset, kMaxScroll) << "never past the end";
    shot = Page();
    EXPECT_TRUE(ColorNear(PixelAt(shot, kProbeX, kTopRow), BLACK, 8));
    EXPECT_TRUE(ColorNear(PixelAt(shot, kProbeX, kBottomRow), kPanel, 4)) << "at the end: no bottom fade";
    UnloadImage(shot);

    // Tab shows the focus on the first row, which brings the list back to the top.
    Tab(1);
    EXPECT_EQ(ui::MenuInteractionState().focusIndex, 0);
    EXPECT_FLOAT_EQ(offset, 0.0f);
    for (int row = 1; row <= 12; row++) {
        Tab(1);
        ASSERT_EQ(ui::MenuInteractionState().focusIndex, row);
        const float bottom = FocusedBottom();
        if (kPitch * (float)row + kRowHeight > 220.0f - 8.0f) {
            EXPECT_FLOAT_EQ(bottom, kList.y + kList.height - 8.0f) << "row " << row << " revealed with 8 px to spare";
        } else {
            EXPECT_FLOAT_EQ(offset, 0.0f) << "row " << row << " was in view";
        }
    }
    // The focused row's frame shows where the arithmetic put it.
    shot = Page();
    const float top = FocusedBottom() - kRowHeight;
    EXPECT_TRUE(ColorNear(PixelAt(shot, (int)kList.x + 1, (int)(top + kRowHeight * 0.5f)), ui::menu_style::Focus, 40));
    UnloadImage(shot);
    for (int row = 11; row >= 0; row--) {
        Tab(-1);
        ASSERT_EQ(ui::MenuInteractionState().focusIndex, row);
        EXPECT_GE(FocusedBottom() - kRowHeight, kList.y) << "row " << row << " stays in view";
    }
    EXPECT_FLOAT_EQ(offset, 0.0f);
}

TEST_F(MenuScrollPage, PageKeysMoveTheListByAPageUnlessABindingWaitsForAKey) {
    view.pointer = core::Vec2{kResting.x, kResting.y};
    const float page = 0.85f * kList.height;
    // The marker's screen row for a given offset; the top row of the list
    // has the top fade over it, so the probe sits mid-list.
    const auto markerRow = [](float at) { return (int)(kList.y + kMarkerY - at); };
    const int probeRow = markerRow(page);
    ASSERT_GT(probeRow, (int)kList.y + 20);
    ASSERT_LT(probeRow, (int)(kList.y + kList.height) - 20);

    Image shot = Page();
    EXPECT_EQ(offset, 0.0f);
    EXPECT_FALSE(ColorNear(PixelAt(shot, kProbeX, probeRow), kMarker, 30)) << "the marker is still below the list";
    UnloadImage(shot);
    UnloadImage(Page(1));  // Page Down
    EXPECT_FLOAT_EQ(offset, page);
    shot = Page();
    EXPECT_TRUE(ColorNear(PixelAt(shot, kProbeX, probeRow), kMarker, 30)) << "one page up the screen";
    UnloadImage(shot);

    UnloadImage(Page(-1));  // Page Up
    EXPECT_FLOAT_EQ(offset, 0.0f);
    UnloadImage(Page(-1));
    EXPECT_FLOAT_EQ(offset, 0.0f) << "never above the top";
    for (int i = 0; i < 9; i++) UnloadImage(Page(1));
    EXPECT_FLOAT_EQ(offset, kMaxScroll) << "never past the end";

    // While a binding row waits, Page Up is the key it will take.
    ac::KeyBindingViewEntry waiting;
    waiting.capturing = true;
    view.keyBindingRows = {waiting};
    UnloadImage(Page(-1));
    EXPECT_FLOAT_EQ(offset, kMaxScroll);
    view.keyBindingRows.clear();
    UnloadImage(Page(-1));
    EXPECT_FLOAT_EQ(offset, kMaxScroll - page);
}

// Two areas side by side, each over long content.
constexpr Rectangle kLeft{10, 10, 140, 100};
constexpr Rectangle kRight{170, 10, 140, 100};

class MenuScrollRouting : public UiTest {
protected:
    void TearDown() override {
        ui::ShutdownScrollFadeRenderer();
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
        UiTest::TearDown();
    }
    // Each area holds one control then its scrollbar: indices 0, 1 left, 2, 3 right.
    void Frame2(Vector2 pointer, int pageStep) {
        UnloadImage(Frame([&] {
            Pointer(pointer, false, false);
            ui::MenuInteraction& m = ui::MenuInteractionState();
            m.controlCount = 0;
            m.targets.clear();
            m.lastScrollLayers = m.scrollLayers;
            m.scrollLayers = 0;
            m.pageStep = pageStep;
            for (int a = 0; a < 2; a++) {
                const Rectangle area = a == 0 ? kLeft : kRight;
                const Rectangle content = ui::BeginMenuScroll(area, offsets[a]);
                ui::RegisterMenuControl(Rectangle{content.x, content.y - offsets[a], 50, 30}, true, false);
                ui::EndMenuScroll(area, offsets[a], 400.0f);
            }
            m.lastControlCount = m.controlCount;
        }));
    }
    // The frame's pointer as BeginFrame leaves it for a focused window.
    static void Pointer(Vector2 at, bool down, bool pressed) {
        ui::FrameContext& f = ui::GetFrameContext();
        f.position = at;
        f.down = down;
        f.pressed = pressed;
        if (pressed) f.pressOrigin = at;
        f.widgetCounter = 0;
        f.clipActive = f.visibleActive = false;
    }
    float offsets[2] = {0.0f, 0.0f};
};

TEST_F(MenuScrollRouting, APageStepGoesToTheAreaUnderThePointerOrHoldingTheFocus) {
    const Vector2 overRight{200, 60};
    Frame2(overRight, 0);  // counts the two areas
    Frame2(overRight, 1);
    EXPECT_EQ(offsets[0], 0.0f);
    EXPECT_FLOAT_EQ(offsets[1], 85.0f) << "mouse use: the area under the pointer";
    ui::MenuInteraction& m = ui::MenuInteractionState();
    m.focusShown = true;
    m.focusIndex = 0;  // the left area's control
    Frame2(overRight, 1);
    EXPECT_FLOAT_EQ(offsets[0], 85.0f) << "keyboard use: the area holding the focus";
    EXPECT_FLOAT_EQ(offsets[1], 85.0f);
    m.focusIndex = 3;  // the right scrollbar
    Frame2(Vector2{20, 60}, 1);
    EXPECT_FLOAT_EQ(offsets[0], 85.0f);
    EXPECT_FLOAT_EQ(offsets[1], 170.0f) << "a focused scrollbar takes it";
}

TEST_F(MenuScrollRouting, APressOnTheTrackCentresTheThumbAndTheMaximumFadesOnlyTheTop) {
    // Right area: track x 170 + 140 - 8 = 302; thumb 100² / 400 = 25 → 28 long.
    offsets[1] = 0.0f;
    auto bar = [&](bool pressed) {
        UnloadImage(Frame([&] {
            Pointer(Vector2{304, 90}, true, pressed);
            ui::BeginMenuScroll(kRight, offsets[1]);
            ui::EndMenuScroll(kRight, offsets[1], 400.0f);
        }));
    };
    bar(true);
    bar(false);
    ASSERT_TRUE(ui::MenuInteractionState().thumbDragging);
    EXPECT_FLOAT_EQ(ui::MenuInteractionState().thumbGrab, 14.0f) << "half the thumb";
    EXPECT_FLOAT_EQ(offsets[1], (90.0f - 10.0f - 14.0f) / (100.0f - 28.0f) * 300.0f) << "thumb centred on the press";

    ui::InitializeScrollFadeRenderer();
    ui::GetFrameContext() = ui::FrameContext{};
    ui::MenuInteractionState() = ui::MenuInteraction{};
    float offset = 300.0f;
    Image shot = Frame([&] {
        const Rectangle content = ui::BeginMenuScroll(kLeft, offset);
        DrawRectangleRec(content, RED);
        ui::EndMenuScroll(kLeft, offset, 400.0f);
    });
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 10), BLACK, 6)) << "content above: the top fades";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 109), RED)) << "nothing below: no bottom fade";
    UnloadImage(shot);
}

class MenuScrollWithoutFade : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::InitializeScrollFadeRenderer();
    }
    void TearDown() override {
        ui::ShutdownScrollFadeRenderer();
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
        UiTest::TearDown();
    }
    // One area over red content covering the whole screen, drawn under the
    // given rotation in degrees about the origin.
    Image Area(float& offset, float contentHeight, float degrees) {
        return Frame([&] {
            ui::MenuInteractionState().controlCount = 0;
            ui::MenuInteractionState().targets.clear();
            rlPushMatrix();
            rlRotatef(degrees, 0, 0, 1);
            ui::BeginMenuScroll(kLeft, offset);
            DrawRectangle(-200, -200, 800, 800, RED);
            ui::EndMenuScroll(kLeft, offset, contentHeight);
            rlPopMatrix();
        });
    }
};

TEST_F(MenuScrollWithoutFade, ShortContentAndARotatedAreaScrollAndClipWithoutFading) {
    // Content shorter than the view: nothing to scroll, no scrollbar, no fade.
    float offset = 20.0f;
    Image shot = Area(offset, 80.0f, 0.0f);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0) << "no scrollbar target";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 10), RED)) << "top row unfaded";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 109), RED)) << "bottom row unfaded";
    UnloadImage(shot);

    // Rotated: the offset still clamps and the scrollbar still counts, the
    // scissor still clips, and neither edge fades.
    offset = 1000.0f;
    shot = Area(offset, 400.0f, 1.0f);
    EXPECT_EQ(offset, 300.0f);
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 1);
    offset = 150.0f;
    UnloadImage(shot);
    shot = Area(offset, 400.0f, 1.0f);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 10), RED)) << "no top fade";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 109), RED)) << "no bottom fade";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 115), BLACK)) << "clipped below the view";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 200, 60), BLACK)) << "clipped right of the view";
    UnloadImage(shot);

    // The same area unrotated fades both edges at that offset.
    shot = Area(offset, 400.0f, 0.0f);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 10), BLACK, 8));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 109), BLACK, 8));
    UnloadImage(shot);
}

TEST_F(MenuScrollWithoutFade, AFinishInAnotherTargetTouchesNeitherTargetAndFreesTheSlot) {
    RenderTexture2D target = LoadRenderTexture(64, 64);
    ASSERT_NE(target.id, 0u);
    const ui::ScrollFadeEdges edges{16, 16};
    int first = -1, again = -1;
    Image shot = Frame([&] {
        first = ui::ScrollFadeBackend().capture(kLeft, ui::ScrollAxis::Vertical, edges);
        DrawRectangleRec(kLeft, RED);  // the area's content on screen
        BeginTextureMode(target);
        ClearBackground(BLUE);
        ui::ScrollFadeBackend().finish(first, edges);
        EndTextureMode();
        again = ui::ScrollFadeBackend().capture(kLeft, ui::ScrollAxis::Vertical, edges);
        ui::ScrollFadeBackend().finish(again, ui::ScrollFadeEdges{});
    });
    ASSERT_GE(first, 0);
    EXPECT_EQ(again, first) << "the freed slot is taken again";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 10), RED)) << "the screen's top strip is not faded";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 109), RED)) << "nor its bottom strip";
    UnloadImage(shot);
    Image inside = LoadImageFromTexture(target.texture);
    int unchanged = 0;
    for (int y = 0; y < 64; y++) unchanged += ColorNear(PixelAt(inside, 20, y), BLUE) ? 1 : 0;
    EXPECT_EQ(unchanged, 64) << "nothing blended into the other target";
    UnloadImage(inside);
    UnloadRenderTexture(target);
}

}  // namespace
}  // namespace zm_test
