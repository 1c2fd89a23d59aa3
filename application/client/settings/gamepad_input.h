#pragma once

// One pad turned into play and menu input: dead zones, held-button blocking
// across (re)starts, stick hysteresis and menu navigation with key repeat.

#include <array>

#include "application/client/view/ui_input.h"
#include "core/vec2.h"

namespace application::client {

// One raw reading of the first connected pad.
struct GamepadSample {
    bool connected = false;
    core::Vec2 left_stick;  // each axis nominally -1 to 1, y downwards
    core::Vec2 right_stick;
    std::array<bool, kPadButtonCount> buttons{};  // by PadButton; index 0 is never set
};

// The sampling state the input adapter keeps between frames.
class GamepadInput {
public:
    void Reset();
    // Allocates nothing: it runs every frame.
    GamepadFrame Update(const GamepadSample& sample, const GamepadSettings& settings, bool focused, bool gameplay,
                        double now);

    bool started = false;
    bool gameplay = false;
    bool stick_left_latched = false;
    bool stick_right_latched = false;
    std::array<bool, kPadButtonCount> previous{};
    // Held when sampling (re)started: ignored until released.
    std::array<bool, kPadButtonCount> blocked{};
    int repeat_direction = 0;  // 1 down, -1 up, 2 right, -2 left, 0 none
    double next_repeat_time = 0.0;
};

// Radial dead zone: the direction is kept and the length runs from 0 at the
// dead zone to 1 at full deflection.
core::Vec2 FilterGamepadStick(core::Vec2 stick, float deadzone);

// Folds the pad into gameplay input polled from keyboard and mouse.
void MergeGamepadInput(GameplayInput& input, const GamepadFrame& frame);

// Translated; an empty text for an action outside 0 to 8.
const char* PadActionLabel(int action);
// Translated; "Non affecté" for a button outside 0 to 16.
const char* PadButtonLabel(PadButton button);

}  // namespace application::client
