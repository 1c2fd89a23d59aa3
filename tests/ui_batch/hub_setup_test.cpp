// The setup screens' controls: their geometry as tables, then in a real
// window driven by scripted pointer frames, the view's navigation flags and
// characters typed through the window library's callbacks.

#include <string>
#include <vector>

#include "infra/ui/setup/hub_setup.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/ui_batch/setup_frame.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace hs = infra::ui::hub_setup;

TEST(HubSetupGeometry, ValueColumnTakesTheLargerOfTheCapAndMostOfTheWidth) {
    struct Case {
        float width;
        const char* label;
        Rectangle box;
        Rectangle labelArea;
    };
    // The box gets 58% of the row but at least 160: 0.58 x 400 = 232, while at 200 the share would
    // be 116 and 160 wins. It is then held to the row, so at 100 it fills it. The label keeps what
    // is left less a gap of 12, 168 - 12 = 156, and stops at 0 where the sum would give -12. With
    // an empty or null label nothing is reserved and the box is the whole row.
    const Case cases[] = {
        {400.0f, "Mode", {168.0f, 20.0f, 232.0f, 48.0f}, {0.0f, 20.0f, 156.0f, 48.0f}},
        {200.0f, "Mode", {40.0f, 20.0f, 160.0f, 48.0f}, {0.0f, 20.0f, 28.0f, 48.0f}},
        {100.0f, "Mode", {0.0f, 20.0f, 100.0f, 48.0f}, {0.0f, 20.0f, 0.0f, 48.0f}},
        {400.0f, "", {0.0f, 20.0f, 400.0f, 48.0f}, {}},
        {400.0f, nullptr, {0.0f, 20.0f, 400.0f, 48.0f}, {}},
    };
    for (const Case& c : cases) {
        const hs::detail::ValueColumn v = hs::detail::SplitValueColumn(Rectangle{0, 20, c.width, 48}, c.label, 1.0f);
        EXPECT_TRUE(SameRect(v.box, c.box)) << c.width << " " << v.box.x << " " << v.box.width;
        EXPECT_TRUE(SameRect(v.label, c.labelArea)) << c.width << " " << v.label.width;
    }
    // The 160-pixel cap is not scaled; the label gap is.
    const hs::detail::ValueColumn scaled = hs::detail::SplitValueColumn(Rectangle{0, 0, 200, 40}, "x", 2.0f);
    EXPECT_FLOAT_EQ(scaled.box.width, 160.0f);
    // 200 - 160 leaves 40 beside the box, and the gap of 12 doubles to 24 at scale 2, hence 16.
    EXPECT_FLOAT_EQ(scaled.label.width, 16.0f);
}

TEST(HubSetupGeometry, ArrowZonesAndSliderTrack) {
    const hs::detail::ChoiceZones wide = hs::detail::ChoiceArrowZones(Rectangle{100, 0, 300, 48}, 1.0f);
    EXPECT_TRUE(SameRect(wide.left, Rectangle{100, 0, 34, 48}));
    EXPECT_TRUE(SameRect(wide.right, Rectangle{366, 0, 34, 48}));
    // A zone is 34 wide in a roomy box; in one of 100 it shrinks to a fifth, 20, which leaves 60
    // between the arrows for the value.
    const hs::detail::ChoiceZones narrow = hs::detail::ChoiceArrowZones(Rectangle{0, 0, 100, 48}, 1.0f);
    EXPECT_FLOAT_EQ(narrow.left.width, 20.0f);

    // The track gives up 14 at each end and the 52 of the value text: 300 - 28 - 52 = 220,
    // starting at 100 + 14 = 114. It is 6 high about the row's middle, 10 + 24 - 3 = 31. The drag
    // zone reaches 10 past both ends of the track, 104 to 344, over the whole row height, so a
    // bound can be grabbed from a little outside.
    const hs::detail::SliderTrack t = hs::detail::SliderGeometry(Rectangle{100, 10, 300, 48}, 1.0f);
    EXPECT_FLOAT_EQ(t.textWidth, 52.0f);
    EXPECT_FLOAT_EQ(t.x0, 114.0f);
    EXPECT_FLOAT_EQ(t.length, 220.0f);
    EXPECT_TRUE(SameRect(t.track, Rectangle{114, 31, 220, 6}));
    EXPECT_TRUE(SameRect(t.dragZone, Rectangle{104, 10, 240, 48}));
    EXPECT_FLOAT_EQ(hs::detail::SliderGeometry(Rectangle{0, 0, 20, 48}, 1.0f).length, 1.0f);
}

// Tests assign body, which the pointer and key helpers run in the frames they play. The lambdas
// capture locals by reference, so a check after a helper sees what the control returned or wrote
// in the last frame.
class HubSetupTest : public SetupFrameTest {};

const std::vector<std::string> kThree = {"Entraînement", "Duel", "zCatch"};
constexpr Rectangle kChoice{20, 20, 280, 48};

TEST_F(HubSetupTest, ChoiceArrowsWrapAndAnIndexOutsideIsClamped) {
    const hs::detail::ChoiceZones zones = hs::detail::ChoiceArrowZones(hs::detail::SplitValueColumn(kChoice, "Mode", 1).box, 1);
    struct Case {
        int index;
        Rectangle zone;  // zero: no click
        int expected;
        int clicks;
    };
    const Case cases[] = {
        {2, zones.right, 0, 1},
        {0, zones.left, 2, 1},
        {1, zones.right, 2, 1},
        {7, Rectangle{}, 2, 0},
        {-3, Rectangle{}, 0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        int result = -100;
        // The control gets c.index afresh in each frame and not its own result, so a step shows in
        // the frame of the release alone; a further frame before the check would give the start
        // index again.
        body = [&] { result = hs::Choice(kChoice, "Mode", kThree, c.index, 1.0f, true); };
        int clicks = 0;
        if (c.zone.width > 0.0f) {
            Press(CentreOf(c.zone));
            EXPECT_EQ(result, std::clamp(c.index, 0, 2)) << "a press alone steps nothing";
            Release(CentreOf(c.zone));
            clicks = recorder.clicks;
        } else {
            Frame();
        }
        EXPECT_EQ(result, c.expected) << c.index;
        EXPECT_EQ(clicks, c.clicks) << c.index;
    }
}

TEST_F(HubSetupTest, EnterOnAFocusedChoiceAdvancesItWithoutAClick) {
    // Here the result is fed back as the next index, so each key builds on the one before: 0 to 1,
    // back to 0, then round to 2.
    int index = 0;
    body = [&] { index = hs::Choice(kChoice, "Mode", kThree, index, 1.0f, true); };
    Key(Next);  // shows the focus on the first control
    ASSERT_EQ(index, 0);
    Key(Accept);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(recorder.clicks, 0);
    Key(Left);
    EXPECT_EQ(index, 0) << "left and right step the focused choice";
    Key(Left);
    EXPECT_EQ(index, 2);
    // The focused border.
    Frame();
    const ui::UiDrawRecord* box = BoxAt(hs::detail::SplitValueColumn(kChoice, "Mode", 1).box, Color{21, 32, 39, 255});
    EXPECT_NE(box, nullptr);
}

TEST_F(HubSetupTest, DisabledChoiceNeitherStepsNorTakesTheFocus) {
    int index = 1;
    body = [&] { index = hs::Choice(kChoice, "Mode", kThree, index, 1.0f, false); };
    const hs::detail::ChoiceZones zones = hs::detail::ChoiceArrowZones(hs::detail::SplitValueColumn(kChoice, "Mode", 1).box, 1);
    Click(CentreOf(zones.right));
    Key(Next);
    Key(Accept);
    EXPECT_EQ(index, 1);
    // The disabled control does not even register for the keyboard: the count stays at 0, so Next
    // finds nothing to land on and Accept nothing to activate.
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0);
    ASSERT_NE(Text("Duel"), nullptr);
    EXPECT_TRUE(ColorNear(Text("Duel")->color, hs::Disabled, 0));
    EXPECT_TRUE(ColorNear(Text("Mode")->color, ui::menu_style::Muted, 0));
}

constexpr Rectangle kButton{40, 150, 200, 50};

TEST_F(HubSetupTest, ButtonActivatesOnlyOnAPressAndReleaseInside) {
    bool activated = false;
    int activations = 0;
    body = [&] {
        activated = hs::Button(kButton, "RELANCER", 1.0f, false, true, ui::MenuIcon::None);
        activations += activated ? 1 : 0;
    };
    const Vector2 inside = CentreOf(kButton), outside{10, 10};
    // Both halves of a click must fall inside: a release elsewhere cancels the press, and a press
    // elsewhere does not arm the button. The two failed attempts also leave no trace in the click
    // count checked at the end.
    Press(inside);
    Release(outside);
    Press(outside);
    Release(inside);
    EXPECT_EQ(activations, 0);
    Press(inside);
    Release(inside);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(HubSetupTest, DisabledButtonNeverActivatesAndShowsNoFocus) {
    int activations = 0;
    for (const bool primary : {false, true}) {
        Reset();
        body = [&] { activations += hs::Button(kButton, "LANCER", 1.0f, primary, false, ui::MenuIcon::Play) ? 1 : 0; };
        Click(CentreOf(kButton));
        Key(Next);
        Key(Accept);
        EXPECT_EQ(recorder.clicks, 0);
        EXPECT_NE(BoxAt(kButton, Color{23, 33, 40, 255}), nullptr) << primary;
        ASSERT_NE(Text("LANCER"), nullptr);
        EXPECT_TRUE(ColorNear(Text("LANCER")->color, ui::menu_style::Muted, 0));
    }
    EXPECT_EQ(activations, 0);
}

TEST_F(HubSetupTest, ButtonOutsideTheDrawClipIsNotDrawnButStillAccepts) {
    bool activated = false;
    body = [&] {
        ui::FrameContext& frame = ui::GetFrameContext();
        // The clip covers y 0 to 100 and the button starts at 150, so its drawing is skipped while
        // the focus and Accept still work. The flag is cleared in the same body, so nothing after
        // the button in the frame is clipped.
        frame.visibleActive = true;
        frame.visible = Rectangle{0, 0, 320, 100};
        activated = hs::Button(kButton, "RELANCER", 1.0f, true, true, ui::MenuIcon::None);
        frame.visibleActive = false;
    };
    Key(Next);
    Key(Accept);
    EXPECT_TRUE(activated);
    EXPECT_EQ(Text("RELANCER"), nullptr);
    EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Box).empty());
}

TEST_F(HubSetupTest, PrimaryButtonFocusRingAndGradient) {
    body = [&] { hs::Button(kButton, "LANCER", 1.0f, true, true, ui::MenuIcon::Play); };
    Frame();
    EXPECT_NE(BoxAt(kButton, ui::hub_style::Gold), nullptr);
    Key(Next);
    // Three units out on each side: 40 - 3 = 37, 150 - 3 = 147, 200 + 6 = 206, 50 + 6 = 56.
    EXPECT_NE(BoxAt(Rectangle{37, 147, 206, 56}, BLANK), nullptr) << "the ring outside the focused button";
    EXPECT_NE(BoxAt(kButton, Color{255, 224, 166, 255}), nullptr);
    ASSERT_NE(Text("LANCER"), nullptr);
    EXPECT_TRUE(ColorNear(Text("LANCER")->color, ui::menu_style::AccentInk, 0));
    EXPECT_EQ(recorder.OfKind(ui::UiDrawKind::Icon).size(), 1u);
}

constexpr Rectangle kSlider{20, 20, 280, 48};

TEST_F(HubSetupTest, SliderKeyboardStepsAreHundredthsSnappedToTheBounds) {
    struct Case {
        float start;
        bool right;
        float expected;
    };
    // A hundredth of 0 to 100 is 1. 99.6 + 1 would be 100.6 and 0.4 - 1 would be -0.6, so both
    // stop at the bound.
    const Case cases[] = {{50.0f, true, 51.0f}, {99.6f, true, 100.0f}, {0.4f, false, 0.0f}, {50.0f, false, 49.0f}};
    for (const Case& c : cases) {
        Reset();
        float value = c.start;
        bool changed = false;
        body = [&] { changed = hs::Slider(kSlider, "Score limite", value, 0.0f, 100.0f, 1.0f, "%.0f", 1.0f); };
        Key(Next);
        ASSERT_FLOAT_EQ(value, c.start);
        Key(c.right ? Right : Left);
        EXPECT_FLOAT_EQ(value, c.expected) << c.start;
        EXPECT_TRUE(changed);
    }
}

TEST_F(HubSetupTest, SliderDragFollowsThePointerOverOtherControlsUntilRelease) {
    float value = 50.0f;
    int buttonHits = 0;
    body = [&] {
        hs::Slider(kSlider, "Score limite", value, 0.0f, 100.0f, 1.0f, "%.0f", 1.0f);
        buttonHits += hs::Button(kButton, "RELANCER", 1.0f, false, true, ui::MenuIcon::None) ? 1 : 0;
    };
    const hs::detail::SliderTrack t =
        hs::detail::SliderGeometry(hs::detail::SplitValueColumn(kSlider, "Score limite", 1).box, 1);
    // The pointer's share of the track is the value's share of the range: a quarter along gives
    // 25. The press has to land in the slider's zone, but from then on x alone counts, as y moves
    // down to the button's row.
    Press(Vector2{t.x0 + 0.25f * t.length, CentreOf(kSlider).y});
    EXPECT_NEAR(value, 25.0f, 0.01f);
    Move(Vector2{t.x0 + 0.75f * t.length, CentreOf(kButton).y});  // over the button
    EXPECT_NEAR(value, 75.0f, 0.01f);
    Move(Vector2{t.x0 + 1.5f * t.length, CentreOf(kButton).y});
    EXPECT_FLOAT_EQ(value, 100.0f) << "past the end the value stays at the bound";
    Move(Vector2{t.x0 - 30.0f, CentreOf(kButton).y});
    EXPECT_FLOAT_EQ(value, 0.0f);
    // The release falls on the button but the press did not, so the button must not fire; -1 then
    // says that no slider holds the drag.
    Release(CentreOf(kButton));
    EXPECT_EQ(buttonHits, 0);
    EXPECT_EQ(ui::MenuInteractionState().draggedSlider, -1);
    Move(Vector2{t.x0 + 0.5f * t.length, CentreOf(kSlider).y});
    EXPECT_FLOAT_EQ(value, 0.0f) << "after release moving changes nothing";
}

constexpr Rectangle kField{20, 20, 280, 48};

TEST_F(HubSetupTest, TextFieldRefusesAByteBeyondItsLimit) {
    std::string text(62, 'a');
    bool editing = false;
    body = [&] { hs::TextField(kField, nullptr, text, editing, 1.0f, "Ma partie locale", 63, true); };
    Click(Vector2{kField.x + 60.0f, CentreOf(kField).y});
    ASSERT_TRUE(editing);
    // Two characters in one frame: b makes 63 and fits, c would make 64 and is dropped. The limit
    // is thus applied to each character, not once per frame.
    Frame("bc");
    EXPECT_EQ(text.size(), 63u);
    EXPECT_NE(text.find('b'), std::string::npos);
    EXPECT_EQ(text.find('c'), std::string::npos);
    Frame("d");
    EXPECT_EQ(text.find('d'), std::string::npos);
}

TEST_F(HubSetupTest, ClearCrossEmptiesTheFieldAndKeepsEditing) {
    std::string text = "Salon";
    bool editing = false;
    body = [&] { hs::TextField(kField, nullptr, text, editing, 1.0f, "Ma partie locale", 63, true); };
    Frame();
    EXPECT_EQ(recorder.OfKind(ui::UiDrawKind::Icon).size(), 1u);
    // With no label the field fills its row, so the cross sits at its right end: x from 20 + 280 -
    // 34 = 266 to 290, y from 29 to 59. The click hits it while the field is not being edited, so
    // it both empties the text and starts editing.
    const Rectangle cross{kField.x + kField.width - 34.0f, kField.y + 9.0f, 24.0f, kField.height - 18.0f};
    Click(CentreOf(cross));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(editing);
    Frame("x");
    EXPECT_EQ(text, "x") << "typing goes on in the emptied field";
    text.clear();
    editing = false;
    Frame();
    EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Icon).empty()) << "no cross on an empty field";
    ASSERT_NE(Text("Ma partie locale"), nullptr);
    EXPECT_TRUE(ColorNear(Text("Ma partie locale")->color, Color{120, 140, 148, 255}, 0));
}

TEST_F(HubSetupTest, KeyboardFocusDrivesEditingAndADisabledFieldNeverEdits) {
    std::string text = "Salon";
    bool editing = false;
    bool enabled = true;
    int index = 0;
    body = [&] {
        hs::TextField(kField, "Nom", text, editing, 1.0f, "", 63, enabled);
        index = hs::Choice(Rectangle{20, 100, 280, 48}, "Mode", kThree, index, 1.0f, true);
    };
    Key(Next);
    EXPECT_TRUE(editing) << "the focus lands on the field";
    Key(Next);
    EXPECT_FALSE(editing) << "moving the focus away ends editing";
    enabled = false;
    // The caller's flag is forced on to show that a disabled field clears it itself. The click at
    // x 240 lies in the value box, left of where the clear cross would be.
    editing = true;
    Click(Vector2{kField.x + kField.width - 60.0f, CentreOf(kField).y});
    EXPECT_FALSE(editing);
    Frame("zz");
    EXPECT_EQ(text, "Salon");
}

}  // namespace
}  // namespace zm_test
