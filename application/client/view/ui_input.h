#pragma once

// The platform-neutral vocabulary of the input port: the UI keys and mouse
// buttons the client logic asks about, the gameplay bindings, and the
// per-frame gameplay and gamepad records.

#include <array>
#include <cstdint>

#include "core/vec2.h"

namespace application::client {

// Indices into the input adapter's key table. Letters and digits are the keys
// at those positions of the US layout, not characters.
enum class UiKey : uint8_t {
    Escape = 0,
    Enter = 1,
    Tab = 2,
    Backspace = 3,
    Delete = 4,
    Left = 5,
    Right = 6,
    Up = 7,
    Down = 8,
    PageUp = 9,
    PageDown = 10,
    LeftBracket = 11,
    RightBracket = 12,
    F1 = 13,
    F3 = 14,
    LeftControl = 15,
    RightControl = 16,
    LeftAlt = 17,
    RightAlt = 18,
    Space = 19,
    LeftShift = 20,
    RightShift = 21,
    A = 22,
    C = 23,
    D = 24,
    G = 25,
    I = 26,
    L = 27,
    P = 28,
    Q = 29,
    S = 30,
    W = 31,
    Y = 32,
    V = 33,
    Z = 34,
    Digit1 = 35,
    Digit2 = 36,
    Digit3 = 37,
    Digit4 = 38,
    Digit5 = 39,
    Digit6 = 40,
    Digit7 = 41,
};
inline constexpr int kUiKeyCount = 42;

enum class UiMouseButton : uint8_t {
    Primary = 0,
    Secondary = 1,
    Middle = 2,
    Extra1 = 3,
    Extra2 = 4,
    Extra3 = 5,
    Extra4 = 6,
};

enum class GameplayBinding : uint8_t {
    MoveLeft = 0,
    MoveRight = 1,
    Jump = 2,
    Scoreboard = 3,
    Pause = 4,
    DiagnosticsOverlay = 5,
    Fire = 6,
    Hook = 7,
    EmoteWheel = 8,
    SpectatePrevious = 9,
    SpectateNext = 10,
};
inline constexpr int kGameplayBindingCount = 11;

// Binding codes in the input port's numbering: below 1000 a keyboard key,
// 1000 and above a mouse button, 0 unbound.
inline constexpr int kMouseBindingBase = 1000;

struct GameplayKeyBindings {
    std::array<int, kGameplayBindingCount> codes{0, 0, 0, 0, 0, 0, 1000, 1001, 340, 263, 262};
    bool operator==(const GameplayKeyBindings&) const = default;
};

// What the player holds this frame. The layout is fixed at 32 bytes: the
// replays record it as it is.
struct GameplayInput {
    uint8_t moveLeft = 0;
    uint8_t moveRight = 0;
    uint8_t jump = 0;
    uint8_t hook = 0;
    uint8_t fire = 0;
    uint8_t portalA = 0;
    uint8_t portalB = 0;
    uint8_t portalModeToggle = 0;  // pressed this frame
    uint8_t scoreboard = 0;
    uint8_t emoteWheel = 0;
    float aimStickX = 0.0f;
    float aimStickY = 0.0f;
    uint8_t gamepad = 0;
    int8_t gamepadPageSwitch = 0;
    float mouseDeltaX = 0.0f;
    float mouseDeltaY = 0.0f;
};
static_assert(sizeof(GameplayInput) == 32);

// The pad's buttons in the order of the settings and the sample's table.
enum class PadButton : int32_t {
    None = 0,
    A = 1,
    B = 2,
    X = 3,
    Y = 4,
    LeftBumper = 5,
    RightBumper = 6,
    LeftTrigger = 7,
    RightTrigger = 8,
    View = 9,
    Menu = 10,
    LeftStick = 11,
    RightStick = 12,
    DpadUp = 13,
    DpadRight = 14,
    DpadDown = 15,
    DpadLeft = 16,
};
inline constexpr int kPadButtonCount = 17;  // None included

enum class PadAction : int32_t {
    MoveLeft = 0,
    MoveRight = 1,
    Jump = 2,
    AlternativeJump = 3,
    Fire = 4,
    Hook = 5,
    EmoteWheel = 6,
    Scoreboard = 7,
    Pause = 8,
};
inline constexpr int kPadActionCount = 9;
inline constexpr int kGamepadBindingCount = kPadActionCount;

struct GamepadSettings {
    bool enabled = false;
    float move_deadzone = 0.18f;
    float aim_deadzone = 0.18f;
    float trigger_threshold = 0.25f;
    // A PadButton per PadAction.
    std::array<int32_t, kGamepadBindingCount> bindings{16, 14, 5, 1, 8, 7, 6, 9, 10};
    bool operator==(const GamepadSettings&) const = default;
};

// What the pad did this frame, for play and for the menus.
struct GamepadFrame {
    bool connected = false;
    core::Vec2 aim;
    bool move_left = false;
    bool move_right = false;
    std::array<bool, kPadActionCount> action_down{};
    std::array<bool, kPadActionCount> action_pressed{};
    bool navigate_down = false;
    bool navigate_up = false;
    bool navigate_right = false;
    bool navigate_left = false;
    bool accept = false;
    bool back = false;  // B or Menu pressed this frame
    bool back_held = false;
    bool page_switch = false;
    PadButton pressed_button = PadButton::None;
};

}  // namespace application::client
