/*
 * Tests the gamepad path from a raw sample to gameplay input: stick filtering, repair of settings,
 * the per-frame update and the merge with keyboard and mouse. The update keeps state between
 * calls, so most tests first pass a sample with no button held; a button already down when
 * sampling starts does not count until it is pressed anew. Time is an argument, which makes
 * repeats and latches exact without waiting. The global allocation functions are replaced for the
 * whole program, and they count only while a test switches counting on.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "application/client/settings/client_settings.h"
#include "application/client/settings/gamepad_input.h"

// Counts allocations made while a test asks for it, to show the per-frame
// update allocates nothing.
namespace {
// Atomic because the replaced operators serve every thread of the test program.
std::atomic<bool> countingAllocations{false};
std::atomic<int> allocations{0};
}  // namespace

// A request for 0 bytes becomes 1, because malloc(0) may return null while this operator must
// return a valid pointer or throw.
void* operator new(std::size_t size) {
    if (countingAllocations.load()) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Failure is reported as null here, as callers of the nothrow form expect, and it counts like the
// plain form.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (countingAllocations.load()) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may choose the sized form for a plain delete, so it too must end in free, matching
// the malloc above.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace application::client;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Default settings leave the pad switched off, so nearly every test needs this.
GamepadSettings Enabled() {
    GamepadSettings settings;
    settings.enabled = true;
    return settings;
}

GamepadSample Connected() {
    GamepadSample sample;
    sample.connected = true;
    return sample;
}

GamepadSample Holding(std::initializer_list<PadButton> buttons) {
    GamepadSample sample = Connected();
    for (PadButton b : buttons) sample.buttons[static_cast<size_t>(b)] = true;
    return sample;
}

float Length(core::Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

TEST(ClientGamepad, StickFilterHasARadialDeadZoneAndRescales) {
    struct Case {
        core::Vec2 stick;
        core::Vec2 expected;
    };
    // The first case has length 0.14, inside the dead zone of 0.18, although the zone is judged on
    // both axes together. Lengths above 1 are cut to 1 with the direction kept. One axis that is
    // not finite zeroes the whole stick, so the sound axis does not pass alone.
    for (const Case c : {Case{{0.1f, 0.1f}, {0, 0}}, Case{{1, 0}, {1, 0}}, Case{{2, 0}, {1, 0}},
                         Case{{kNaN, 0.5f}, {0, 0}}, Case{{0.5f, kInf}, {0, 0}}, Case{{0, -3}, {0, -1}}}) {
        const core::Vec2 out = FilterGamepadStick(c.stick, 0.18f);
        EXPECT_FLOAT_EQ(out.x, c.expected.x) << c.stick.x << "," << c.stick.y;
        EXPECT_FLOAT_EQ(out.y, c.expected.y) << c.stick.x << "," << c.stick.y;
    }
    // What lies beyond the dead zone is stretched to the full range: (0.59 - 0.18) / (1 - 0.18) =
    // 0.5. Movement thus starts from 0 at the edge, without a jump.
    EXPECT_NEAR(Length(FilterGamepadStick({0.59f, 0}, 0.18f)), 0.5f, 1e-5f);
    // The dead zone is sanitised as the settings are: NaN counts as 0.18.
    EXPECT_NEAR(Length(FilterGamepadStick({0.59f, 0}, kNaN)), 0.5f, 1e-5f);
}

TEST(ClientGamepad, SanitisingRepairsEveryField) {
    struct Case {
        float dead;
        float trigger;
        int32_t binding;
        float expectedDead;
        float expectedTrigger;
        int32_t expectedBinding;
    };
    // Finite values are clamped, the dead zones to 0.05 to 0.5 and the trigger to 0.05 to 0.95.
    // Values that are not finite return to the defaults 0.18 and 0.25, so infinity does not become
    // the upper limit. Bindings 17 and -1 fall outside the table and become 0, unbound, while 16
    // is the last valid one.
    for (const Case c : {Case{0.01f, 1.0f, 17, 0.05f, 0.95f, 0}, Case{0.9f, 0.01f, -1, 0.5f, 0.05f, 0},
                         Case{kInf, kNaN, 16, 0.18f, 0.25f, 16}, Case{0.3f, 0.5f, 0, 0.3f, 0.5f, 0}}) {
        GamepadSettings in;
        in.enabled = true;
        in.move_deadzone = c.dead;
        in.aim_deadzone = c.dead;
        in.trigger_threshold = c.trigger;
        in.bindings[4] = c.binding;
        const GamepadSettings out = SanitizeGamepadSettings(in);
        EXPECT_TRUE(out.enabled);
        EXPECT_FLOAT_EQ(out.move_deadzone, c.expectedDead) << c.dead;
        EXPECT_FLOAT_EQ(out.aim_deadzone, c.expectedDead) << c.dead;
        EXPECT_FLOAT_EQ(out.trigger_threshold, c.expectedTrigger) << c.trigger;
        EXPECT_EQ(out.bindings[4], c.expectedBinding) << c.binding;
        // Repairing one binding must leave the others alone; 16 is the default of the first
        // action.
        EXPECT_EQ(out.bindings[0], 16);
    }
}

TEST(ClientGamepad, AButtonHeldWhenSamplingStartsWaitsForANewPress) {
    GamepadInput pad;
    const GamepadSample held = Holding({PadButton::A});
    // Connection, then focus regained, then the switch into play.
    for (int restart = 0; restart < 3; ++restart) {
        const bool gameplay = restart == 2;
        // An update without focus ends the sampling, so the next one starts afresh with A already
        // down.
        if (restart == 1) pad.Update(held, Enabled(), false, gameplay, 0.0);
        // A is held on the menu side first, so the button that confirmed a menu entry would
        // otherwise jump as play begins.
        if (restart == 2) pad.Update(held, Enabled(), true, false, 0.0);
        const GamepadFrame first = pad.Update(held, Enabled(), true, gameplay, 0.0);
        EXPECT_FALSE(first.accept) << restart;
        EXPECT_FALSE(first.action_down[static_cast<size_t>(PadAction::AlternativeJump)]) << restart;
        const GamepadFrame still = pad.Update(held, Enabled(), true, gameplay, 0.1);
        EXPECT_FALSE(still.action_down[static_cast<size_t>(PadAction::AlternativeJump)]) << restart;
        // One sample with the button up lifts the block; the next press then counts as both
        // pressed and down.
        pad.Update(Connected(), Enabled(), true, gameplay, 0.2);
        const GamepadFrame again = pad.Update(held, Enabled(), true, gameplay, 0.3);
        EXPECT_TRUE(again.action_pressed[static_cast<size_t>(PadAction::AlternativeJump)]) << restart;
        EXPECT_TRUE(again.action_down[static_cast<size_t>(PadAction::AlternativeJump)]) << restart;
    }
}

TEST(ClientGamepad, NoPadNoFocusOrSwitchedOffGivesAnEmptyFrame) {
    GamepadInput pad;
    pad.Update(Connected(), Enabled(), true, false, 0.0);
    GamepadSample pressed = Holding({PadButton::A});
    // Switched off, the frame still says that a pad is connected, so the two states can be told
    // apart. Sampling stops too, and a later start waits for new presses.
    const GamepadFrame off = pad.Update(pressed, GamepadSettings{}, true, false, 0.1);
    EXPECT_TRUE(off.connected);
    EXPECT_FALSE(off.accept);
    EXPECT_FALSE(pad.started);
    pressed.connected = false;
    EXPECT_FALSE(pad.Update(pressed, Enabled(), true, false, 0.2).connected);
}

TEST(ClientGamepad, StickMovementLatchesWithHysteresis) {
    GamepadInput pad;
    const auto moveAt = [&](float x, double now) {
        GamepadSample sample = Connected();
        sample.left_stick = {x, 0};
        return pad.Update(sample, Enabled(), true, true, now).move_left;
    };
    // The filtered x of a raw -0.2 stays above -0.25: no movement from rest.
    EXPECT_FALSE(moveAt(-0.2f, 0.0));
    EXPECT_FALSE(moveAt(-0.35f, 0.1));  // filtered about -0.21
    EXPECT_TRUE(moveAt(-0.5f, 0.2));    // filtered about -0.39
    EXPECT_TRUE(moveAt(-0.35f, 0.3));   // held past the release threshold
    EXPECT_FALSE(moveAt(-0.3f, 0.4));   // filtered about -0.15: released
    EXPECT_FALSE(moveAt(-0.35f, 0.5));
}

TEST(ClientGamepad, HeldDirectionRepeatsAfterAPauseThenQuickly) {
    GamepadInput pad;
    const GamepadSample down = Holding({PadButton::DpadDown});
    pad.Update(Connected(), Enabled(), true, false, 0.0);
    struct Step {
        double now;
        bool navigates;
    };
    // The press navigates at once, the first repeat comes after 0.35 s and the next ones about 0.1
    // s apart. The steps at 0.2, 0.4 and 0.5 fall between repeats and must stay silent.
    for (const Step s : {Step{0.0, true}, Step{0.2, false}, Step{0.35, true}, Step{0.4, false}, Step{0.45, true},
                         Step{0.5, false}, Step{0.56, true}}) {
        EXPECT_EQ(pad.Update(down, Enabled(), true, false, s.now).navigate_down, s.navigates) << s.now;
    }
    // A new direction acts at once, only 0.01 s after the last repeat, and does not wait for the
    // old direction's timer.
    const GamepadFrame right = pad.Update(Holding({PadButton::DpadRight}), Enabled(), true, false, 0.57);
    EXPECT_TRUE(right.navigate_right);
    EXPECT_FALSE(right.navigate_down);
}

TEST(ClientGamepad, GameplayNeverNavigatesAndLeavesTheRepeatTimingAlone) {
    GamepadInput pad;
    GamepadSample stick = Connected();
    stick.left_stick = {0, 1};
    pad.Update(Connected(), Enabled(), true, true, 0.0);
    // The times lie further apart than the first pause, so a repeat running during play would show
    // here.
    for (double now : {0.0, 0.5, 1.0}) {
        const GamepadFrame f = pad.Update(stick, Enabled(), true, true, now);
        EXPECT_FALSE(f.navigate_down || f.navigate_up || f.navigate_left || f.navigate_right);
    }
    // Untouched timing means that play leaves no half-run repeat behind for the menus.
    EXPECT_EQ(pad.repeat_direction, 0);
    EXPECT_EQ(pad.next_repeat_time, 0.0);
}

TEST(ClientGamepad, PressedButtonIsTheLowestAndBackComesFromBOrMenu) {
    GamepadInput pad;
    pad.Update(Connected(), Enabled(), true, false, 0.0);
    const GamepadFrame f = pad.Update(Holding({PadButton::Menu, PadButton::A}), Enabled(), true, false, 0.1);
    EXPECT_EQ(f.pressed_button, PadButton::A);
    // Both buttons go down together: A accepts and Menu goes back, though only the lower one is
    // reported as the pressed button.
    EXPECT_TRUE(f.accept);
    EXPECT_TRUE(f.back);
    EXPECT_TRUE(f.back_held);
    const GamepadFrame held = pad.Update(Holding({PadButton::Menu, PadButton::A}), Enabled(), true, false, 0.2);
    // Pressed, accept and back mark the moment of the press, while back_held follows the button
    // for as long as it is down.
    EXPECT_EQ(held.pressed_button, PadButton::None);
    EXPECT_FALSE(held.back);
    EXPECT_TRUE(held.back_held);
}

TEST(ClientGamepad, AnUnboundActionIsNeverHeld) {
    GamepadInput pad;
    GamepadSettings settings = Enabled();
    settings.bindings[static_cast<size_t>(PadAction::Fire)] = 0;
    pad.Update(Connected(), settings, true, true, 0.0);
    GamepadSample all = Connected();
    // The loop starts at 1 because 0 stands for unbound. Hook being held below proves that the
    // frame is live and that only the missing binding keeps Fire off.
    for (size_t b = 1; b < kPadButtonCount; ++b) all.buttons[b] = true;
    const GamepadFrame f = pad.Update(all, settings, true, true, 0.1);
    EXPECT_FALSE(f.action_down[static_cast<size_t>(PadAction::Fire)]);
    EXPECT_TRUE(f.action_down[static_cast<size_t>(PadAction::Hook)]);
}

TEST(ClientGamepad, MergeOrsButtonsReplacesThePageSwitchAndAimsOnlyWithoutMouse) {
    GamepadFrame frame;
    frame.move_right = true;
    frame.action_down[static_cast<size_t>(PadAction::AlternativeJump)] = true;
    frame.action_down[static_cast<size_t>(PadAction::Pause)] = true;
    frame.aim = {0.5f, -0.25f};
    frame.page_switch = false;

    GameplayInput still;
    still.moveLeft = 1;
    // Set beforehand to show that the page switch is overwritten by the pad's false, whereas
    // moveLeft, set the same way, survives.
    still.gamepadPageSwitch = 1;
    MergeGamepadInput(still, frame);
    EXPECT_EQ(still.moveLeft, 1);
    EXPECT_EQ(still.moveRight, 1);
    EXPECT_EQ(still.jump, 1);
    EXPECT_EQ(still.fire, 0);
    EXPECT_EQ(still.gamepadPageSwitch, 0);
    EXPECT_EQ(still.aimStickX, 0.5f);
    EXPECT_EQ(still.aimStickY, -0.25f);

    GameplayInput moved;
    moved.mouseDeltaX = 0.0f;
    // Movement on one mouse axis is enough to drop the stick's aim on both, so the two never add
    // up.
    moved.mouseDeltaY = 2.0f;
    MergeGamepadInput(moved, frame);
    EXPECT_EQ(moved.aimStickX, 0.0f);
    EXPECT_EQ(moved.aimStickY, 0.0f);
}

TEST(ClientGamepad, LabelsFallBackOutsideTheirTables) {
    EXPECT_STREQ(PadButtonLabel(PadButton::DpadLeft), "Croix gauche");
    // 17 is one past the last button; an unknown button reads as unassigned, while an unknown
    // action gives an empty text and no null pointer.
    EXPECT_STREQ(PadButtonLabel(static_cast<PadButton>(17)), "Non affecté");
    EXPECT_STREQ(PadActionLabel(6), "Roue d'émotes");
    EXPECT_STREQ(PadActionLabel(9), "");
    EXPECT_STREQ(PadActionLabel(-1), "");
}

TEST(ClientGamepad, UpdateAllocatesNothing) {
    GamepadInput pad;
    GamepadSample sample = Holding({PadButton::A, PadButton::DpadDown});
    sample.left_stick = {0.7f, 0.7f};
    sample.right_stick = {-0.4f, 0.9f};
    allocations = 0;
    countingAllocations = true;
    for (int frame = 0; frame < 100; ++frame) {
        // Changing a button and switching between play and menus every 25 frames sends the update
        // through presses, releases and restarts, not just one steady state.
        sample.buttons[1] = frame % 3 == 0;
        pad.Update(sample, Enabled(), true, frame % 50 < 25, frame * 0.02);
    }
    // Counting stops before the check, so allocations made by the test framework itself are not
    // counted.
    countingAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
}

// The counting allocator replaces the plain and the nothrow forms together:
// std::stable_sort takes its buffer with the nothrow form and frees it with the
// plain delete, and under ASan a half-replaced pair is a mismatch anywhere in
// this test program.
TEST(ClientGamepadAllocations, NothrowAllocationsFreeThroughTheSameAllocator) {
    std::vector<int> values(4096);
    // The values fall from 2048 to 0 with nearly all of them in equal pairs, so the sort has real
    // work to do.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(values.size() - i) / 2;
    std::stable_sort(values.begin(), values.end());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

}  // namespace
