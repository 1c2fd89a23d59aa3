// The focus step of menu frames, headless: controls registered frame after
// frame, moved by the view's navigation input.

#include <vector>

#include <gtest/gtest.h>

#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace {

namespace ui = infra::ui;
using application::client::MenuViewState;

// What a test registers for one control. ownsHorizontal marks a control that uses left and right
// itself, as a slider would, instead of letting them move the focus.
struct Control {
    Rectangle rect;
    bool ownsHorizontal = false;
};

// The interaction state and the frame context are globals, so both are reset before and after each
// test. The view belongs to the fixture and lasts across a test's frames: its pointer and key
// binding rows stay as set, while Frame clears the input.
class MenuFocusNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
    }
    void TearDown() override { SetUp(); }

    // One menu frame; the input is cleared afterwards, as the next frame's view would be.
    void Frame(int menu, const std::vector<Control>& controls) {
        // Input is applied here, before this frame's controls are registered, so navigation works
        // on the controls of the frame before. That is why the tests run one frame without input
        // before pressing anything.
        ui::BeginModernMenu(view, menu);
        for (const Control& c : controls) ui::RegisterMenuControl(c.rect, true, c.ownsHorizontal);
        ui::EndModernMenu();
        // Without this, one press would count again in every later frame.
        view.input = application::client::MenuInput{};
    }
    static int Focus() { return ui::MenuInteractionState().focusIndex; }

    MenuViewState view;
};

// A column of controls 40 high, every 50 pixels from y = 20, which leaves gaps of 10. The index
// grows downwards.
std::vector<Control> Column(int n) {
    std::vector<Control> controls;
    for (int i = 0; i < n; i++) controls.push_back({Rectangle{20, 20.0f + 50 * (float)i, 200, 40}});
    return controls;
}

TEST_F(MenuFocusNavigation, TabWrapsAroundAndTheFirstPressOnlyShowsTheFocus) {
    const std::vector<Control> five = Column(5);
    Frame(3, five);
    view.input.next = true;
    Frame(3, five);
    EXPECT_EQ(Focus(), 0) << "the first press shows the focus where it is";
    EXPECT_TRUE(ui::MenuInteractionState().focusShown);
    // The last step goes from 4 to 0: Tab wraps at the end of the list.
    for (int expected : {1, 2, 3, 4, 0}) {
        view.input.next = true;
        Frame(3, five);
        EXPECT_EQ(Focus(), expected);
    }
    view.input.previous = true;
    Frame(3, five);
    EXPECT_EQ(Focus(), 4) << "shift and tab on the first focuses the last";

    view.pointer = core::Vec2{300, 300};
    Frame(3, five);
    EXPECT_FALSE(ui::MenuInteractionState().focusShown) << "pointer movement hides the focus";
    // The pointer stays where it was, so nothing hides the focus again. As the focus was hidden,
    // this press only brings it back, still on 4.
    view.pointer = core::Vec2{300, 300};
    view.input.next = true;
    view.input.directionalMove = true;
    Frame(3, five);
    EXPECT_EQ(Focus(), 4);
    // Now that the focus is visible, the press really tries to move. Arrows do not wrap, whereas
    // Tab would have gone from 4 to 0.
    view.pointer = core::Vec2{300, 300};
    view.input.next = true;
    view.input.directionalMove = true;
    Frame(3, five);
    EXPECT_EQ(Focus(), 4) << "no control below the last: the focus stays";
}

TEST_F(MenuFocusNavigation, ArrowsPickTheNearestOverlappingControlInTheirDirection) {
    // A wide control above; below it, one overlapping it further down and one
    // closer but off to the side.
    const std::vector<Control> controls = {{Rectangle{100, 20, 100, 40}},
                                           {Rectangle{300, 70, 100, 40}},
                                           {Rectangle{120, 140, 100, 40}},
                                           {Rectangle{220, 20, 60, 40}}};
    // With the focus already shown, the first arrow moves it instead of only revealing it.
    ui::MenuInteractionState().focusShown = true;
    Frame(4, controls);
    view.input.next = true;
    view.input.directionalMove = true;
    Frame(4, controls);
    // Control 1 is only 10 pixels below but starts 100 pixels to the right of control 0. Control 2
    // is 80 below and shares x = 120 to 200 with it, so the overlap outweighs the distance.
    EXPECT_EQ(Focus(), 2);
    view.input.previous = true;
    view.input.directionalMove = true;
    Frame(4, controls);
    // Control 1 is nearer here too, but lies off to the side, so the way back up also goes to the
    // overlapping control.
    EXPECT_EQ(Focus(), 0);
    view.input.right = true;
    view.input.directionalMove = true;
    Frame(4, controls);
    EXPECT_EQ(Focus(), 3) << "right moves the focus off a button";
    // The press was spent on moving the focus, so no step is left over for a control to use.
    EXPECT_EQ(ui::MenuInteractionState().horizontalStep, 0);
}

TEST_F(MenuFocusNavigation, AControlOwningLeftAndRightTakesTheStepInstead) {
    const std::vector<Control> row = {{Rectangle{20, 20, 100, 40}, true}, {Rectangle{140, 20, 100, 40}}};
    ui::MenuInteractionState().focusShown = true;
    Frame(6, row);
    view.input.right = true;
    view.input.directionalMove = true;
    Frame(6, row);
    // The control to the right is a valid target, yet the focus stays because the focused control
    // owns the key.
    EXPECT_EQ(Focus(), 0);
    view.input.left = true;
    // Only the opening half of a frame runs, so the step can be read as the controls of that frame
    // would see it.
    ui::BeginModernMenu(view, 6);
    EXPECT_EQ(ui::MenuInteractionState().horizontalStep, -1);
    EXPECT_FALSE(ui::MenuInteractionState().navigated);
}

TEST_F(MenuFocusNavigation, AWaitingKeyBindingStopsNavigationAndAccept) {
    const std::vector<Control> five = Column(5);
    ui::MenuInteractionState().focusShown = true;
    Frame(3, five);
    // The third field marks the row as waiting for its key. With a visible focus, next would
    // otherwise have moved from 0 to 1.
    view.keyBindingRows.push_back({"Sauter", "Espace", true});
    view.input.next = true;
    view.input.accept = true;
    ui::BeginModernMenu(view, 3);
    EXPECT_EQ(Focus(), 0);
    EXPECT_FALSE(ui::MenuInteractionState().accepted);
    EXPECT_FALSE(ui::MenuInteractionState().navigated);
}

TEST_F(MenuFocusNavigation, MenusKeepTheirOwnFocusAndAShorterMenuFallsBackToTheFirst) {
    ui::MenuInteractionState().focusShown = true;
    Frame(3, Column(5));
    // Three presses make three moves, 0 to 3, because the focus was already shown.
    for (int i = 0; i < 3; i++) {
        view.input.next = true;
        Frame(3, Column(5));
    }
    ASSERT_EQ(Focus(), 3);
    Frame(5, Column(2));
    // Menu 5 has not been opened before in this test, so it starts at its first control instead of
    // inheriting 3.
    EXPECT_EQ(Focus(), 0);
    Frame(3, Column(5));
    EXPECT_EQ(Focus(), 3) << "menu 3's focus came back";
    Frame(20, Column(5));
    EXPECT_EQ(Focus(), 0) << "menus beyond 15 start at the first control";
    Frame(3, Column(2));
    EXPECT_EQ(Focus(), 0) << "fewer controls than the focus index";

    view.reduceMenuMotion = true;
    Frame(3, Column(2));
    EXPECT_TRUE(ui::MenuMotionReduced());
    // Put back by hand, because SetUp resets only the interaction state and the frame context.
    ui::SetMenuMotionPreference(false);
}

TEST_F(MenuFocusNavigation, AcceptShowsTheFocusAndReachesOnlyTheFocusedControl) {
    Frame(3, Column(3));
    // Unlike a navigation key, accept does not spend its first press on revealing the focus: it
    // shows the focus and activates the control in the same frame.
    view.input.accept = true;
    ui::BeginModernMenu(view, 3);
    std::vector<int> indices;
    // Registered by hand instead of through Frame, because acceptance is asked per returned index
    // while the menu is still open.
    for (const Control& c : Column(3)) indices.push_back(ui::RegisterMenuControl(c.rect, true, false));
    EXPECT_TRUE(ui::MenuControlAccepted(indices[0]));
    EXPECT_FALSE(ui::MenuControlAccepted(indices[1]));
    ui::EndModernMenu();
}

// Nine buttons in a 3 × 3 grid whose middle row is set 30 pixels to the
// right, so that each vertical step has two candidates below or above and the
// score picks the one less far across; Tab walks the grid in order and wraps.
TEST_F(MenuFocusNavigation, AStaggeredThreeByThreeGridFollowsTheScore) {
    std::vector<Control> grid;
    for (int row = 0; row < 3; row++) {
        const float shift = row == 1 ? 30.0f : 0.0f;
        for (int column = 0; column < 3; column++) {
            // Indices run row by row, as row × 3 + column. The outer rows start at x = 20, 100 and
            // 180, the middle one at 50, 130 and 210.
            grid.push_back({Rectangle{20.0f + shift + 80.0f * (float)column, 20.0f + 60.0f * (float)row, 60, 40}});
        }
    }
    enum Key { Tab, ShiftTab, Up, Down, Left, Right };
    // The keys as the menu view maps them: arrows are directional, Tab is not.
    auto press = [&](Key key) {
        application::client::MenuInput& in = view.input;
        in.next = key == Tab || key == Down;
        in.previous = key == ShiftTab || key == Up;
        in.left = key == Left;
        in.right = key == Right;
        // Down and Tab both set next, and this flag is what separates a search by position from a
        // walk in registration order.
        in.directionalMove = key != Tab && key != ShiftTab;
        Frame(9, grid);
        return Focus();
    };
    Frame(9, grid);
    EXPECT_EQ(press(Tab), 0) << "the first key only shows the focus";
    const struct {
        Key key;
        int focus;
    } steps[] = {
        {Down, 3},  {Down, 6},  {Up, 3},    {Right, 4}, {Right, 5}, {Down, 8},  {Up, 5},
        {Up, 2},    {Right, 2}, {Left, 1},  {Down, 4},  {Down, 7},  {Left, 6},  {Left, 6},
        {Tab, 7},   {Tab, 8},   {Tab, 0},   {Left, 0},  {ShiftTab, 8},
    };
    int step = 0;
    for (const auto& s : steps) EXPECT_EQ(press(s.key), s.focus) << "step " << step++;
}

}  // namespace
