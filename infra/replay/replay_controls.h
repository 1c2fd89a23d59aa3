#pragma once

// The playback bar's layout and the click tracking of its buttons: pure
// functions of the window size and the pointer, shared by the player's input
// handling and the bar's drawing.

#include "core/vec2.h"

namespace infra::replay {

// A screen rectangle in pixels, the drawing library's Rectangle by value.
struct ControlsRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct ControlsLayout {
    ControlsRect bar;
    ControlsRect playButton;
    ControlsRect clock;
    ControlsRect previousButton;
    ControlsRect cameraLabel;
    ControlsRect nextButton;
    ControlsRect backButton;
    ControlsRect timeline;
    ControlsRect hint;
};

// The bar scales with the window, never above its size at 640 x 240.
ControlsLayout Controls(int screenWidth, int screenHeight);

// Left and top edges inside, right and bottom edges outside.
bool RectContains(const ControlsRect& rect, core::Vec2 point);

}  // namespace infra::replay

namespace infra {

// The primary button as the bar sees it: a button fires on release, only
// when the press began on it too and the pointer never left the window. The
// press and the release count where they were made, which a slow frame may
// see apart from where the pointer is now.
struct PointerClickTracker {
    core::Vec2 position;
    core::Vec2 pressOrigin;
    core::Vec2 releasePoint;
    bool armed = false;
    bool down = false;
    bool pressed = false;
    bool clicked = false;

    void Update(core::Vec2 pointer, bool inside, bool buttonPressed, bool buttonDown, bool buttonReleased,
                core::Vec2 pressPoint, core::Vec2 releasePoint);
    // The press and release where the pointer is.
    void Update(core::Vec2 pointer, bool inside, bool buttonPressed, bool buttonDown, bool buttonReleased);
    bool Clicked(float x, float y, float width, float height) const;
};

}  // namespace infra
