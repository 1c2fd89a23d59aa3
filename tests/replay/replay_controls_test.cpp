/*
 * Checks where the replay controls are placed for several window sizes, and when a press and
 * release count as a click on one of them. The first test recomputes each rectangle from a scale
 * and a panel width given per window. The second feeds pointer steps to a click tracker and asks
 * it about rectangles taken from the same layout call.
 */
#include <gtest/gtest.h>

#include "infra/replay/replay_controls.h"

namespace {

using infra::replay::Controls;
using infra::replay::ControlsRect;

TEST(ReplayControls, TheBarScalesWithTheWindowUpToItsSizeAt640By240) {
    struct Case {
        int width, height;
        float s, panel;
    };
    // The scale is the smaller of width / 640 and height / 240, capped at 1: 400 by 240 gives
    // 0.625 and 640 by 120 gives 0.5. The panel is 0.38 of the width but at most 320 times the
    // scale. At 640 by 120 that is 243.2 against 160, so 160 wins; at 1920 wide it stops at 320.
    const Case cases[] = {
        {640, 240, 1.0f, 243.2f}, {320, 240, 0.5f, 121.6f}, {1920, 1080, 1.0f, 320.0f},
        {400, 240, 0.625f, 152.0f}, {640, 120, 0.5f, 160.0f}, {200, 600, 0.3125f, 76.0f},
    };
    for (const Case& c : cases) {
        const auto layout = Controls(c.width, c.height);
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height), s = c.s;
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Worked out from the bottom and the right edge. For 640 by 240 the bar starts at 154, the
        // row at 160, the back button at 544 and the camera panel at 544 - 8 - 243.2 = 292.8. The
        // clock takes what remains and ends 8 scaled units before the panel.
        const float top = h - 86 * s, row = top + 6 * s, right = w - 96 * s, left = right - 8 * s - c.panel;
        const std::pair<ControlsRect, ControlsRect> expected[] = {
            {layout.bar, {0, top, w, 86 * s}},
            {layout.playButton, {16 * s, row, 92 * s, 28 * s}},
            {layout.clock, {118 * s, row, left - 126 * s, 28 * s}},
            {layout.previousButton, {left, row, 30 * s, 28 * s}},
            {layout.cameraLabel, {left + 34 * s, row, c.panel - 68 * s, 28 * s}},
            {layout.nextButton, {left + c.panel - 30 * s, row, 30 * s, 28 * s}},
            {layout.backButton, {right, row, 80 * s, 28 * s}},
            {layout.timeline, {16 * s, top + 38 * s, w - 32 * s, 24 * s}},
            {layout.hint, {16 * s, top + 63 * s, w - 32 * s, 19 * s}},
        };
        for (const auto& [got, want] : expected) {
            EXPECT_NEAR(got.x, want.x, 1e-3f);
            EXPECT_NEAR(got.y, want.y, 1e-3f);
            EXPECT_NEAR(got.width, want.width, 1e-3f);
            EXPECT_NEAR(got.height, want.height, 1e-3f);
        }
    }
}

// The pointer input of one frame: where it is, whether it is inside the window, and whether the
// button went down, is held or came up.
struct Step {
    core::Vec2 pointer;
    bool inside, pressed, down, released;
};

// Returns the answer for the last step alone, so the release has to be the final step given.
bool ClickedAfter(std::initializer_list<Step> steps, const ControlsRect& button) {
    infra::PointerClickTracker tracker;
    bool clicked = false;
    for (const Step& step : steps) {
        tracker.Update(step.pointer, step.inside, step.pressed, step.down, step.released);
        clicked = tracker.Clicked(button.x, button.y, button.width, button.height);
        // The press is dropped after the click was asked for. Clearing it earlier would lose the
        // click in the release step, where the button is no longer down; keeping it would let a
        // later release use an old press.
        if (!tracker.down) tracker.armed = false;
    }
    return clicked;
}

TEST(ReplayControls, AButtonFiresOnlyForAPressAndReleaseOnItInsideTheWindow) {
    const auto layout = Controls(640, 240);
    const core::Vec2 back{layout.backButton.x + 4, layout.backButton.y + 4};
    const core::Vec2 next{layout.nextButton.x + 4, layout.nextButton.y + 4};
    const core::Vec2 corner{layout.backButton.x + layout.backButton.width, layout.backButton.y};
    EXPECT_TRUE(ClickedAfter({{back, true, true, true, false}, {back, true, false, false, true}}, layout.backButton));
    // Pressed on one button and released on another, the click belongs to neither of them.
    EXPECT_FALSE(ClickedAfter({{back, true, true, true, false}, {next, true, false, false, true}}, layout.backButton));
    EXPECT_FALSE(ClickedAfter({{back, true, true, true, false}, {next, true, false, false, true}}, layout.nextButton));
    // Leaving the window with the button held cancels the press, even though the release is back
    // on the same button.
    EXPECT_FALSE(ClickedAfter({{back, true, true, true, false}, {back, false, false, true, false},
                               {back, true, false, false, true}},
                              layout.backButton));
    // The right edge lies outside.
    EXPECT_FALSE(ClickedAfter({{corner, true, true, true, false}, {corner, true, false, false, true}}, layout.backButton));
    infra::PointerClickTracker tracker;
    // Press and release may arrive in a single update. The click is still refused here, because a
    // button of zero width contains no point.
    tracker.Update(back, true, true, true, true);
    EXPECT_FALSE(tracker.Clicked(back.x - 1, back.y - 1, 0.0f, 5.0f));

    // A slow frame's click where it was made, the pointer gone on to the next button.
    infra::PointerClickTracker slow;
    // The last two points tell where the press and the release happened. Each update has "back" as
    // the point of its own event and "next" as the other, so using the current pointer or the
    // wrong point would pick the wrong button.
    slow.Update(next, true, true, true, false, back, next);
    slow.Update(next, true, false, false, true, next, back);
    EXPECT_TRUE(slow.Clicked(layout.backButton.x, layout.backButton.y, layout.backButton.width,
                             layout.backButton.height));
    EXPECT_FALSE(slow.Clicked(layout.nextButton.x, layout.nextButton.y, layout.nextButton.width,
                              layout.nextButton.height));
}

}  // namespace
