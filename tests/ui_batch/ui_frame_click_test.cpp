// The click rule across frames in a real window: the press origin kept from
// the frame of the press, the release point of the frame of the release.

#include <unistd.h>

#include <cmath>
#include <memory>
#include <utility>

#include "infra/ui/toolkit/ui_frame.h"
#include "tests/raylib/x11_inject.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

// Covers x 10 to 110 and y 10 to 40, with the far edges excluded, so x 30 is on it, x 200 is off
// it and x 110 just misses.
constexpr Rectangle kClickButton{10, 10, 100, 30};

// Without a window manager the keyboard focus follows the pointer.
class UiFrameClicks : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        x11 = std::make_unique<X11Injector>();
        ASSERT_TRUE(x11->ok());
        // The pointer is moved in screen coordinates, so the window's own position is added to
        // reach its middle.
        const Vector2 window = GetWindowPosition();
        x11->MovePointer((int)window.x + kWidth / 2, (int)window.y + kHeight / 2);
        // Focus arrives asynchronously, so events are pumped until it does; 4000 waits of 5 ms
        // bound this at about 20 seconds.
        for (int i = 0; i < 4000 && !IsWindowFocused(); i++) {
            x11->Sync();
            PollInputEvents();
            usleep(5000);
        }
        ASSERT_TRUE(IsWindowFocused());
        // The context is global, so whatever the wait above left in it is dropped before the test
        // body runs.
        ui::GetFrameContext() = ui::FrameContext{};
    }
    void TearDown() override {
        ui::GetFrameContext() = ui::FrameContext{};
        x11.reset();
        UiTest::TearDown();
    }
    struct Step {
        Vector2 pointer;
        bool down, pressed, released;
    };
    // The frames in order; whether the last one clicks the button.
    static bool ClicksAfter(std::initializer_list<Step> steps) {
        // A fresh context for each sequence, so a press origin left by the previous one cannot
        // turn this one into a click.
        ui::GetFrameContext() = ui::FrameContext{};
        for (const Step& s : steps) ui::BeginFrame(s.pointer, s.down, s.pressed, s.released);
        // Asked only after the last frame: a click completed in an earlier step would not show in
        // the result.
        return ui::IsWidgetClicked(kClickButton);
    }
    std::unique_ptr<X11Injector> x11;
};

TEST_F(UiFrameClicks, PressAndReleaseAcrossFrames) {
    // The point off the button is still within the window, while the negative x is beyond it;
    // dragging to the first keeps the press alive, dragging to the second ends it.
    const Vector2 on{30, 25}, off{200, 25}, outside{-5, 25}, nan{NAN, 25};
    EXPECT_TRUE(ClicksAfter({{on, true, true, false}, {off, true, false, false}, {on, false, false, true}}))
        << "dragged off and back";
    EXPECT_FALSE(ClicksAfter({{on, true, true, false}, {off, false, false, true}})) << "released off the button";
    EXPECT_FALSE(ClicksAfter({{off, true, true, false}, {on, false, false, true}})) << "pressed off the button";
    EXPECT_TRUE(ClicksAfter({{on, false, true, true}})) << "pressed and released in one frame";
    EXPECT_TRUE(ClicksAfter({{off, true, true, false}, {on, false, true, true}}))
        << "a press and release in one frame take this frame's origin";
    EXPECT_FALSE(ClicksAfter({{on, true, true, false}, {outside, true, false, false}, {on, false, false, true}}))
        << "the pointer leaving the window ends the press";
    EXPECT_FALSE(ClicksAfter({{on, true, true, false}, {nan, true, false, false}, {on, false, false, true}}))
        << "a NaN position is outside";
    EXPECT_FALSE(ClicksAfter({{Vector2{110, 25}, false, true, true}})) << "the right edge is outside";
    EXPECT_TRUE(ClicksAfter({{Vector2{10, 10}, false, true, true}})) << "the left and top edges are inside";

    // A slow frame's press and release where they were made, the pointer gone on.
    const auto heldFrames = [](Vector2 pointer, Vector2 press, Vector2 release) {
        ui::GetFrameContext() = ui::FrameContext{};
        // The last two arguments are the press and release points. The one whose event did not
        // happen in that frame is just given the pointer.
        ui::BeginFrame(pointer, true, true, false, press, pointer);
        // Read before the next BeginFrame, which replaces this frame's press with the release.
        const bool pressed = ui::IsWidgetPressed(kClickButton);
        ui::BeginFrame(pointer, false, false, true, pointer, release);
        return std::make_pair(pressed, ui::IsWidgetClicked(kClickButton));
    };
    EXPECT_EQ(heldFrames(off, on, on), std::make_pair(true, true)) << "the pointer moved on after the click";
    EXPECT_EQ(heldFrames(on, off, on), std::make_pair(false, false)) << "pressed off, the pointer on it now";
    EXPECT_EQ(heldFrames(on, on, off), std::make_pair(true, false)) << "released off, the pointer back on it";

    // Only x is NaN here, yet both coordinates become -1: the position is replaced as a whole.
    ui::BeginFrame(nan, false, false, false);
    EXPECT_EQ(ui::GetFrameContext().position.x, -1.0f);
    EXPECT_EQ(ui::GetFrameContext().position.y, -1.0f);
}

}  // namespace
}  // namespace zm_test
