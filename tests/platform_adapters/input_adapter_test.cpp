/*
 * Checks what the menus see of keyboard, mouse, gamepad, clipboard, typed text and dropped files
 * when a real window receives the input. Frame carries injected X events into raylib and then into
 * an adapter snapshot, and the state getters are asked about that snapshot, so a change has to be
 * followed by a frame. GamepadAdapter adds a scripted source that replaces the pads and leaves the
 * rest of the input alone. Text and drops skip the X server: they are handed to the window's GLFW
 * handlers and taken from the adapter directly. Mouse capture, the gamepad source and the scripted
 * pads live outside the fixture, so they are reset around the tests.
 */
#include "infra/client_platform/raylib_input_adapter.h"

#include <GLFW/glfw3.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "infra/input/pointer_input.h"
#include "raylib_core/raylib.h"
#include "tests/raylib/display.h"
#include "tests/raylib/x11_inject.h"

namespace zm_test {
namespace {

using application::client::UiKey;
using application::client::UiMouseButton;

constexpr unsigned kLeftButton = 1;
// X delivers the wheel as buttons, so one notch is a press and a release of button 4 (up) or 5
// (down).
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;

// The adapter over a real window, driven by synthetic X input. Without a
// window manager the keyboard focus follows the pointer, so tests start inside.
class InputAdapter : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        x11 = std::make_unique<X11Injector>();
        ASSERT_TRUE(x11->ok());
        MovePointer(kWidth / 2, kHeight / 2);
        // The adapter's own check needs focus as well as position, so once it holds both are in
        // place.
        ASSERT_TRUE(FramesUntil([&] { return input.IsPointerInsideWindow(); }));
    }
    void TearDown() override {
        infra::SetMouseCaptured(false);
        x11.reset();
        WindowTest::TearDown();
    }
    void MovePointer(int x, int y) {
        // Coordinates are relative to the window and may lie outside it: kWidth + 40 is 40 pixels
        // past the right edge. The window position is read on each call.
        const Vector2 window = GetWindowPosition();
        x11->MovePointer(static_cast<int>(window.x) + x, static_cast<int>(window.y) + y);
    }
    void Frame() {
        // The order matters: raylib has to poll the events before the adapter takes its snapshot,
        // or each snapshot would lag one poll behind.
        x11->Sync();
        PollInputEvents();
        input.BeginFrame();
    }
    // Frames until the condition holds, at most about twenty seconds: a
    // loaded display server may take long to deliver what was injected.
    template <class Condition>
    bool FramesUntil(Condition condition) {
        for (int i = 0; i < 4000; i++) {
            Frame();
            // The condition runs exactly once per frame, so a lambda may count presses or take
            // one-time values in it. The loop stops at the first frame that meets it, and that
            // snapshot stays readable afterwards.
            if (condition()) return true;
            usleep(5000);
        }
        return false;
    }
    // Frames for a while after input settled; counts those where the condition held.
    template <class Condition>
    int CountFrames(int frames, Condition condition) {
        // Returning 0 means the condition held in none of the frames. Tests use this to show that
        // something does not happen, which a single frame could miss when an event arrives late;
        // 20 frames last at least 100 ms.
        int count = 0;
        for (int i = 0; i < frames; i++) {
            Frame();
            if (condition()) count++;
            usleep(5000);
        }
        return count;
    }
    // Each test gets a new adapter, since the test framework builds a new fixture object for it,
    // so no held or ignored button carries over from the test before.
    infra::adapters::RaylibInputAdapter input;
    std::unique_ptr<X11Injector> x11;
};

TEST_F(InputAdapter, AKeyTappedWithinOneFrameIsPressedInExactlyOneSnapshot) {
    // Press and release may both arrive in one poll, when the key is already up at the snapshot.
    // The press must still be reported, so it can't be derived from comparing held states alone.
    x11->Key(XK_space, true);
    x11->Key(XK_space, false);
    // The press shows in one snapshot, whenever the tap arrives, and in none after it.
    ASSERT_TRUE(FramesUntil([&] { return input.IsKeyPressed(UiKey::Space); }));
    EXPECT_EQ(CountFrames(30, [&] { return input.IsKeyPressed(UiKey::Space); }), 0);
    EXPECT_FALSE(input.IsKeyDown(UiKey::Space));
}

TEST_F(InputAdapter, AClickTappedWithinOneFrameIsPressedOnceAndReleasedOnce) {
    x11->Button(kLeftButton, true);
    x11->Button(kLeftButton, false);
    int pressed = 0;
    int released = 0;
    // Called once in each frame of both loops below, so no frame goes uncounted between the press
    // and the 30 frames after the release. The flags add up as 0 or 1, and a repeated press or
    // release would give 2.
    const auto count = [&] {
        pressed += input.IsMouseButtonPressed(UiMouseButton::Primary);
        released += input.IsMouseButtonReleased(UiMouseButton::Primary);
    };
    ASSERT_TRUE(FramesUntil([&] {
        count();
        return released > 0;
    }));
    CountFrames(30, [&] {
        count();
        return false;
    });
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, 1);
}

TEST_F(InputAdapter, AClickThatStartedOutsideTheWindowNeverReachesTheMenus) {
    MovePointer(kWidth + 40, kHeight / 2);
    ASSERT_TRUE(FramesUntil([&] { return !input.IsPointerInsideWindow(); }));
    x11->Button(kLeftButton, true);
    // These frames let the adapter see the button go down while the pointer is still outside; the
    // click belongs to the outside from then on, even after the pointer comes in.
    CountFrames(5, [] { return false; });
    MovePointer(kWidth / 2, kHeight / 2);
    const int seen = CountFrames(20, [&] {
        return input.IsMouseButtonDown(UiMouseButton::Primary) || input.IsMouseButtonPressed(UiMouseButton::Primary);
    });
    x11->Button(kLeftButton, false);
    // The release happens inside the window, yet it must be swallowed as well, because its press
    // was never reported.
    const int released = CountFrames(20, [&] { return input.IsMouseButtonReleased(UiMouseButton::Primary); });
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(released, 0);

    // The next click inside is an ordinary one.
    x11->Button(kLeftButton, true);
    EXPECT_TRUE(FramesUntil([&] { return input.IsMouseButtonPressed(UiMouseButton::Primary); }));
    x11->Button(kLeftButton, false);
    EXPECT_TRUE(FramesUntil([&] { return input.IsMouseButtonReleased(UiMouseButton::Primary); }));
}

// A caller that starts something on the press can't count on a matching release; it has to cope
// with the pointer leaving.
TEST_F(InputAdapter, APressDraggedOutsideGivesAPressButNoRelease) {
    x11->Button(kLeftButton, true);
    ASSERT_TRUE(FramesUntil([&] { return input.IsMouseButtonPressed(UiMouseButton::Primary); }));
    EXPECT_TRUE(input.IsMouseButtonDown(UiMouseButton::Primary));
    MovePointer(kWidth + 40, kHeight / 2);
    ASSERT_TRUE(FramesUntil([&] { return !input.IsPointerInsideWindow(); }));
    x11->Button(kLeftButton, false);
    EXPECT_EQ(CountFrames(20, [&] { return input.IsMouseButtonReleased(UiMouseButton::Primary); }), 0);
}

TEST_F(InputAdapter, AButtonHeldAcrossAModalDialogIsIgnoredUntilReleased) {
    x11->Button(kLeftButton, true);
    ASSERT_TRUE(FramesUntil([&] { return input.IsMouseButtonDown(UiMouseButton::Primary); }));
    // The button is physically down across the reset, as when a dialog opens on a click. From here
    // it must stay silent as held, as pressed, as a key binding and, further down, as released.
    input.ResetAfterModalDialog();
    EXPECT_EQ(CountFrames(10, [&] {
                  return input.IsMouseButtonDown(UiMouseButton::Primary) ||
                         input.IsMouseButtonPressed(UiMouseButton::Primary) || input.PollPressedBindingKey() != 0;
              }),
              0);
    x11->Button(kLeftButton, false);
    EXPECT_EQ(CountFrames(10, [&] { return input.IsMouseButtonReleased(UiMouseButton::Primary); }), 0);
    x11->Button(kLeftButton, true);
    int captured = 0;
    ASSERT_TRUE(FramesUntil([&] {
        // Polled in each frame before the press is checked, so when the loop stops the variable
        // holds the value of the very frame that reported the press.
        captured = input.PollPressedBindingKey();
        return input.IsMouseButtonPressed(UiMouseButton::Primary);
    }));
    EXPECT_EQ(captured, 1000) << "a click the filter lets through can become a binding";
    EXPECT_EQ(input.PollPressedBindingKey(), 0) << "each capture is returned once";
    x11->Button(kLeftButton, false);
}

TEST_F(InputAdapter, PointerAndWheelAreWhatWasInjected) {
    MovePointer(100, 60);
    ASSERT_TRUE(FramesUntil([&] { return input.GetMousePosition().x == 100.0f; }));
    EXPECT_EQ(input.GetMousePosition().y, 60.0f);
    EXPECT_TRUE(input.IsPointerInsideWindow());

    x11->Button(kWheelUp, true);
    x11->Button(kWheelUp, false);
    // Stops at the frame that carries the notch. The wheel value belongs to one frame, so the next
    // frame without input must read zero again.
    ASSERT_TRUE(FramesUntil([&] { return input.GetMouseWheelMove() != 0.0f; }));
    EXPECT_EQ(input.GetMouseWheelMove(), 1.0f);
    Frame();
    EXPECT_EQ(input.GetMouseWheelMove(), 0.0f);
    x11->Button(kWheelDown, true);
    x11->Button(kWheelDown, false);
    ASSERT_TRUE(FramesUntil([&] { return input.GetMouseWheelMove() != 0.0f; }));
    EXPECT_EQ(input.GetMouseWheelMove(), -1.0f);
}

// Whether the pointer is over the window does not depend on the focus; the
// menus' own cursor and the adapter's pointer need both.
TEST_F(InputAdapter, APointerOverAnUnfocusedWindowIsInsideIt) {
    MovePointer(120, 80);
    ASSERT_TRUE(FramesUntil([&] { return input.GetMousePosition().x == 120.0f; }));
    x11->DropFocus();
    ASSERT_TRUE(FramesUntil([&] { return !IsWindowFocused(); }));
    // The three answers differ here on purpose: the pointer is over the window, but without focus
    // neither the menus' cursor nor the adapter's pointer is active.
    EXPECT_TRUE(infra::IsPointerInsideWindow());
    EXPECT_FALSE(infra::UsesSoftwareMenuCursor());
    EXPECT_FALSE(input.IsPointerInsideWindow());
    // Leaving while unfocused shows that the plain check still follows the pointer without focus.
    MovePointer(kWidth + 40, 80);
    ASSERT_TRUE(FramesUntil([&] { return !infra::IsPointerInsideWindow(); }));
    MovePointer(120, 80);
    x11->FocusUnderPointer();
    ASSERT_TRUE(FramesUntil([&] { return IsWindowFocused() && input.IsPointerInsideWindow(); }));
    EXPECT_TRUE(infra::UsesSoftwareMenuCursor());
}

TEST_F(InputAdapter, WhileCapturedTheMenusSeeNoPointerAndClicksBindNothing) {
    infra::SetMouseCaptured(true);
    // The capture shows in the adapter from the next snapshot on, hence the frame. With no pointer
    // to offer the position reads (-1, -1), a point outside the window.
    Frame();
    EXPECT_FALSE(input.IsPointerInsideWindow());
    EXPECT_EQ(input.GetMousePosition().x, -1.0f);
    EXPECT_EQ(input.GetMousePosition().y, -1.0f);
    x11->Button(kLeftButton, true);
    EXPECT_EQ(CountFrames(10, [&] {
                  return input.IsMouseButtonPressed(UiMouseButton::Primary) || input.PollPressedBindingKey() != 0;
              }),
              0);
    x11->Button(kLeftButton, false);
    // Keys still reach the game.
    x11->Key(XK_Escape, true);
    EXPECT_TRUE(FramesUntil([&] { return input.IsKeyPressed(UiKey::Escape); }));
    x11->Key(XK_Escape, false);
}

TEST_F(InputAdapter, TheFrameAfterADialogCountsAsUnfocused) {
    x11->Key(XK_a, true);
    ASSERT_TRUE(FramesUntil([&] { return input.IsKeyDown(UiKey::A); }));
    input.ResetAfterModalDialog();
    // Nothing has changed physically: the key is still down and the pointer still inside. Only
    // this one snapshot is treated as unfocused, and the next reads the real state again.
    Frame();
    EXPECT_FALSE(input.IsKeyDown(UiKey::A));
    EXPECT_FALSE(input.IsPointerInsideWindow());
    EXPECT_EQ(input.GetMousePosition().x, -1.0f);
    EXPECT_EQ(input.GetMousePosition().y, -1.0f);
    Frame();
    EXPECT_TRUE(input.IsKeyDown(UiKey::A)) << "keys are not held back, only mouse buttons";
    EXPECT_TRUE(input.IsPointerInsideWindow());
    x11->Key(XK_a, false);
}

TEST_F(InputAdapter, AButtonHeldWhenTheCaptureEndsIsIgnoredUntilReleased) {
    infra::SetMouseCaptured(true);
    Frame();
    x11->Button(kLeftButton, true);
    // The button has to be seen down while captured; pressed after the capture ended it would be
    // an ordinary click.
    CountFrames(5, [] { return false; });
    infra::SetMouseCaptured(false);
    // No frame runs between ending the capture and this count, so the first snapshot with a free
    // mouse is checked too.
    EXPECT_EQ(CountFrames(10, [&] {
                  return input.IsMouseButtonDown(UiMouseButton::Primary) ||
                         input.IsMouseButtonPressed(UiMouseButton::Primary);
              }),
              0);
    x11->Button(kLeftButton, false);
    EXPECT_EQ(CountFrames(10, [&] { return input.IsMouseButtonReleased(UiMouseButton::Primary); }), 0);
    x11->Button(kLeftButton, true);
    EXPECT_TRUE(FramesUntil([&] { return input.IsMouseButtonPressed(UiMouseButton::Primary); }));
    x11->Button(kLeftButton, false);
}

TEST_F(InputAdapter, NoGamepadReadsAsNone) {
    // No scripted source is installed in this fixture, so the answer comes from the machine and
    // the test presumes that no pad is attached.
    Frame();
    EXPECT_FALSE(input.GetGamepadFrame().connected);
    EXPECT_EQ(input.GetGamepadName(), "");
}

// The pads the scripted gamepad source reports, by raylib gamepad number.
ZelmoranGamepadReading scriptedPads[4] = {};
// The source is a plain function pointer, which is why the pads live at file scope. The number
// must be 0 to 3. The whole reading is copied at each call, so a test's edit shows at the next
// poll.
void ReadScriptedPad(int gamepad, ZelmoranGamepadReading* reading) { *reading = scriptedPads[gamepad]; }

ZelmoranGamepadReading Pad(const char* name, int axes) {
    ZelmoranGamepadReading pad = {};
    pad.present = true;
    std::snprintf(pad.name, sizeof pad.name, "%s", name);
    pad.axisCount = axes;
    // Triggers rest at -1, not at 0: zero is half their travel and would count as pulled with a
    // threshold of a quarter.
    pad.axes[GAMEPAD_AXIS_LEFT_TRIGGER] = -1.0f;
    pad.axes[GAMEPAD_AXIS_RIGHT_TRIGGER] = -1.0f;
    return pad;
}

// The adapter over scripted pads in place of devices; every other input is
// the window's own.
class GamepadAdapter : public InputAdapter {
protected:
    void SetUp() override {
        // The pads are cleared and the source installed before the base set-up, because that
        // already runs frames and would otherwise read pads left by an earlier test or real
        // devices.
        for (ZelmoranGamepadReading& pad : scriptedPads) pad = ZelmoranGamepadReading{};
        ZelmoranSetGamepadSource(&ReadScriptedPad);
        InputAdapter::SetUp();
        application::client::GamepadSettings settings;
        settings.enabled = true;
        settings.trigger_threshold = 0.25f;
        input.SetGamepadSettings(settings);
    }
    void TearDown() override {
        // The source outlives the fixture, so it is removed here for the tests that follow without
        // scripted pads.
        ZelmoranSetGamepadSource(nullptr);
        InputAdapter::TearDown();
    }
    bool Down(application::client::PadAction action) const {
        return input.GetGamepadFrame().action_down[static_cast<size_t>(action)];
    }
};

using application::client::PadAction;

// With more than four axes the triggers are analogue, pressed from the
// threshold's share of their travel (a quarter: the axis at -0.5); with
// four, the digital trigger buttons stand in.
TEST_F(GamepadAdapter, TriggersAreAnalogueOnlyWithTheirAxes) {
    scriptedPads[0] = Pad("Six axes", 6);
    Frame();
    ASSERT_TRUE(input.GetGamepadFrame().connected);
    struct Case {
        int axes;
        float axis;
        bool button;
        bool hook;  // the left trigger's action
    };
    // The share of travel is (axis + 1) / 2: -0.5 gives 0.25, which just reaches the threshold,
    // and -0.52 gives 0.24, which does not. With six axes a set button is ignored; with four, a
    // full axis is ignored and the button decides.
    const Case cases[] = {
        {6, -0.5f, false, true}, {6, -0.52f, false, false}, {6, 1.0f, false, true}, {6, -1.0f, true, false},
        {4, 1.0f, false, false}, {4, -1.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.axes) + " axes, at " + std::to_string(c.axis));
        scriptedPads[0].axisCount = c.axes;
        scriptedPads[0].axes[GAMEPAD_AXIS_LEFT_TRIGGER] = c.axis;
        scriptedPads[0].buttons[GAMEPAD_BUTTON_LEFT_TRIGGER_2] = c.button;
        Frame();
        EXPECT_EQ(Down(PadAction::Hook), c.hook);
        scriptedPads[0].axes[GAMEPAD_AXIS_LEFT_TRIGGER] = -1.0f;
        scriptedPads[0].buttons[GAMEPAD_BUTTON_LEFT_TRIGGER_2] = false;
        Frame();  // released between cases
        EXPECT_FALSE(Down(PadAction::Hook));
    }
}

// Unplugging the pad in use empties its name and resets its state in that
// very frame; another pad still there is taken by the same snapshot, and a
// pad plugged in later by the first snapshot that sees it.
TEST_F(GamepadAdapter, UnpluggingResetsThePadAndTakesTheNextAtOnce) {
    scriptedPads[0] = Pad("Pad Zero", 6);
    scriptedPads[1] = Pad("Pad One", 6);
    Frame();
    EXPECT_EQ(input.GetGamepadName(), "Pad Zero");
    // Both pads hold the bumper, so pad 1 is already holding it when it takes over; that is what
    // shows the reset.
    scriptedPads[0].buttons[GAMEPAD_BUTTON_RIGHT_TRIGGER_1] = true;
    scriptedPads[1].buttons[GAMEPAD_BUTTON_RIGHT_TRIGGER_1] = true;
    Frame();
    ASSERT_TRUE(Down(PadAction::EmoteWheel)) << "the right bumper of pad 0";

    // An empty reading has present unset, which is how a pad is unplugged here.
    scriptedPads[0] = ZelmoranGamepadReading{};
    Frame();
    EXPECT_EQ(input.GetGamepadName(), "Pad One");
    EXPECT_TRUE(input.GetGamepadFrame().connected);
    EXPECT_FALSE(Down(PadAction::EmoteWheel)) << "a reset pad ignores what is held until it is let go";

    scriptedPads[1] = ZelmoranGamepadReading{};
    Frame();
    EXPECT_EQ(input.GetGamepadName(), "");
    EXPECT_FALSE(input.GetGamepadFrame().connected);

    // Slot 2 is used while 0 and 1 are empty, so the search for a pad must go past empty slots.
    scriptedPads[2] = Pad("", 6);
    Frame();
    EXPECT_TRUE(input.GetGamepadFrame().connected);
    EXPECT_EQ(input.GetGamepadName(), "Manette") << "a pad without a name";
}

// The pad's pause action is the pause binding's press, with no key pressed.
TEST_F(GamepadAdapter, ThePadsPauseActionPressesThePauseBinding) {
    scriptedPads[0] = Pad("Pad Zero", 6);
    Frame();
    EXPECT_FALSE(input.IsGameplayBindingPressed(application::client::GameplayBinding::Pause));
    scriptedPads[0].buttons[GAMEPAD_BUTTON_MIDDLE_RIGHT] = true;
    Frame();
    EXPECT_TRUE(input.IsGameplayBindingPressed(application::client::GameplayBinding::Pause));
    // The button is still held in this frame; only the change from up to down counts as a press.
    Frame();
    EXPECT_FALSE(input.IsGameplayBindingPressed(application::client::GameplayBinding::Pause)) << "a press, once";
}

// New pad-action buttons reset the pad, so a button held under the old
// mapping does nothing; new dead zones or trigger threshold alone do not.
TEST_F(GamepadAdapter, ANewMappingResetsThePadAndNewDeadZonesDoNot) {
    scriptedPads[0] = Pad("Pad Zero", 6);
    Frame();
    scriptedPads[0].buttons[GAMEPAD_BUTTON_RIGHT_TRIGGER_1] = true;
    Frame();
    ASSERT_TRUE(Down(PadAction::EmoteWheel));

    // A fresh settings object keeps the same buttons as the one from SetUp, so only the threshold
    // and the move dead zone differ.
    application::client::GamepadSettings settings;
    settings.enabled = true;
    settings.trigger_threshold = 0.5f;
    settings.move_deadzone = 0.3f;
    input.SetGamepadSettings(settings);
    Frame();
    EXPECT_TRUE(Down(PadAction::EmoteWheel)) << "dead zones and threshold only";

    // The changed action is Jump, not the one being held, which shows that a new mapping resets
    // the whole pad and not just the button concerned.
    settings.bindings[static_cast<size_t>(PadAction::Jump)] = static_cast<int32_t>(application::client::PadButton::X);
    input.SetGamepadSettings(settings);
    Frame();
    EXPECT_FALSE(Down(PadAction::EmoteWheel)) << "held across a new mapping";
    scriptedPads[0].buttons[GAMEPAD_BUTTON_RIGHT_TRIGGER_1] = false;
    // This frame lets the adapter see the button up. Without it the button would look held
    // throughout and stay ignored.
    Frame();
    scriptedPads[0].buttons[GAMEPAD_BUTTON_RIGHT_TRIGGER_1] = true;
    Frame();
    EXPECT_TRUE(Down(PadAction::EmoteWheel)) << "pressed again";
}

TEST_F(InputAdapter, ClipboardTextLongerThan240BytesReadsAsEmpty) {
    // 240 bytes is the longest text accepted; one more byte gives an empty string instead of the
    // first 240.
    const std::string fits(240, 'a');
    SetClipboardText(fits.c_str());
    EXPECT_EQ(input.ReadClipboardText(), fits);
    SetClipboardText((fits + "b").c_str());
    EXPECT_EQ(input.ReadClipboardText(), "") << "too long is not cut";
}

// The window's own drop handler, handed paths as a desktop drop would.
void DropOnWindow(const std::vector<std::string>& paths) {
    GLFWwindow* window = static_cast<GLFWwindow*>(GetWindowHandle());
    // GLFW has no getter for a callback, but setting one returns the previous one. So it is
    // swapped out and put straight back, before the check, to leave the window as it was.
    const GLFWdropfun handler = glfwSetDropCallback(window, nullptr);
    glfwSetDropCallback(window, handler);
    ASSERT_NE(handler, nullptr);
    // These pointers refer to the strings in paths, which live until the handler has returned.
    std::vector<const char*> raw;
    for (const std::string& path : paths) raw.push_back(path.c_str());
    handler(window, static_cast<int>(raw.size()), raw.data());
}

// Characters handed to the window's own character handler, as typing would.
void TypeOnWindow(const std::vector<unsigned int>& codepoints) {
    GLFWwindow* window = static_cast<GLFWwindow*>(GetWindowHandle());
    // Taken out and put back in the same way as the drop handler.
    const GLFWcharfun handler = glfwSetCharCallback(window, nullptr);
    glfwSetCharCallback(window, handler);
    ASSERT_NE(handler, nullptr);
    for (const unsigned int codepoint : codepoints) handler(window, codepoint);
}

// The frame's typed characters as UTF-8, taken once; a value with no UTF-8
// form is left out. (The window keeps at most 16 characters a frame, 64
// bytes at most, so the 240-byte limit is never reached from here.)
TEST_F(InputAdapter, TypedTextIsTheFramesCharactersInUtf8TakenOnce) {
    Frame();
    // No frame may run between typing and taking, because raylib empties its character queue when
    // it polls events. The values cover each UTF-8 length: 1, 2, 3 and 4 bytes for 'a', 0xE9,
    // 0x20AC and 0x1F600. The surrogate 0xD800 has no encoding and is skipped without ending the
    // text, so 'z' still follows.
    TypeOnWindow({'a', 0xE9, 0x20AC, 0xD800, 0x1F600, 'z'});
    EXPECT_EQ(input.TakeTextInput(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(input.TakeTextInput(), "") << "taken once";
    // Sixteen characters of four bytes each fill the window's queue: 64 bytes.
    std::vector<unsigned int> many(16, 0x1F600);
    TypeOnWindow(many);
    std::string expected;
    for (int i = 0; i < 16; ++i) expected += "\xF0\x9F\x98\x80";
    EXPECT_EQ(input.TakeTextInput(), expected);
}

TEST_F(InputAdapter, DroppedFilesAreTakenOnceInOrderAndAtMostSixtyFour) {
    EXPECT_TRUE(input.TakeDroppedFiles().empty());
    // A space and letters outside ASCII must come through unchanged.
    DropOnWindow({"/maps/ünïcode map.map", "/maps/b.map"});
    EXPECT_EQ(input.TakeDroppedFiles(), (std::vector<std::string>{"/maps/ünïcode map.map", "/maps/b.map"}));
    EXPECT_TRUE(input.TakeDroppedFiles().empty()) << "a drop is handed out once";

    DropOnWindow({"/old.map"});
    std::vector<std::string> many;
    // Of 70 paths the first 64 are kept, numbers 0 to 63, and the last six are lost.
    for (int i = 0; i < 70; ++i) many.push_back("/drop/" + std::to_string(i) + ".map");
    DropOnWindow(many);
    const std::vector<std::string> taken = input.TakeDroppedFiles();
    ASSERT_EQ(taken.size(), 64u) << "a later drop replaces one not taken yet, cut to 64";
    EXPECT_EQ(taken.front(), "/drop/0.map");
    EXPECT_EQ(taken.back(), "/drop/63.map");
    EXPECT_TRUE(input.TakeDroppedFiles().empty());
}

}  // namespace
}  // namespace zm_test
