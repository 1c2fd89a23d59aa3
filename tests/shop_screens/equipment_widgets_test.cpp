// The colour chip and the "Modifier" button in a window under scripted
// pointer and keyboard input, with their parts found at the pixels their
// rectangles give.

#include <gtest/gtest.h>

#include <functional>

#include "infra/ui/pages/equipment_widgets.h"
#include "infra/ui/toolkit/menu_style.h"
#include "tests/menu_header/menu_window.h"

namespace zm_equipment_widgets_test {

namespace ac = application::client;
using infra::ui::equipment::ColorChip;
using infra::ui::equipment::EditAction;

// The chip spans x 100 to 220 and y 100 to 164. The point (160, 130) used for clicks is inside it
// and (400, 300) is well outside.
constexpr Rectangle kChip{100, 100, 120, 64};

// The base window is set up first, then the recorder is installed as the sink for draws. It stays
// the same through a test, so its click count and recorded texts add up over successive Run and
// Accept calls. Tests therefore compare clicks with a running total.
class EquipmentWidgets : public zm_menu_test::MenuWindow {
protected:
    void SetUp() override {
        MenuWindow::SetUp();
        infra::ui::SetUiDrawRecorder(&recorder);
    }
    // Whether the widget answered true on any of the frames.
    bool Run(const std::vector<Input>& frames, const std::function<bool()>& widget) {
        bool activated = false;
        // The widget is called before the || looks at the earlier result. With the operands
        // swapped, a true answer would stop later frames from drawing the widget or showing it
        // their input. The image that Frame returns is freed at once, as only the answer matters
        // here.
        for (const Input& in : frames) UnloadImage(Frame(view, in, [&] { activated = widget() || activated; }));
        return activated;
    }
    // One frame of input each: a full click needs a Press frame followed by a Release frame.
    static Input Press(float x, float y) { return Input{x, y, true, true, false, false}; }
    static Input Release(float x, float y) { return Input{x, y, false, false, true, false}; }
    // This writes shared menu state, so it is called inside the frame's callback, just before the
    // widget reads the focus.
    static void ShowFocus(int index) {
        auto& m = infra::ui::MenuInteractionState();
        m.focusShown = true;
        m.focusIndex = index;
    }

    ac::MenuViewState view;
    infra::ui::UiDrawRecorder recorder;
};

TEST_F(EquipmentWidgets, AChipIsActivatedOnlyByAPressAndReleaseBothInsideIt) {
    Open(640, 360, false);
    const auto chip = [] { return ColorChip(kChip, 4, false, true, 1.0f); };
    const float cx = kChip.x + 60, cy = kChip.y + 30;
    // The two half-clicks come before the full one, so a wrongly counted click would already show
    // in the zero below.
    EXPECT_FALSE(Run({Press(cx, cy), Release(400, 300)}, chip));
    EXPECT_FALSE(Run({Press(400, 300), Release(cx, cy)}, chip));
    EXPECT_EQ(recorder.clicks, 0);
    EXPECT_TRUE(Run({Press(cx, cy), Release(cx, cy)}, chip));
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(EquipmentWidgets, AChipClippedAwayIsStillAcceptedFromTheKeyboard) {
    Open(640, 360, false);
    const auto clipped = [] {
        infra::ui::FrameContext& frame = infra::ui::GetFrameContext();
        // The clip is raised just around the chip and lowered again, so nothing else in the frame
        // is cut.
        frame.clipActive = true;
        frame.clip = Rectangle{0, 0, 50, 50};  // the chip lies outside the scroll area
        const bool activated = ColorChip(kChip, 4, false, true, 1.0f);
        frame.clipActive = false;
        return activated;
    };
    const float cx = kChip.x + 60, cy = kChip.y + 30;
    // The same two frames activate an unclipped chip in the test above; here the clip leaves the
    // pointer nothing to hit.
    EXPECT_FALSE(Run({Press(cx, cy), Release(cx, cy)}, clipped));
    bool accepted = false;
    // The chip is the sole control in the frame, so it has focus index 0.
    Accept(view, 0, [&] { accepted = clipped(); });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(recorder.clicks, 1);
}

TEST_F(EquipmentWidgets, AChipShowsItsAccentStripSelectionBarAndFocusOutline) {
    Open(640, 360, false);
    const infra::ui::equipment::ChipPalette sapphire = infra::ui::equipment::ChipColours(12);
    const Color backdrop = zm_menu_test::kBackdrop;
    // The bar covers rows 161 to 163 and this gives its middle row, 162.
    const int barY = (int)(kChip.y + kChip.height - 2);  // inside the 3-pixel bar
    const int middle = (int)(kChip.x + kChip.width / 2);

    Image plain = Frame(view, [&] { ColorChip(kChip, 12, false, true, 1.0f); });
    // The chip is 120 wide, so 0.18 * 116 = 20.88 and the cap of 11 wins. The sample column is 220
    // - 2 - 5.5, cut to 212, the middle of the strip.
    const float strip = std::min(11.0f, 0.18f * (kChip.width - 4));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(plain, (int)(kChip.x + kChip.width - 2 - strip / 2), (int)kChip.y + 13),
                                   sapphire.accent));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(plain, middle, barY), backdrop));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(plain, middle, (int)kChip.y), backdrop));
    UnloadImage(plain);

    Image selected = Frame(view, [&] {
        ShowFocus(0);
        ColorChip(kChip, 12, true, false, 1.0f);
    });
    // Row 161 still belongs to the bar.
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(selected, middle, barY - 1), infra::ui::menu_style::Accent));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(selected, middle, (int)kChip.y), Color{255, 242, 220, 255}));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(selected, (int)kChip.x, (int)kChip.y + 40), Color{255, 242, 220, 255}));
    UnloadImage(selected);
    // The fourth argument went from true to false between the two frames, which is what brings the
    // lock; it must be the last icon drawn.
    const auto icons = recorder.OfKind(infra::ui::UiDrawKind::Icon);
    ASSERT_FALSE(icons.empty());  // the lock of a colourway not owned
    EXPECT_EQ(icons.back().id, static_cast<int>(infra::ui::MenuIcon::Lock));
    EXPECT_NE(recorder.FindText("SAPPHIRE"), nullptr);
}

TEST_F(EquipmentWidgets, AColourwayAboveTheTableDrawsAsClassic) {
    Open(640, 360, false);
    UnloadImage(Frame(view, [&] { ColorChip(kChip, 20, false, true, 1.0f); }));
    EXPECT_NE(recorder.FindText("CLASSIC"), nullptr);
    // A tolerance of 0 asks for the exact fallback colour, not a near one.
    EXPECT_TRUE(zm_test::ColorNear(infra::ui::equipment::ChipColours(20).accent, Color{0x2F, 0xE9, 0xF3, 255}, 0));
}

TEST_F(EquipmentWidgets, TheEditButtonReadsModifierAndAnswersClicksAndAccepts) {
    Open(640, 360, false);
    // The button spans x 100 to 280 and y 200 to 244, so (190, 222) is its centre and (500, 330)
    // lies outside.
    const Rectangle button{100, 200, 180, 44};
    const auto edit = [&] { return EditAction(button, 1.0f); };
    EXPECT_TRUE(Run({Press(190, 222), Release(190, 222)}, edit));
    EXPECT_NE(recorder.FindText("Modifier"), nullptr);
    EXPECT_FALSE(Run({Press(190, 222), Release(500, 330)}, edit));
    bool accepted = false;
    Accept(view, 0, [&] { accepted = edit(); });
    EXPECT_TRUE(accepted);
    // One click from the pointer and one from the keyboard; the press released outside adds none.
    EXPECT_EQ(recorder.clicks, 2);
}

}  // namespace zm_equipment_widgets_test
