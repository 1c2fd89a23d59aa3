// Menu buttons, option tiles and the settings rows: the tile's colours by
// state, the slider's keyboard step and drag, the choice row's stepping and
// the toggle, with pixels probed where the layout puts them.

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/raylib/x11_inject.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ms = infra::ui::menu_style;

// Exact match including alpha: the tile look is plain data, so unlike the pixel checks below it
// needs no tolerance for blending.
bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The table fixes the order in which states are tried. Disabled beats everything, then come
// hovered prominent tiles, pressed before merely hovered. Down counts only together with hovered:
// row 5 is down but not hovered and keeps the plain copper of a prominent tile.
TEST(MenuRowsTileColors, TheFirstMatchingStateWins) {
    constexpr Color kCopperEnd{97, 45, 18, 255};
    struct Case {
        bool enabled, hovered, down, selected, prominent;
        Color fill, fillEnd, border;
    };
    const Case cases[] = {
        {true, true, true, true, true, ms::CopperPressed, kCopperEnd, ms::Accent},
        {true, true, false, true, true, ms::CopperHover, kCopperEnd, ms::Accent},
        {true, true, true, false, false, ms::Raised, ms::Surface, ms::Accent},
        {true, false, false, true, true, ms::Copper, kCopperEnd, ms::Accent},
        {true, false, true, true, false, ms::Raised, ms::Surface, ms::Accent},
        {true, false, true, false, true, ms::Copper, kCopperEnd, ms::Accent},
        {true, false, false, false, false, ms::Surface, ms::Surface, ms::Frame},
        {false, true, true, true, true, ms::Ink, ms::Ink, ms::Accent},
        {false, true, false, false, true, ms::Ink, ms::Ink, ms::Frame},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const ui::detail::OptionTileColors look =
            ui::detail::OptionTileLook(c.enabled, c.hovered, c.down, c.selected, c.prominent, false, 0.5f);
        EXPECT_TRUE(Same(look.fill, c.fill)) << "row " << i;
        EXPECT_TRUE(Same(look.fillEnd, c.fillEnd)) << "row " << i;
        EXPECT_TRUE(Same(look.border, c.border)) << "row " << i;
        EXPECT_EQ(look.borderWidth, 1.0f) << "at least one pixel";
        // The same state with keyboard focus: only the border may change, so the fill is compared
        // with the unfocused row's value again.
        const ui::detail::OptionTileColors focused =
            ui::detail::OptionTileLook(c.enabled, c.hovered, c.down, c.selected, c.prominent, true, 0.5f);
        EXPECT_TRUE(Same(focused.fill, c.fill));
        EXPECT_TRUE(Same(focused.border, ms::Focus)) << "row " << i;
        EXPECT_EQ(focused.borderWidth, 1.5f);
    }
    // 4.4 at scale 2 is 2.2 per unit of scale. That rate would give 1.1 at scale 0.5, so the 1.5
    // expected in the loop is a minimum width.
    EXPECT_FLOAT_EQ(ui::detail::OptionTileLook(true, false, false, false, false, true, 2.0f).borderWidth, 4.4f);
}

// A hundredth is a hundredth of the range, not of the unit: from 50 to 150 one step is 1, so 60
// becomes 61. The result lands on a whole hundredth, so 0.503 gives 0.51 and not 0.513, and it is
// clamped, so 0.995 stops at 1 and 0.004 going down stops at 0.
TEST(MenuRowsTileColors, TheSliderStepsInWholeHundredthsWithinTheRange) {
    EXPECT_FLOAT_EQ(ui::detail::SliderKeyStep(0.5f, 0.0f, 1.0f, 1), 0.51f);
    EXPECT_FLOAT_EQ(ui::detail::SliderKeyStep(0.5f, 0.0f, 1.0f, -1), 0.49f);
    EXPECT_FLOAT_EQ(ui::detail::SliderKeyStep(0.503f, 0.0f, 1.0f, 1), 0.51f) << "snapped";
    EXPECT_FLOAT_EQ(ui::detail::SliderKeyStep(0.995f, 0.0f, 1.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(ui::detail::SliderKeyStep(1.0f, 0.0f, 1.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(ui::detail::SliderKeyStep(0.004f, 0.0f, 1.0f, -1), 0.0f);
    EXPECT_FLOAT_EQ(ui::detail::SliderKeyStep(60.0f, 50.0f, 150.0f, 1), 61.0f);
}

class MenuRows : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Reset();
        // The toolkit is handed the address of a fixture member, so TearDown has to pass nullptr
        // before the fixture is destroyed.
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        ui::SetUiDrawRecorder(nullptr);
        Reset();
        UiTest::TearDown();
    }
    // The frame context and the menu interaction are shared by all tests in the process. Both are
    // replaced by fresh defaults on the way in and out, so no focus, drag or press point carries
    // over from one test to the next.
    static void Reset() {
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
    }
    // The frame's pointer as BeginFrame leaves it; the press and release
    // points stay as earlier frames set them.
    static void Pointer(Vector2 at, bool down, bool pressed, bool released) {
        ui::FrameContext& f = ui::GetFrameContext();
        f.position = at;
        f.down = down;
        f.pressed = pressed;
        f.released = released;
        // Set on the press edge only, so a later release frame can still be judged by where its
        // press began.
        if (pressed) f.pressOrigin = at;
        if (released) f.releasePoint = at;
        // Numbering restarts each frame, so the single row a test draws is control 0 and slider 0
        // every time. Focus, step and drag are deliberately left alone here: they have to survive
        // from frame to frame.
        f.widgetCounter = 0;
        ui::MenuInteraction& m = ui::MenuInteractionState();
        m.controlCount = 0;
        m.targets.clear();
    }
    // Keyboard focus shown on control 0 with a horizontal step.
    static void KeyFocus(int step, bool accepted) {
        ui::MenuInteraction& m = ui::MenuInteractionState();
        m.focusShown = true;
        m.focusIndex = 0;
        m.horizontalStep = step;
        m.accepted = accepted;
    }
    ui::UiDrawRecorder recorder;
};

// The first tile is selected and has no icon, the second is unselected with an icon and a label
// too long for it. The pointer at -1, -1 lies outside both, so neither is hovered.
TEST_F(MenuRows, ATileCentresItsContentShrinksALongLabelAndMarksTheSelection) {
    const Rectangle tile{20, 20, 200, 40};
    Pointer(Vector2{-1, -1}, false, false, false);
    Image shot = Frame([&] {
        ui::MenuOption(tile, "Audio", 1.0f, true, true, false, false, ui::MenuIcon::None);
        ui::MenuOption(Rectangle{20, 100, 120, 40}, "Une étiquette beaucoup trop longue", 1.0f, false, true, false,
                       false, ui::MenuIcon::Volume);
    });
    const ui::UiDrawRecord* audio = recorder.FindText("Audio");
    ASSERT_NE(audio, nullptr);
    // The tile runs from x 20 to 220, so its middle is 120. An icon gap reserved for
    // ui::MenuIcon::None would push the label to the right of that.
    EXPECT_NEAR(audio->rect.x + audio->rect.width * 0.5f, 120.0f, 1.0f) << "no icon, no gap";
    // The accent bar: x + 9 .. x + w - 9, two pixels from y + h - 3.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40, 58), ms::Accent, 6));
    // For this tile the bar spans x 29 to 211 on rows 57 and 58, so both probes lie well inside
    // its ends.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 200, 58), ms::Accent, 6));
    // The label is found by its full text, so it was made smaller rather than cut. The width left
    // for it is 120 - 16 - 22 - 14 = 68 pixels.
    const ui::UiDrawRecord* longer = recorder.FindText("Une étiquette beaucoup trop longue");
    ASSERT_NE(longer, nullptr);
    EXPECT_LT(longer->rect.height, 25.0f);
    EXPECT_LE(longer->rect.width, 120.0f - 16.0f - 22.0f - 14.0f + 0.5f);
    const std::vector<ui::UiDrawRecord> icons = recorder.OfKind(ui::UiDrawKind::Icon);
    ASSERT_EQ(icons.size(), 1u);
    // The label starts 36 pixels right of the icon's left edge, so the two stay side by side even
    // when the text shrinks.
    EXPECT_NEAR(icons[0].rect.x + 22.0f + 14.0f, longer->rect.x, 0.5f);
    UnloadImage(shot);
}

TEST_F(MenuRows, AKeyboardFocusedSliderStepsAHundredthAndNeverPassesItsEnd) {
    const Rectangle row{10, 20, 300, 50};
    float value = 0.5f;
    KeyFocus(1, false);
    Pointer(Vector2{-1, -1}, false, false, false);
    bool changed = false;
    UnloadImage(Frame([&] {
        changed = ui::MenuSliderRow(row, "Volume", value, 0.0f, 1.0f, 1.0f, "%.0f%%", 100.0f, ui::MenuRowStyle::Open);
    }));
    EXPECT_TRUE(changed);
    EXPECT_FLOAT_EQ(value, 0.51f);
    // The text is the value times 100, drawn after the step: the frame that changes the value
    // already shows 51%, not 50%.
    EXPECT_NE(recorder.FindText("51%"), nullptr);
    value = 0.995f;
    for (int i = 0; i < 3; i++) {
        // KeyFocus is not called again, and Pointer leaves the horizontal step at 1. The first
        // frame takes 0.995 to 1 and the other two push against the end.
        Pointer(Vector2{-1, -1}, false, false, false);
        UnloadImage(Frame([&] {
            ui::MenuSliderRow(row, "Volume", value, 0.0f, 1.0f, 1.0f, "%.0f%%", 100.0f, ui::MenuRowStyle::Framed);
        }));
        EXPECT_LE(value, 1.0f);
    }
    EXPECT_FLOAT_EQ(value, 1.0f);
}

TEST_F(MenuRows, ADraggedSliderFollowsThePointerPastItsTrackUntilReleased) {
    const Rectangle row{10, 20, 300, 50};  // track from 160, 87 long
    float value = 0.0f;
    auto draw = [&] {
        ui::MenuSliderRow(row, "Volume", value, 0.0f, 2.0f, 1.0f, "%.1f", 1.0f, ui::MenuRowStyle::Open);
    };
    // 203.5 is 43.5 pixels into the 87-pixel track, exactly half, and half of the range 0 to 2 is
    // 1.
    Pointer(Vector2{203.5f, 45}, true, true, false);
    Image shot = Frame(draw);
    EXPECT_FLOAT_EQ(value, 1.0f);
    // The filled part ends mid-track, where the knob sits; the rest is the track colour.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 170, 45), Color{243, 196, 119, 255}, 8));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 240, 45), Color{58, 66, 86, 255}, 6)) << "the frame colour over black";
    UnloadImage(shot);
    // From here on y is 300, well below the row, and x lies beyond the track: 900 clamps to the
    // maximum and 100, left of 160, to the minimum.
    Pointer(Vector2{900, 300}, true, false, false);
    UnloadImage(Frame(draw));
    EXPECT_FLOAT_EQ(value, 2.0f) << "outside the hit area the drag goes on";
    Pointer(Vector2{100, 300}, true, false, false);
    UnloadImage(Frame(draw));
    EXPECT_FLOAT_EQ(value, 0.0f);
    // draggedSlider holds the number of the slider being dragged, here 0 for the only one drawn,
    // and -1 when there is none.
    EXPECT_EQ(ui::MenuInteractionState().draggedSlider, 0);
    Pointer(Vector2{203, 300}, false, false, true);
    UnloadImage(Frame(draw));
    EXPECT_EQ(ui::MenuInteractionState().draggedSlider, -1);
    Pointer(Vector2{203, 300}, true, false, false);
    UnloadImage(Frame(draw));
    // x 203 would put the value near 0.99 if the slider still followed the pointer, so 0 shows
    // that neither the release frame nor this one moved it.
    EXPECT_FLOAT_EQ(value, 0.0f) << "a press outside starts no drag";
}

// The index is clamped before it is stepped, and only the step wraps. From -3 with step -1 the row
// first clamps to 0, shows "Bas", then wraps to 2. Accepting without a step moves forward, so 1
// becomes 2.
TEST_F(MenuRows, AChoiceRowWrapsClampsAndKeepsAMissingListsIndex) {
    const std::vector<std::string> options{"Bas", "Moyen", "Haut"};
    const Rectangle row{10, 20, 300, 50};
    struct Case {
        int index, step;
        bool accepted;
        int expected;
        const char* shown;
    };
    const Case cases[] = {
        {2, 1, false, 0, "Haut"}, {0, -1, false, 2, "Bas"},  {-3, 0, false, 0, "Bas"},
        {7, 0, false, 2, "Haut"}, {1, 0, true, 2, "Moyen"},   {-3, -1, false, 2, "Bas"},
    };
    for (const ui::MenuRowStyle style : {ui::MenuRowStyle::Framed, ui::MenuRowStyle::Open}) {
        for (const Case& c : cases) {
            // Assigned in place, so the address given to SetUiDrawRecorder stays valid. Without
            // the clearing, a text recorded for an earlier case could satisfy FindText.
            recorder = ui::UiDrawRecorder{};
            KeyFocus(c.step, c.accepted);
            Pointer(Vector2{-1, -1}, false, false, false);
            // No case expects -99, so a frame that never stored a result would fail the
            // comparison.
            int result = -99;
            UnloadImage(Frame([&] { result = ui::MenuChoiceRow(row, "Qualité", options, c.index, 1.0f, true, style); }));
            EXPECT_EQ(result, c.expected) << "index " << c.index << " step " << c.step;
            EXPECT_NE(recorder.FindText(c.shown), nullptr) << "the clamped option is drawn before the step";
            EXPECT_EQ(recorder.clicks, 0) << "keys do not click";
        }
    }
    KeyFocus(1, true);
    Pointer(Vector2{-1, -1}, false, false, false);
    int result = 0;
    // With no options there is nothing to clamp to: index 5 comes back unchanged, although both a
    // step and an accept are pending.
    UnloadImage(Frame([&] { result = ui::MenuChoiceRow(row, "Qualité", {}, 5, 1.0f, true, ui::MenuRowStyle::Open); }));
    EXPECT_EQ(result, 5);
    KeyFocus(1, true);
    Pointer(Vector2{-1, -1}, false, false, false);
    UnloadImage(Frame([&] { result = ui::MenuChoiceRow(row, "Qualité", options, 1, 1.0f, false, ui::MenuRowStyle::Open); }));
    EXPECT_EQ(result, 1) << "a disabled row neither takes the focus nor steps";
}

TEST_F(MenuRows, AnArrowClickStepsTheChoiceWithOneClickSound) {
    const std::vector<std::string> options{"Bas", "Moyen", "Haut"};
    const Rectangle row{10, 20, 300, 50};
    // Open: a value box 145 wide right-aligned; the left arrow is its first 30 pixels.
    // Framed: the value area starts at the row's middle.
    const struct {
        ui::MenuRowStyle style;
        Vector2 left;
    } arrows[] = {{ui::MenuRowStyle::Open, Vector2{310 - 145 + 10, 45}}, {ui::MenuRowStyle::Framed, Vector2{170, 45}}};
    // The open value box starts at 310 - 145 = 165, so x 175 is inside its left arrow; the framed
    // value area starts at 160, so 170 is too. Reset clears the press and release points of the
    // previous pass.
    for (const auto& arrow : arrows) {
        recorder = ui::UiDrawRecorder{};
        Reset();
        int result = 1;
        // The press frame must leave the index at 1; the step to 0 comes with the release. The
        // single click sound is counted over both frames.
        Pointer(arrow.left, true, true, false);
        UnloadImage(Frame([&] { result = ui::MenuChoiceRow(row, "Qualité", options, result, 1.0f, true, arrow.style); }));
        EXPECT_EQ(result, 1);
        Pointer(arrow.left, false, false, true);
        UnloadImage(Frame([&] { result = ui::MenuChoiceRow(row, "Qualité", options, result, 1.0f, true, arrow.style); }));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(recorder.clicks, 1);
    }
}

TEST_F(MenuRows, AToggleAcceptedFromTheKeyboardTogglesWithoutASound) {
    const Rectangle row{20, 20, 280, 40};
    KeyFocus(0, true);
    Pointer(Vector2{-1, -1}, false, false, false);
    bool toggled = false;
    Image shot = Frame([&] { toggled = ui::MenuToggleRow(row, "Plein écran", true, 1.0f); });
    EXPECT_TRUE(toggled);
    EXPECT_EQ(recorder.clicks, 0);
    // On: a 34 × 20 track right-aligned, its knob near the right end.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 300 - 10, 40), Color{255, 221, 151, 255}, 12));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 300 - 28, 40), Color{121, 89, 49, 255}, 12));
    UnloadImage(shot);
    KeyFocus(0, false);
    Pointer(Vector2{-1, -1}, false, false, false);
    shot = Frame([&] { toggled = ui::MenuToggleRow(row, "Plein écran", false, 1.0f); });
    EXPECT_FALSE(toggled);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 300 - 24, 40), Color{169, 188, 195, 255}, 12)) << "knob at the left end";
    UnloadImage(shot);
}

// The same button driven through the display server: the frame's pointer is
// what the window reports after the injected motion and button events.
class MenuRowsPointer : public MenuRows {
protected:
    void SetUp() override {
        MenuRows::SetUp();
        x11 = std::make_unique<X11Injector>();
        ASSERT_TRUE(x11->ok());
    }
    void TearDown() override {
        if (x11) {
            // The button's state belongs to the X server, not to the fixture: after a failed
            // assertion it could still be held down when the next test starts.
            x11->Button(1, false);
            x11->Sync();
        }
        x11.reset();
        MenuRows::TearDown();
    }
    // Polls until the window has seen the event; a loaded display server may
    // take long to deliver it.
    template <typename Seen>
    bool Until(Seen seen) {
        // Waits at least 20 seconds in total before giving up (4000 tries of 5 ms). It returns
        // without polling again once the event is seen, because raylib reports a pressed or
        // released edge only until the next poll.
        for (int i = 0; i < 4000; i++) {
            x11->Sync();
            PollInputEvents();
            if (seen()) return true;
            usleep(5000);
        }
        return false;
    }
    bool MoveTo(Vector2 at) {
        // The injector takes screen coordinates while tests use window coordinates, so the
        // window's origin is added. The comparison is in whole pixels because the pointer is moved
        // by whole pixels.
        const Vector2 window = GetWindowPosition();
        x11->MovePointer((int)(window.x + at.x), (int)(window.y + at.y));
        return Until([&] {
            const Vector2 p = GetMousePosition();
            return (int)p.x == (int)at.x && (int)p.y == (int)at.y;
        });
    }
    bool Press(bool down) {
        x11->Button(1, down);
        return Until([&] { return IsMouseButtonDown(MOUSE_BUTTON_LEFT) == down; });
    }
    // One frame from the window's own pointer state.
    Image ButtonFrame(bool* clicked) {
        // The pointer state is read before Frame runs, while the edge found by Press is still
        // fresh. BeginFrame is used instead of the Pointer helper, so the toolkit itself tracks
        // where the press began.
        ui::BeginFrame(GetMousePosition(), IsMouseButtonDown(MOUSE_BUTTON_LEFT),
                       IsMouseButtonPressed(MOUSE_BUTTON_LEFT), IsMouseButtonReleased(MOUSE_BUTTON_LEFT));
        return Frame([&] {
            *clicked = ui::MenuButton(kButton, "Jouer", 1.0f, true, false, true, ui::MenuIcon::None);
            ui::EndFrame();
        });
    }
    static constexpr Rectangle kButton{20, 20, 280, 90};
    std::unique_ptr<X11Injector> x11;
};

TEST_F(MenuRowsPointer, APressHeldShowsPressedCopperAndOnlyAPressAndReleaseInsideClick) {
    const Vector2 inside{160, 65}, outside{160, 200};
    // Starts as true, so the first EXPECT_FALSE also proves that the button's result was written.
    bool clicked = true;
    ASSERT_TRUE(MoveTo(inside));
    ASSERT_TRUE(Press(true));
    Image shot = ButtonFrame(&clicked);
    EXPECT_FALSE(clicked);
    // The probe is 100 pixels left of the pointer, clear of the cursor arrow that EndFrame can
    // draw there.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 65), ms::CopperPressed, 14)) << "held";
    UnloadImage(shot);
    ASSERT_TRUE(MoveTo(outside));
    UnloadImage(ButtonFrame(&clicked));
    ASSERT_TRUE(Press(false));
    UnloadImage(ButtonFrame(&clicked));
    EXPECT_FALSE(clicked) << "released outside";

    ASSERT_TRUE(Press(true));
    // This frame has to come before the move: it is the one that sees the press edge while the
    // pointer is outside. MoveTo polls again, which ends the edge.
    UnloadImage(ButtonFrame(&clicked));
    ASSERT_TRUE(MoveTo(inside));
    shot = ButtonFrame(&clicked);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 65), ms::CopperPressed, 14)) << "hovered with the button down";
    UnloadImage(shot);
    ASSERT_TRUE(Press(false));
    UnloadImage(ButtonFrame(&clicked));
    EXPECT_FALSE(clicked) << "pressed outside, released inside";
    // The count covers the whole test so far, so neither of the two incomplete clicks made a
    // sound.
    EXPECT_EQ(recorder.clicks, 0);

    // The pointer is still inside from the last move, so this press and release form the one
    // complete click.
    ASSERT_TRUE(Press(true));
    UnloadImage(ButtonFrame(&clicked));
    ASSERT_TRUE(Press(false));
    UnloadImage(ButtonFrame(&clicked));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(recorder.clicks, 1);
}

}  // namespace
}  // namespace zm_test
