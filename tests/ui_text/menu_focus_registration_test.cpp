// Focus registration, the click rule, the end of a UI frame and the menu
// scissor, headless: the frame record is filled as BeginFrame would.

#include <vector>

#include <gtest/gtest.h>

#include "infra/ui/menus/menu_present_pass.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace {

namespace ui = infra::ui;

// Drives the global interaction state and frame context directly, with no window or menu frame
// around them. Both are reset around each test, and a test may call SetUp again to start a second
// scenario.
class MenuFocusRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
    }
    void TearDown() override { SetUp(); }

    // Fills the frame as on the first frame of a press, with the pointer, the press origin and the
    // release point all at one spot. Call it before registering controls, since registration is
    // where a press moves the focus.
    static void PressAt(float x, float y) {
        ui::FrameContext& f = ui::GetFrameContext();
        f.pressed = f.down = f.pressActive = true;
        f.position = f.pressOrigin = f.releasePoint = Vector2{x, y};
    }
    // raylib's Rectangle has no equality operator in C. Exact comparison suits the whole-number
    // coordinates used here.
    static bool Same(Rectangle a, Rectangle b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

// Three rows 30 high with gaps of 10: y = 10 to 40, 50 to 80 and 90 to 120. A press at (50, 100)
// therefore falls on the third alone.
constexpr Rectangle kFirst{10, 10, 100, 30};
constexpr Rectangle kSecond{10, 50, 100, 30};
constexpr Rectangle kThird{10, 90, 100, 30};

TEST_F(MenuFocusRegistration, ADisabledControlTakesNoIndex) {
    ui::MenuInteraction& m = ui::MenuInteractionState();
    m.focusShown = true;
    m.accepted = true;
    EXPECT_EQ(ui::RegisterMenuControl(kFirst, false, false), -1);
    EXPECT_EQ(m.controlCount, 0);
    EXPECT_TRUE(m.targets.empty());
    EXPECT_EQ(ui::RegisterMenuControl(kSecond, true, false), 0) << "the next control takes the index";
    EXPECT_EQ(ui::RegisterMenuControl(kThird, true, false), 1);
    EXPECT_EQ(m.controlCount, 2);
    ASSERT_EQ(m.targets.size(), 2u);
    EXPECT_TRUE(Same(m.targets[0].rect, kSecond));
    // The -1 of a disabled control can be passed straight to these queries: it is never focused or
    // accepted, even with the focus shown and accept pressed.
    EXPECT_FALSE(ui::MenuControlFocused(-1));
    EXPECT_FALSE(ui::MenuControlAccepted(-1));
    // The focus index starts at 0, which is now the second rectangle, because the disabled one
    // used up no index.
    EXPECT_TRUE(ui::MenuControlFocused(0));
    EXPECT_TRUE(ui::MenuControlAccepted(0));
    EXPECT_FALSE(ui::MenuControlAccepted(1));
}

TEST_F(MenuFocusRegistration, APressFocusesTheControlWithTheFocusHidden) {
    ui::MenuInteraction& m = ui::MenuInteractionState();
    m.focusShown = true;
    PressAt(50, 100);
    ui::RegisterMenuControl(kFirst, true, false);
    ui::RegisterMenuControl(kSecond, true, false);
    const int third = ui::RegisterMenuControl(kThird, true, true);
    // The press moves the focus while the control registers, and the control's rectangle and its
    // hold on left and right are recorded with it.
    EXPECT_EQ(m.focusIndex, third);
    EXPECT_FALSE(m.focusShown);
    EXPECT_TRUE(m.focusOwnsHorizontal);
    EXPECT_TRUE(Same(m.focusRect, kThird));
    EXPECT_FALSE(m.focusInScrollLayer);
    EXPECT_FALSE(ui::MenuControlFocused(third)) << "a hidden focus answers nothing";
    // Accept follows the visible focus only, so a control focused by pointer does not react to the
    // key until the focus is shown.
    m.accepted = true;
    EXPECT_FALSE(ui::MenuControlAccepted(third));
}

TEST_F(MenuFocusRegistration, PressesOnAScrolledOutControlOrOnNoControlLeaveTheFocus) {
    ui::MenuInteraction& m = ui::MenuInteractionState();
    ui::FrameContext& f = ui::GetFrameContext();
    m.focusIndex = 0;
    m.focusShown = true;
    // A scroll area shows y 0..70: the third control lies wholly below it.
    f.clipActive = true;
    // The second control, at y = 50 to 80, is partly visible. The press at y = 100 is inside the
    // third rectangle but outside the clip, so it must not count.
    f.clip = Rectangle{0, 0, 200, 70};
    PressAt(50, 100);
    ui::RegisterMenuControl(kFirst, true, false);
    ui::RegisterMenuControl(kSecond, true, false);
    ui::RegisterMenuControl(kThird, true, false);
    EXPECT_EQ(m.focusIndex, 0);
    EXPECT_TRUE(m.focusShown);
    EXPECT_TRUE(m.focusInScrollLayer) << "the focused control registered inside the area";
    EXPECT_TRUE(Same(m.targets[2].clip, f.clip));

    // The references m and f stay valid, because SetUp assigns new values into the same global
    // objects.
    SetUp();
    m.focusIndex = 1;
    PressAt(300, 5);
    ui::RegisterMenuControl(kFirst, true, false);
    ui::RegisterMenuControl(kSecond, true, false);
    EXPECT_EQ(m.focusIndex, 1);
    // Each target stores the clip in force when it was registered, and an all-zero rectangle
    // stands for none.
    EXPECT_TRUE(Same(m.targets[1].clip, Rectangle{})) << "no clip was in force";
    EXPECT_TRUE(Same(m.focusRect, kSecond));
}

TEST_F(MenuFocusRegistration, AClickNeedsThePressAndTheReleaseInsideTheClippedRectangle) {
    ui::FrameContext& f = ui::GetFrameContext();
    struct Case {
        Vector2 origin;
        Vector2 release;
        bool clipped;
        bool clicked;
    } cases[] = {
        {{20, 20}, {30, 25}, false, true},
        {{200, 20}, {30, 25}, false, false},   // pressed elsewhere, released on it
        {{20, 20}, {110, 25}, false, false},   // the right edge is outside
        {{20, 20}, {30, 25}, true, true},
        {{20, 35}, {30, 25}, true, false},     // pressed in the clipped-away part
    };
    for (const Case& c : cases) {
        // A fresh context for each case, so no clip or press point carries over from the case
        // before.
        f = ui::FrameContext{};
        f.released = true;
        f.pressOrigin = c.origin;
        f.releasePoint = f.position = c.release;
        f.clipActive = c.clipped;
        f.clip = Rectangle{0, 0, 200, 30};
        EXPECT_EQ(ui::IsWidgetClicked(kFirst), c.clicked) << c.origin.x << ", " << c.origin.y;
    }
    // The pointer is inside the control itself. Only the clip, which does not meet the control at
    // all, prevents the hover.
    f.clipActive = true;
    f.clip = Rectangle{0, 200, 10, 10};
    f.position = Vector2{20, 20};
    EXPECT_FALSE(ui::IsWidgetHovered(kFirst)) << "an empty clipped rectangle is never hovered";
}

TEST_F(MenuFocusRegistration, WithoutAWindowFocusedTheFrameSeesNoPointer) {
    ui::FrameContext& f = ui::GetFrameContext();
    // Leftovers of an earlier frame, set so that the checks below show BeginFrame clearing the
    // counter, the clip flags and the scopes.
    f.widgetCounter = 7;
    f.clipActive = f.visibleActive = true;
    f.scopes.push_back(ui::LayoutScope{});
    ui::BeginFrame(Vector2{12, 14}, true, true, false);
    // The pointer is moved to (-1, -1), off the controls, while the release point still keeps the
    // real position.
    EXPECT_EQ(f.position.x, -1.0f);
    EXPECT_EQ(f.position.y, -1.0f);
    EXPECT_FALSE(f.down || f.pressed || f.pressActive);
    EXPECT_EQ(f.releasePoint.x, 12.0f);
    EXPECT_FALSE(f.clipActive || f.visibleActive || f.hasScope());
    // Widget ids restart in each frame; continuing from the old counter would have given 8.
    EXPECT_EQ(f.nextWidgetId(), 1);
    ui::BeginFrame(Vector2{12, 14}, false, false, true);
    // The frame before left no active press, so there is nothing for a release to complete.
    EXPECT_FALSE(f.released) << "a press made outside the UI never clicks";
}

// The passes are given plain function pointers, which cannot capture, so the order of the calls is
// recorded in a global.
std::vector<int> calls;
void First(const application::client::MenuViewState&, const application::client::MenuActions&) { calls.push_back(1); }
void Second(const application::client::MenuViewState&, const application::client::MenuActions&) { calls.push_back(2); }

TEST_F(MenuFocusRegistration, EndFrameEndsAReleasedPressAndRunsThePresentPassesFromTheHead) {
    ui::FrameContext& f = ui::GetFrameContext();
    f.pressActive = true;
    f.down = true;
    ui::EndFrame();
    // EndFrame ends a press only once the button is up, so a press held over several frames keeps
    // its origin.
    EXPECT_TRUE(f.pressActive) << "the button is still held";
    f.down = false;
    ui::EndFrame();
    EXPECT_FALSE(f.pressActive);

    application::client::MenuViewState view;
    application::client::MenuActions actions;
    ui::MenuPresentPass lower{&view, &actions, &Second, nullptr};
    // The last field links to the pass that runs next, so the chain is upper and then lower.
    // Building lower first gives upper an address to point to.
    ui::MenuPresentPass upper{&view, &actions, &First, &lower};
    ui::MenuPresentPass::active = &upper;
    calls.clear();
    ui::EndFrame();
    // The passes live on this test's stack, so the global head must not outlast them.
    ui::MenuPresentPass::active = nullptr;
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(MenuFocusRegistration, TheScissorCoversEveryTouchedPixel) {
    struct Case {
        Rectangle rect;
        int x, y, width, height;
    } cases[] = {
        {{10.5f, 20.2f, 5, 5}, 10, 20, 6, 6},
        {{10, 20, 5, 5}, 10, 20, 5, 5},
        {{10, 20, -4, 5}, 10, 20, 0, 5},
        {{10.5f, 20, 3, -1}, 10, 20, 4, 0},
        {{-0.5f, 0.25f, 1, 1}, -1, 0, 2, 2},
    };
    for (const Case& c : cases) {
        const ui::detail::ScissorBox box = ui::detail::MenuScissorBox(c.rect);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, c.width) << c.rect.x << " " << c.rect.width;
        EXPECT_EQ(box.height, c.height) << c.rect.y << " " << c.rect.height;
    }
}

}  // namespace

namespace {

TEST(MenuFocusRegistrationScopes, ScopesStackChildrenAlongTheirAxis) {
    ui::LayoutScope column;
    column.bounds = Rectangle{10, 20, 120, 300};
    column.padding = {5, 10, 5, 10};  // top, right, bottom, left
    column.spacing = 4;
    column.align = 1;
    column.flexibleExtent = 50;
    // Padding comes off both sides: 120 - 10 - 10 = 100 wide and 300 - 5 - 5 = 290 high, starting
    // at (20, 25).
    const Rectangle content = column.contentArea();
    EXPECT_EQ(content.x, 20.0f);
    EXPECT_EQ(content.y, 25.0f);
    EXPECT_EQ(content.width, 100.0f);
    EXPECT_EQ(content.height, 290.0f);

    column.reportChild(40, 30, false, ui::SizeMode::Fixed, ui::SizeMode::Fixed);
    column.reportChild(0, 10, true, ui::SizeMode::Fixed, ui::SizeMode::Fixed);
    // Only the fixed child's height is summed. The flexible child adds to the count instead, and
    // its 10 is left out.
    EXPECT_EQ(column.fixedExtent, 30.0f);
    EXPECT_EQ(column.flexibleCount, 1);
    ASSERT_EQ(column.children.size(), 2u);

    const Rectangle narrow = column.allocateChild(40, 30, false);
    // Align 1 centres across the column: (100 - 40) / 2 = 30 to the right of the content edge.
    EXPECT_EQ(narrow.x, 20.0f + 30.0f) << "centred in the 100-wide inner area";
    EXPECT_EQ(narrow.y, 25.0f);
    const Rectangle full = column.allocateChild(0, 10, true);
    EXPECT_EQ(full.x, 20.0f) << "a zero width fills the inner width, unshifted";
    EXPECT_EQ(full.width, 100.0f);
    // Each allocation moves the next one along by the child's extent plus the spacing: 25 + 30 + 4
    // = 59.
    EXPECT_EQ(full.y, 25.0f + 30 + 4);
    EXPECT_EQ(full.height, 50.0f) << "a flexible child takes the flexible extent";
    EXPECT_EQ(column.allocatedCount, 2);

    ui::LayoutScope row;
    row.bounds = Rectangle{0, 0, 300, 60};
    row.axis = 1;
    row.align = 2;
    const Rectangle right = row.allocateChild(80, 20, false);
    EXPECT_EQ(right.x, 0.0f);
    // Axis 1 lays children out from left to right, so align 2 acts on the height: 60 - 20 = 40.
    EXPECT_EQ(right.y, 40.0f) << "at the end across the row";
    row.align = 3;
    const Rectangle stretched = row.allocateChild(50, 20, false);
    // The second child starts where the first, 80 wide, ended, as this row has no spacing. Align 3
    // replaces its height of 20 with the row's 60.
    EXPECT_EQ(stretched.x, 80.0f);
    EXPECT_EQ(stretched.height, 60.0f);

    ui::FrameContext& f = ui::GetFrameContext();
    // This test has no fixture to reset the global context, so the pushed scope has to be popped
    // again before it ends.
    f.pushScope(column);
    EXPECT_TRUE(f.hasScope());
    EXPECT_EQ(f.currentScope().allocatedCount, 2);
    f.popScope();
    EXPECT_FALSE(f.hasScope());
}

}  // namespace
