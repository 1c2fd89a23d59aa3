/*
 * Turns raw pad samples into a GamepadFrame with held and newly pressed actions, filtered sticks
 * and menu navigation. GamepadInput::Update remembers the last buttons, the blocked ones, the
 * stick latches and the repeat timer between calls, so it has to see samples in order, with a
 * clock that does not run back. MergeGamepadInput then adds the frame to gameplay input that may
 * already hold other devices' state.
 */
#include "application/client/settings/gamepad_input.h"

#include <algorithm>
#include <cmath>

#include "application/client/settings/client_settings.h"
#include "application/i18n.h"

namespace application::client {
namespace {

constexpr float kDefaultDeadzone = 0.18f;
constexpr float kDefaultTriggerThreshold = 0.25f;
constexpr float kMinDeadzone = 0.05f;
// Has to stay below 1, because FilterGamepadStick divides by 1 minus the dead zone.
constexpr float kMaxDeadzone = 0.5f;
constexpr float kMinTrigger = 0.05f;
constexpr float kMaxTrigger = 0.95f;
// Once the stick counts as left or right it takes less to keep it there.
constexpr float kStickEnter = 0.25f;
constexpr float kStickHold = 0.15f;
constexpr float kNavigateThreshold = 0.55f;
constexpr double kFirstRepeatDelay = 0.35;
constexpr double kRepeatInterval = 0.1;

constexpr int kDown = 1;
constexpr int kUp = -1;
constexpr int kRight = 2;
constexpr int kLeft = -2;

// Indexed by PadButton value, so the order has to match the enum. Entry 0 stands for no button and
// also serves values out of range.
constexpr std::array<const char*, kPadButtonCount> kButtonLabels = {
    "Non affecté",   "A / Croix",      "B / Cercle",   "X / Carré",  "Y / Triangle", "LB / L1",
    "RB / R1",       "LT / L2",        "RT / R2",      "View / Share", "Menu / Options", "Stick gauche",
    "Stick droit",   "Croix haut",     "Croix droite", "Croix bas",  "Croix gauche",
};

constexpr std::array<const char*, kPadActionCount> kActionLabels = {
    "Aller à gauche", "Aller à droite", "Sauter",     "Saut alternatif", "Tirer",
    "Grappin",        "Roue d'émotes",  "Scoreboard", "Pause",
};

float SanitizeRange(float value, float fallback, float low, float high) {
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

size_t Index(PadButton button) { return static_cast<size_t>(button); }

}  // namespace

GamepadSettings SanitizeGamepadSettings(GamepadSettings settings) {
    settings.move_deadzone = SanitizeRange(settings.move_deadzone, kDefaultDeadzone, kMinDeadzone, kMaxDeadzone);
    settings.aim_deadzone = SanitizeRange(settings.aim_deadzone, kDefaultDeadzone, kMinDeadzone, kMaxDeadzone);
    settings.trigger_threshold =
        SanitizeRange(settings.trigger_threshold, kDefaultTriggerThreshold, kMinTrigger, kMaxTrigger);
    // A binding out of range becomes 0, no button, which lets Update use the others as array
    // indexes unchecked. Two actions may share a button.
    for (int32_t& binding : settings.bindings) {
        if (binding < 0 || binding >= kPadButtonCount) binding = 0;
    }
    return settings;
}

core::Vec2 FilterGamepadStick(core::Vec2 stick, float deadzone) {
    if (!std::isfinite(stick.x) || !std::isfinite(stick.y)) return {};
    const core::Vec2 clamped{std::clamp(stick.x, -1.0f, 1.0f), std::clamp(stick.y, -1.0f, 1.0f)};
    const float length = std::sqrt(core::LengthSquared(clamped));
    const float zone = SanitizeRange(deadzone, kDefaultDeadzone, kMinDeadzone, kMaxDeadzone);
    if (length <= zone) return {};
    // The length rises from 0 at the edge of the dead zone to 1 at full tilt, and the direction is
    // kept. With a zone of 0.18, a tilt of 0.59 gives 0.41 / 0.82 = 0.5. A corner of (1, 1) is
    // 1.41 long, which std::min counts as 1, so the result has length 1.
    const float scale = (std::min(length, 1.0f) - zone) / ((1.0f - zone) * length);
    return clamped * scale;
}

void GamepadInput::Reset() { *this = GamepadInput{}; }

GamepadFrame GamepadInput::Update(const GamepadSample& sample, const GamepadSettings& given, bool focused,
                                  bool inGameplay, double now) {
    GamepadFrame frame;
    frame.connected = sample.connected;
    if (!sample.connected || !focused || !given.enabled) {
        Reset();
        return frame;
    }
    const GamepadSettings settings = SanitizeGamepadSettings(given);

    // Buttons already down on the first sample, or when menus and play change over, are blocked
    // until released. Otherwise the press that confirms a menu entry could also trigger an action
    // in play.
    if (!started || inGameplay != gameplay) {
        stick_left_latched = false;
        stick_right_latched = false;
        repeat_direction = 0;
        previous = sample.buttons;
        blocked = sample.buttons;
    }
    started = true;
    gameplay = inGameplay;

    std::array<bool, kPadButtonCount> held{};
    std::array<bool, kPadButtonCount> pressed{};
    for (size_t b = 1; b < kPadButtonCount; ++b) {
        if (!sample.buttons[b]) {
            blocked[b] = false;
            continue;
        }
        if (blocked[b]) continue;
        held[b] = true;
        pressed[b] = !previous[b];
    }
    // Updated only after the loop, which needs the former state to tell a new press from a held
    // button.
    previous = sample.buttons;

    for (size_t b = 1; b < kPadButtonCount; ++b) {
        if (pressed[b]) {
            frame.pressed_button = static_cast<PadButton>(b);
            break;
        }
    }

    for (size_t a = 0; a < kPadActionCount; ++a) {
        const int32_t button = settings.bindings[a];
        if (button <= 0) continue;
        frame.action_down[a] = held[static_cast<size_t>(button)];
        frame.action_pressed[a] = pressed[static_cast<size_t>(button)];
    }

    const core::Vec2 move = FilterGamepadStick(sample.left_stick, settings.move_deadzone);
    // Reads the latches before they are overwritten. A filtered tilt of 0.2 does not start a move
    // from rest, but keeps one going until it falls to 0.15.
    const float leftThreshold = stick_left_latched ? -kStickHold : -kStickEnter;
    const float rightThreshold = stick_right_latched ? kStickHold : kStickEnter;
    stick_left_latched = move.x < leftThreshold;
    stick_right_latched = move.x > rightThreshold;
    frame.move_left = stick_left_latched || frame.action_down[static_cast<size_t>(PadAction::MoveLeft)];
    frame.move_right = stick_right_latched || frame.action_down[static_cast<size_t>(PadAction::MoveRight)];

    frame.aim = FilterGamepadStick(sample.right_stick, settings.aim_deadzone);

    frame.accept = pressed[Index(PadButton::A)];
    frame.back = pressed[Index(PadButton::B)] || pressed[Index(PadButton::Menu)];
    frame.back_held = held[Index(PadButton::B)] || held[Index(PadButton::Menu)];
    frame.page_switch = pressed[Index(PadButton::DpadUp)] || pressed[Index(PadButton::DpadDown)];

    // Play keeps the menu's repeat timing untouched for the way back.
    if (inGameplay) return frame;

    int direction = 0;
    // Only one direction counts, tested in this order, so a diagonal past both thresholds moves
    // vertically. Positive y is down.
    if (held[Index(PadButton::DpadDown)] || move.y > kNavigateThreshold) {
        direction = kDown;
    } else if (held[Index(PadButton::DpadUp)] || move.y < -kNavigateThreshold) {
        direction = kUp;
    } else if (held[Index(PadButton::DpadRight)] || move.x > kNavigateThreshold) {
        direction = kRight;
    } else if (held[Index(PadButton::DpadLeft)] || move.x < -kNavigateThreshold) {
        direction = kLeft;
    }

    bool navigate = false;
    // A new direction acts at once. Held from 2.0 s, it acts again from 2.35 s and then 2.45 s.
    // Each delay runs from `now`, so a slow frame does not cause a burst.
    if (direction != 0) {
        if (direction != repeat_direction) {
            navigate = true;
            next_repeat_time = now + kFirstRepeatDelay;
        } else if (now >= next_repeat_time) {
            navigate = true;
            next_repeat_time = now + kRepeatInterval;
        }
    }
    if (navigate) {
        frame.navigate_down = direction == kDown;
        frame.navigate_up = direction == kUp;
        frame.navigate_right = direction == kRight;
        frame.navigate_left = direction == kLeft;
    }
    // Storing 0 on release makes the same direction act at once when pressed again.
    repeat_direction = direction;
    return frame;
}

// The merged fields are set but not cleared, so an idle pad cannot cancel a key that is down.
void MergeGamepadInput(GameplayInput& input, const GamepadFrame& frame) {
    const auto down = [&](PadAction action) { return frame.action_down[static_cast<size_t>(action)]; };
    const auto merge = [](uint8_t& field, bool value) {
        if (value) field = 1;
    };
    merge(input.moveLeft, frame.move_left);
    merge(input.moveRight, frame.move_right);
    merge(input.jump, down(PadAction::Jump) || down(PadAction::AlternativeJump));
    merge(input.fire, down(PadAction::Fire));
    merge(input.hook, down(PadAction::Hook));
    merge(input.scoreboard, down(PadAction::Scoreboard));
    merge(input.emoteWheel, down(PadAction::EmoteWheel));
    input.gamepadPageSwitch = frame.page_switch ? 1 : 0;
    // Mouse movement in this frame wins, and the stick fields keep what they held.
    if (input.mouseDeltaX == 0.0f && input.mouseDeltaY == 0.0f) {
        input.aimStickX = frame.aim.x;
        input.aimStickY = frame.aim.y;
    }
}

const char* PadActionLabel(int action) {
    if (action < 0 || action >= kPadActionCount) return "";
    return i18n::Translate(kActionLabels[static_cast<size_t>(action)]);
}

const char* PadButtonLabel(PadButton button) {
    const int value = static_cast<int>(button);
    if (value < 0 || value >= kPadButtonCount) return i18n::Translate(kButtonLabels[0]);
    return i18n::Translate(kButtonLabels[static_cast<size_t>(value)]);
}

}  // namespace application::client
