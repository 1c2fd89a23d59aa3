/*
 * Takes one snapshot of keyboard, mouse and gamepad in BeginFrame, from which most queries then
 * answer, so readers within a frame agree. Mouse buttons pass a filter that hides those already
 * held when the pointer becomes usable. Gameplay input, typed text, dropped files and the
 * clipboard are read when asked for instead. After a modal dialog ResetAfterModalDialog empties
 * the snapshot and makes the next BeginFrame report nothing, so BeginFrame has to run once a
 * frame, before the queries.
 */
#include "infra/client_platform/raylib_input_adapter.h"

#include "infra/client_platform/shell_target.h"
#include "infra/input/gameplay_bindings.h"
#include "infra/input/pointer_input.h"
#include "raylib_core/raylib.h"

namespace infra::adapters {
namespace {

using application::client::GameplayBinding;
using application::client::kGameplayBindingCount;
using application::client::kMouseBindingBase;
using application::client::kUiKeyCount;
using application::client::PadButton;
using application::client::UiKey;

// raylib key code of each UiKey, in UiKey order.
constexpr int kUiKeyCodes[kUiKeyCount] = {
    KEY_ESCAPE, KEY_ENTER, KEY_TAB, KEY_BACKSPACE, KEY_DELETE, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN,
    KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_LEFT_BRACKET, KEY_RIGHT_BRACKET, KEY_F1, KEY_F3, KEY_LEFT_CONTROL,
    KEY_RIGHT_CONTROL, KEY_LEFT_ALT, KEY_RIGHT_ALT, KEY_SPACE, KEY_LEFT_SHIFT, KEY_RIGHT_SHIFT, KEY_A, KEY_C,
    KEY_D, KEY_G, KEY_I, KEY_L, KEY_P, KEY_Q, KEY_S, KEY_W, KEY_Y, KEY_V, KEY_Z, KEY_ONE, KEY_TWO, KEY_THREE,
    KEY_FOUR, KEY_FIVE, KEY_SIX, KEY_SEVEN,
};

// raylib gamepad button of each PadButton; the triggers may read the axes instead.
constexpr int kPadButtonSource[application::client::kPadButtonCount] = {
    -1,
    GAMEPAD_BUTTON_RIGHT_FACE_DOWN,
    GAMEPAD_BUTTON_RIGHT_FACE_RIGHT,
    GAMEPAD_BUTTON_RIGHT_FACE_LEFT,
    GAMEPAD_BUTTON_RIGHT_FACE_UP,
    GAMEPAD_BUTTON_LEFT_TRIGGER_1,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_1,
    GAMEPAD_BUTTON_LEFT_TRIGGER_2,
    GAMEPAD_BUTTON_RIGHT_TRIGGER_2,
    GAMEPAD_BUTTON_MIDDLE_LEFT,
    GAMEPAD_BUTTON_MIDDLE_RIGHT,
    GAMEPAD_BUTTON_LEFT_THUMB,
    GAMEPAD_BUTTON_RIGHT_THUMB,
    GAMEPAD_BUTTON_LEFT_FACE_UP,
    GAMEPAD_BUTTON_LEFT_FACE_RIGHT,
    GAMEPAD_BUTTON_LEFT_FACE_DOWN,
    GAMEPAD_BUTTON_LEFT_FACE_LEFT,
};

constexpr int kGamepadSlots = 4;
constexpr char kUnnamedGamepad[] = "Manette";

// Compares only what maps buttons to actions; a changed trigger threshold does not count as a new
// mapping.
bool SameBindingSettings(const application::client::GamepadSettings& a,
                         const application::client::GamepadSettings& b) {
    return a.enabled == b.enabled && a.bindings == b.bindings;
}

// Bytes the code point takes in UTF-8, for example 2 for U+00E9 and 3 for U+20AC. It expects a
// valid code point.
size_t Utf8Length(int cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

RaylibInputAdapter::RaylibInputAdapter() = default;

// The order matters: the gamepad comes first because its pause action is merged into the bindings,
// and the mouse filter runs before binding capture, which accepts only filtered clicks.
void RaylibInputAdapter::BeginFrame() {
    bool focused = IsWindowFocused();
    bool pointerActive = false;
    if (focused && !resetPending_) {
        SnapshotGamepad(true);
        infra::RefreshMouseCursor();
        // While captured, pointerActive stays false, so the interface sees no buttons and no
        // pointer position.
        if (infra::IsMouseCaptured()) {
            pointerInside_ = false;
        } else {
            pointerInside_ = infra::IsPointerInsideWindow();
            pointerActive = true;
        }
        // Keys count while the mouse is captured too: the game reads them.
        for (int k = 0; k < kUiKeyCount; ++k) {
            keyDown_[k] = ::IsKeyDown(kUiKeyCodes[k]);
            keyPressed_[k] = ::IsKeyPressed(kUiKeyCodes[k]);
        }
    } else {
        // Cleared here, so a pending reset silences one frame only.
        resetPending_ = false;
        SnapshotGamepad(false);
        infra::RefreshMouseCursor();
        pointerInside_ = false;
        keyDown_.fill(false);
        keyPressed_.fill(false);
        // Makes the rest of the frame treat a pending reset like lost focus: no bindings, no wheel
        // and no binding capture.
        focused = false;
    }

    // Filters each button through blocked_ and previousDown_. Say a button is held while capture
    // ends: the first active frame finds previousActive_ false and blocks it, later frames keep it
    // blocked, and letting go clears the block without reporting a release. The next press is
    // reported normally.
    std::array<bool, kMouseButtonCount> filteredPressed{};
    mouseReport_.fill(false);
    for (int b = 0; b < kMouseButtonCount; ++b) {
        const bool down = ::IsMouseButtonDown(b);
        const bool pressed = ::IsMouseButtonPressed(b);
        const bool released = ::IsMouseButtonReleased(b);
        bool reportDown = false;
        bool reportPressed = false;
        bool reportReleased = false;
        if (pointerActive && pointerInside_) {
            if (down && (!previousActive_ || blocked_[b])) {
                blocked_[b] = true;
                previousDown_[b] = false;
            } else if (down) {
                reportDown = true;
                reportPressed = pressed;
                // Down and released together mean the button went up and down again since the last
                // frame; the release counts only if the filter had reported the button down
                // before.
                reportReleased = released && previousDown_[b];
                previousDown_[b] = true;
            } else {
                blocked_[b] = false;
                // A click shorter than a frame is already up here, yet its press is still
                // reported.
                reportPressed = pressed;
                reportReleased = released && previousDown_[b];
                previousDown_[b] = false;
            }
        } else {
            // A button held outside the window is blocked, so dragging it in does not click.
            // Dragging out while holding forgets the press, and no release is reported.
            blocked_[b] = down;
            previousDown_[b] = false;
        }
        filteredPressed[b] = reportPressed;
        // mouseReport_ holds three runs of n interface buttons: button b is down at b, pressed at
        // n + b and released at 2n + b. Further buttons only feed filteredPressed.
        if (b < kUiMouseButtonCount) {
            mouseReport_[b] = reportDown;
            mouseReport_[kUiMouseButtonCount + b] = reportPressed;
            mouseReport_[2 * kUiMouseButtonCount + b] = reportReleased;
        }
    }
    // Set after the loop, since every button must be compared with the previous frame's value.
    previousActive_ = pointerActive;

    for (int b = 0; b < kGameplayBindingCount; ++b) {
        bindingPressed_[b] = focused && infra::IsGameplayBindingPressed(static_cast<GameplayBinding>(b));
    }
    // Has to follow the loop above, which overwrites every entry.
    if (gamepadFrame_.action_pressed[static_cast<int>(application::client::PadAction::Pause)]) {
        bindingPressed_[static_cast<int>(GameplayBinding::Pause)] = true;
    }

    // An unusable pointer is put at (-1, -1), and the press and release points below take the same
    // value, so it must be set first.
    pointer_ = pointerActive ? infra::ReadPointerPosition() : core::Vec2{-1.0f, -1.0f};
    for (int b = 0; b < kUiMouseButtonCount; ++b) {
        const Vector2 press = ::ZelmoranGetMousePressPosition(b);
        const Vector2 release = ::ZelmoranGetMouseReleasePosition(b);
        pressPoints_[b] = pointerActive ? core::Vec2{press.x, press.y} : pointer_;
        releasePoints_[b] = pointerActive ? core::Vec2{release.x, release.y} : pointer_;
    }

    bool capture = false;
    // The wheel counts inside the window or while captured, otherwise it is 0. Binding capture
    // needs only focus, so a key can be bound while the pointer is outside.
    if (pointerInside_) {
        wheel_ = ::GetMouseWheelMove();
        capture = focused;
    } else if (!focused) {
        wheel_ = 0.0f;
    } else {
        // In game the wheel still reaches the game (emote pages).
        wheel_ = infra::IsMouseCaptured() ? ::GetMouseWheelMove() : 0.0f;
        capture = true;
    }
    capturedBinding_ = 0;
    if (capture) {
        const int code = infra::PollPressedBindingKey();
        // Codes below the base are keys, or 0 for none; mouse button b is the base plus b.
        if (code < kMouseBindingBase) {
            capturedBinding_ = code;
        } else {
            // Only a click the filter let through may become a binding.
            const int button = code - kMouseBindingBase;
            capturedBinding_ = (button < kMouseButtonCount && filteredPressed[button]) ? code : 0;
        }
    }
}

// Stays with one pad until it disconnects, then takes the lowest connected slot, possibly within
// the same call. The state is reset on disconnection so nothing held on the old pad carries over.
void RaylibInputAdapter::SnapshotGamepad(bool active) {
    if (gamepadIndex_ >= 0 && !::IsGamepadAvailable(gamepadIndex_)) {
        gamepadIndex_ = -1;
        gamepadName_.clear();
        gamepadState_.Reset();
    }
    if (gamepadIndex_ < 0) {
        for (int pad = 0; pad < kGamepadSlots; ++pad) {
            if (!::IsGamepadAvailable(pad)) continue;
            gamepadIndex_ = pad;
            const char* name = ::GetGamepadName(pad);
            gamepadName_ = (name != nullptr && name[0] != '\0') ? name : kUnnamedGamepad;
            break;
        }
    }
    application::client::GamepadSample sample;
    sample.connected = gamepadIndex_ >= 0;
    if (sample.connected) {
        const int pad = gamepadIndex_;
        sample.left_stick = {::GetGamepadAxisMovement(pad, GAMEPAD_AXIS_LEFT_X),
                             ::GetGamepadAxisMovement(pad, GAMEPAD_AXIS_LEFT_Y)};
        sample.right_stick = {::GetGamepadAxisMovement(pad, GAMEPAD_AXIS_RIGHT_X),
                              ::GetGamepadAxisMovement(pad, GAMEPAD_AXIS_RIGHT_Y)};
        // Starts at 1 because entry 0 of the table is -1, which is no raylib button.
        for (int button = 1; button < application::client::kPadButtonCount; ++button) {
            sample.buttons[button] = ::IsGamepadButtonDown(pad, kPadButtonSource[button]);
        }
        // Where the pad has a trigger axis, its travel replaces the button reading from the loop.
        // An axis value of 0 is a travel of 0.5, which counts as pressed for any threshold up to
        // 0.5.
        const int axes = ::GetGamepadAxisCount(pad);
        const float threshold = gamepadSettings_.trigger_threshold;
        // Analogue triggers rest at -1 and reach 1 fully pulled.
        if (axes > GAMEPAD_AXIS_LEFT_TRIGGER) {
            const float travel = (::GetGamepadAxisMovement(pad, GAMEPAD_AXIS_LEFT_TRIGGER) + 1.0f) * 0.5f;
            sample.buttons[static_cast<int>(PadButton::LeftTrigger)] = travel >= threshold;
        }
        if (axes > GAMEPAD_AXIS_RIGHT_TRIGGER) {
            const float travel = (::GetGamepadAxisMovement(pad, GAMEPAD_AXIS_RIGHT_TRIGGER) + 1.0f) * 0.5f;
            sample.buttons[static_cast<int>(PadButton::RightTrigger)] = travel >= threshold;
        }
    }
    // Runs without a pad and on inactive frames too, so gamepadFrame_ never keeps an earlier
    // frame's actions.
    gamepadFrame_ = gamepadState_.Update(sample, gamepadSettings_, active, infra::IsMouseCaptured(), ::GetTime());
    infra::SetFittingRoomGamepad(gamepadFrame_);
}

// Keyboard and mouse are read now, while the gamepad part comes from the last BeginFrame. It is
// merged only while the game holds the mouse and has focus.
application::client::GameplayInput RaylibInputAdapter::PollGameplayInput() {
    application::client::GameplayInput input = infra::PollGameplayInput();
    if (infra::IsMouseCaptured() && IsWindowFocused()) application::client::MergeGamepadInput(input, gamepadFrame_);
    return input;
}

bool RaylibInputAdapter::IsGameplayBindingPressed(GameplayBinding binding) const {
    return bindingPressed_[static_cast<int>(binding)];
}

application::client::GameplayKeyBindings RaylibInputAdapter::DefaultGameplayKeyBindings() const {
    return infra::DefaultGameplayKeyBindings();
}

application::client::GameplayKeyBindings RaylibInputAdapter::GetGameplayKeyBindings() const {
    return infra::GetGameplayKeyBindings();
}

void RaylibInputAdapter::SetGameplayKeyBindings(const application::client::GameplayKeyBindings& bindings) {
    infra::SetGameplayKeyBindings(bindings);
}

std::string RaylibInputAdapter::DescribeInputBinding(int code) const { return infra::DescribeInputBinding(code); }

// Hands out the captured code once: a second call in the same frame gets 0, so one press cannot
// fill two bindings.
int RaylibInputAdapter::PollPressedBindingKey() {
    const int code = capturedBinding_;
    capturedBinding_ = 0;
    return code;
}

void RaylibInputAdapter::SetGamepadSettings(const application::client::GamepadSettings& settings) {
    const application::client::GamepadSettings sanitized = application::client::SanitizeGamepadSettings(settings);
    // A new mapping must not fire the actions of buttons held under the old one.
    if (!SameBindingSettings(sanitized, gamepadSettings_)) gamepadState_.Reset();
    gamepadSettings_ = sanitized;
}

// The reference is to a member that BeginFrame replaces; copy the frame to keep it longer.
const application::client::GamepadFrame& RaylibInputAdapter::GetGamepadFrame() const { return gamepadFrame_; }

std::string RaylibInputAdapter::GetGamepadName() const { return gamepadName_; }

bool RaylibInputAdapter::IsKeyDown(UiKey key) const { return keyDown_[static_cast<int>(key)]; }

bool RaylibInputAdapter::IsKeyPressed(UiKey key) const { return keyPressed_[static_cast<int>(key)]; }

bool RaylibInputAdapter::IsMouseButtonDown(application::client::UiMouseButton button) const {
    return mouseReport_[static_cast<int>(button)];
}

bool RaylibInputAdapter::IsMouseButtonPressed(application::client::UiMouseButton button) const {
    return mouseReport_[kUiMouseButtonCount + static_cast<int>(button)];
}

bool RaylibInputAdapter::IsMouseButtonReleased(application::client::UiMouseButton button) const {
    return mouseReport_[2 * kUiMouseButtonCount + static_cast<int>(button)];
}

// Gives (-1, -1) while the mouse is captured or the window lacks focus.
core::Vec2 RaylibInputAdapter::GetMousePosition() const { return pointer_; }

core::Vec2 RaylibInputAdapter::GetMousePressPosition(application::client::UiMouseButton button) const {
    return pressPoints_[static_cast<int>(button)];
}

core::Vec2 RaylibInputAdapter::GetMouseReleasePosition(application::client::UiMouseButton button) const {
    return releasePoints_[static_cast<int>(button)];
}

bool RaylibInputAdapter::IsPointerInsideWindow() const { return pointerInside_; }

float RaylibInputAdapter::GetMouseWheelMove() const { return wheel_; }

// Files beyond kMostDroppedFiles are discarded. The paths are copied into strings because
// unloading frees raylib's list.
std::vector<std::string> RaylibInputAdapter::TakeDroppedFiles() {
    std::vector<std::string> paths;
    if (!::IsFileDropped()) return paths;
    const FilePathList dropped = ::LoadDroppedFiles();
    for (unsigned int i = 0; i < dropped.count && paths.size() < kMostDroppedFiles; ++i) {
        paths.emplace_back(dropped.paths[i]);
    }
    ::UnloadDroppedFiles(dropped);
    return paths;
}

std::string RaylibInputAdapter::TakeTextInput() {
    std::string text;
    const bool focused = IsWindowFocused();
    // The queue is drained even without focus, so characters typed then do not appear later.
    // GetCharPressed returns 0 once it is empty.
    for (int cp = ::GetCharPressed(); cp != 0; cp = ::GetCharPressed()) {
        // No UTF-8 form exists for these: writing one would make the text invalid.
        if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
        // A character that does not fit is dropped; a shorter later one may still fit.
        // raylib keeps 16 characters a frame, at most 64 bytes, so the limit
        // holds only should that queue ever grow.
        if (!focused || text.size() + Utf8Length(cp) > kLongestText) continue;
        AppendUtf8(text, static_cast<uint32_t>(cp));
    }
    return text;
}

std::string RaylibInputAdapter::ReadClipboardText() const {
    const char* clipboard = ::GetClipboardText();
    if (clipboard == nullptr) return {};
    std::string text(clipboard);
    // Text over the limit is refused whole; cutting it could split a UTF-8 sequence.
    return text.size() <= kLongestText ? text : std::string();
}

// Polls twice because raylib finds presses by comparing two successive polls: the first may still
// bring the click that closed the dialog, the second makes it old. The filter state is cleared as
// well, so a button still held afterwards is blocked until released.
void RaylibInputAdapter::ResetAfterModalDialog() {
    ::PollInputEvents();
    ::PollInputEvents();
    keyDown_.fill(false);
    keyPressed_.fill(false);
    mouseReport_.fill(false);
    bindingPressed_.fill(false);
    previousActive_ = false;
    blocked_.fill(false);
    previousDown_.fill(false);
    pointerInside_ = false;
    wheel_ = 0.0f;
    capturedBinding_ = 0;
    // Holds the real position only until the next BeginFrame, which treats the pointer as inactive
    // for one frame.
    pointer_ = infra::ReadPointerPosition();
    pressPoints_.fill(pointer_);
    releasePoints_.fill(pointer_);
    // Without this flag the next BeginFrame would read keys still held from the dialog as down.
    resetPending_ = true;
    infra::ResetRelativeMouse();
}

}  // namespace infra::adapters
