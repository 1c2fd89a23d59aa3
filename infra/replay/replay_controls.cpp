/*
 * Places the playback bar's parts for a window size and turns the mouse button's state into clicks
 * on them. Controls derives its rectangles from one scale factor, so they shrink together.
 * PointerClickTracker must get one Update per frame before Clicked is asked, since Update
 * overwrites the click flag and the release point that Clicked tests through RectContains.
 */
#include "infra/replay/replay_controls.h"

#include <algorithm>

namespace infra::replay {

// The row is laid out from both ends and the clock takes what is left. At 640 x 240 the scale is
// 1, the panel 0.38 * 640 = 243.2 wide and its left edge 544 - 8 - 243.2 = 292.8; the clock then
// runs from 118 to 284.8, 8 pixels short of it.
ControlsLayout Controls(int screenWidth, int screenHeight) {
    const float w = static_cast<float>(screenWidth);
    const float h = static_cast<float>(screenHeight);
    const float s = std::min({h / 240.0f, w / 640.0f, 1.0f});
    const float top = h - 86.0f * s;
    const float row = top + 6.0f * s;
    const float panel = std::clamp(0.38f * w, 180.0f * s, 320.0f * s);
    const float right = w - 96.0f * s;
    const float left = right - 8.0f * s - panel;
    ControlsLayout layout;
    layout.bar = {0.0f, top, w, 86.0f * s};
    layout.playButton = {16.0f * s, row, 92.0f * s, 28.0f * s};
    layout.clock = {118.0f * s, row, left - 126.0f * s, 28.0f * s};
    layout.previousButton = {left, row, 30.0f * s, 28.0f * s};
    layout.cameraLabel = {left + 34.0f * s, row, panel - 68.0f * s, 28.0f * s};
    layout.nextButton = {left + panel - 30.0f * s, row, 30.0f * s, 28.0f * s};
    layout.backButton = {right, row, 80.0f * s, 28.0f * s};
    layout.timeline = {16.0f * s, top + 38.0f * s, w - 32.0f * s, 24.0f * s};
    layout.hint = {16.0f * s, top + 63.0f * s, w - 32.0f * s, 19.0f * s};
    return layout;
}

bool RectContains(const ControlsRect& rect, core::Vec2 point) {
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

}  // namespace infra::replay

namespace infra {

void PointerClickTracker::Update(core::Vec2 pointer, bool inside, bool buttonPressed, bool buttonDown,
                                 bool buttonReleased, core::Vec2 pressPoint, core::Vec2 releaseAt) {
    position = pointer;
    // The press and the release are tested where they were made: a slow frame
    // that also sees the pointer move on still hits the button under the press.
    releasePoint = buttonReleased ? releaseAt : pointer;
    clicked = false;
    down = inside && buttonDown;
    pressed = inside && buttonPressed;
    if (inside) {
        if (buttonPressed) {
            armed = true;
            pressOrigin = pressPoint;
        }
        if (buttonReleased) clicked = armed;
    } else {
        // Leaving the window drops the press, so coming back with the button still held and
        // releasing it clicks nothing.
        armed = false;
    }
}

void PointerClickTracker::Update(core::Vec2 pointer, bool inside, bool buttonPressed, bool buttonDown,
                                 bool buttonReleased) {
    Update(pointer, inside, buttonPressed, buttonDown, buttonReleased, pointer, pointer);
}

bool PointerClickTracker::Clicked(float x, float y, float width, float height) const {
    // Written as !(width > 0) so that a NaN size is refused along with zero and negative ones.
    if (!clicked || !(width > 0.0f) || !(height > 0.0f)) return false;
    const replay::ControlsRect rect{x, y, width, height};
    return replay::RectContains(rect, releasePoint) && replay::RectContains(rect, pressOrigin);
}

}  // namespace infra
