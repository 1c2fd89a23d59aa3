/*
 * Drives the gameplay input functions with a real window and synthetic X events, after two table
 * checks that need no window. Injected input reaches raylib through the display server, so each
 * windowed test injects, polls with PollUntil until raylib's own state shows the event, and then
 * asks the infra functions what they make of it. The mouse capture and the key bindings are set
 * through free functions and outlive a fixture object, so TearDown frees the mouse and the F12
 * test puts the default bindings back.
 */
#include "infra/input/gameplay_bindings.h"

#include <X11/keysym.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "infra/input/pointer_input.h"
#include "raylib_core/raylib.h"
#include "tests/raylib/display.h"
#include "tests/raylib/x11_inject.h"

namespace zm_test {
namespace {

struct NameCase {
    int code;
    const char* name;
};

TEST(GameplayBindingNames, NameEveryKindOfCode) {
    // Codes from 1000 are mouse buttons, and the numbered ones count from one: 1003 is the fourth,
    // "Souris 4". A code without a name of its own, negative ones included, falls back to "Touche"
    // and its number.
    const NameCase cases[] = {
        {0, "Non attribué"}, {65, "A"}, {55, "7"}, {47, "/"}, {32, "Espace"}, {256, "Échap"},
        {290, "F1"}, {301, "F12"}, {320, "Num 0"}, {335, "Entrée pavé num."}, {345, "Ctrl droit"},
        {348, "Touche 348"}, {-1, "Touche -1"}, {1000, "Clic gauche"}, {1002, "Clic molette"},
        {1003, "Souris 4"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(infra::DescribeInputBinding(c.code), c.name) << c.code;
}

TEST(GameplayBindingNames, DefaultsAndSlotsOutsideTheTable) {
    const application::client::GameplayKeyBindings defaults = infra::DefaultGameplayKeyBindings();
    // The position in this list is the GameplayBinding value, so the order matters as much as the
    // codes. The slots run from 0 to 10, which makes 11 the first value past the table; it must
    // read as not pressed.
    const std::array<int, 11> expected{81, 68, 32, 258, 256, 292, 1000, 1001, 340, 263, 262};
    EXPECT_EQ(defaults.codes, expected);
    EXPECT_FALSE(infra::IsGameplayBindingPressed(static_cast<application::client::GameplayBinding>(11)));
}

// The X numbering, where left is 1; raylib's MOUSE_BUTTON_LEFT is 0, so the two must not be mixed.
constexpr unsigned kLeft = 1;

// Capture and the release guard over a real window and synthetic input.
class GameplayBindings : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        x11 = std::make_unique<X11Injector>();
        ASSERT_TRUE(x11->ok());
        const Vector2 window = GetWindowPosition();
        // The pointer is placed in screen coordinates, hence the window's position plus half its
        // size. A test body runs only once focus and pointer have both arrived, since keys go to
        // the focused window.
        x11->MovePointer(static_cast<int>(window.x) + kWidth / 2, static_cast<int>(window.y) + kHeight / 2);
        ASSERT_TRUE(PollUntil([] { return IsWindowFocused() && IsCursorOnScreen(); }));
    }
    void TearDown() override {
        // The mouse is freed while the window still exists, and the injector goes before the
        // window does.
        infra::SetMouseCaptured(false);
        x11.reset();
        WindowTest::TearDown();
    }
    template <class Condition>
    bool PollUntil(Condition condition) {
        // Gives up after 400 rounds, at least two seconds of sleeping. It returns right after the
        // poll that met the condition, so values that last one poll, such as the mouse delta, can
        // still be read by the caller.
        for (int i = 0; i < 400; i++) {
            x11->Sync();
            PollInputEvents();
            if (condition()) return true;
            usleep(5000);
        }
        return false;
    }
    std::unique_ptr<X11Injector> x11;
};

TEST_F(GameplayBindings, TheMenuClickStillHeldAtCaptureDoesNotFireButAHeldJumpCountsAtOnce) {
    x11->Button(kLeft, true);
    x11->Key(XK_space, true);
    ASSERT_TRUE(PollUntil([] { return IsMouseButtonDown(MOUSE_BUTTON_LEFT) && IsKeyDown(KEY_SPACE); }));
    infra::SetMouseCaptured(true);
    // Both inputs are still down here: the button is held back by the release guard, while the key
    // counts at once.
    application::client::GameplayInput input = infra::PollGameplayInput();
    EXPECT_EQ(input.fire, 0);
    EXPECT_EQ(input.jump, 1);
    EXPECT_EQ(input.mouseDeltaX, 0.0f) << "the first poll after capture reports no motion";
    x11->Button(kLeft, false);
    ASSERT_TRUE(PollUntil([] { return !IsMouseButtonDown(MOUSE_BUTTON_LEFT); }));
    // Polled with the button up, before the second press, so that press comes after a poll that
    // saw fire released.
    EXPECT_EQ(infra::PollGameplayInput().fire, 0);
    x11->Button(kLeft, true);
    ASSERT_TRUE(PollUntil([] { return IsMouseButtonDown(MOUSE_BUTTON_LEFT); }));
    EXPECT_TRUE(infra::IsGameplayBindingPressed(application::client::GameplayBinding::Fire));
    EXPECT_EQ(infra::PollGameplayInput().fire, 1) << "after one release fire works as usual";
    x11->Button(kLeft, false);
    x11->Key(XK_space, false);
}

TEST_F(GameplayBindings, NothingIsPolledWhileTheMouseIsFree) {
    x11->Key(XK_space, true);
    ASSERT_TRUE(PollUntil([] { return IsKeyDown(KEY_SPACE); }));
    // The same held key feeds one of the two polls at a time: gameplay only while captured, the
    // fitting room only while free.
    EXPECT_EQ(infra::PollGameplayInput().jump, 0);
    EXPECT_EQ(infra::PollFittingRoomInput().jump, 1);
    infra::SetMouseCaptured(true);
    EXPECT_EQ(infra::PollFittingRoomInput().jump, 0) << "the fitting room is for the free mouse";
    x11->Key(XK_space, false);
}

// A window mapped above the game takes the pointer: over it the pointer
// counts as outside and the menus draw no cursor of their own, though it
// still lies within the game window's rectangle.
TEST_F(GameplayBindings, APointerOverASecondWindowAboveTheGameCountsAsOutside) {
    ASSERT_TRUE(infra::IsPointerInsideWindow());
    const Vector2 window = GetWindowPosition();
    const int left = static_cast<int>(window.x), top = static_cast<int>(window.y);
    // The cover spans 20 to 140 across and 20 to 120 down from the game's corner, so the point
    // (60, 60) lies under it and (200, 180) does not.
    x11->Cover(left + 20, top + 20, 120, 100);
    x11->MovePointer(left + 60, top + 60);
    EXPECT_TRUE(PollUntil([] { return !infra::IsPointerInsideWindow(); }));
    EXPECT_FALSE(infra::UsesSoftwareMenuCursor());

    x11->MovePointer(left + 200, top + 180);  // beside the second window
    EXPECT_TRUE(PollUntil([] { return infra::IsPointerInsideWindow(); }));
    x11->MovePointer(left + 60, top + 60);
    EXPECT_TRUE(PollUntil([] { return !infra::IsPointerInsideWindow(); }));
    x11->Uncover();
    EXPECT_TRUE(PollUntil([] { return infra::IsPointerInsideWindow(); })) << "uncovered, the same point is inside";
}

// The pointer's motion before the first poll after capture is dropped (it
// holds the jump of the cursor being captured); from the second poll on the
// motion is reported.
TEST_F(GameplayBindings, TheFirstPollAfterCaptureDropsTheMotion) {
    infra::SetMouseCaptured(true);
    const Vector2 window = GetWindowPosition();
    const int x = static_cast<int>(window.x) + kWidth / 2, y = static_cast<int>(window.y) + kHeight / 2;
    x11->MovePointer(x + 30, y);
    // Waiting for a non-zero delta proves there was motion to drop; without it a poll that saw
    // nothing would pass too.
    ASSERT_TRUE(PollUntil([] { return GetMouseDelta().x != 0.0f; }));
    EXPECT_EQ(infra::PollGameplayInput().mouseDeltaX, 0.0f);
    x11->MovePointer(x + 60, y);
    ASSERT_TRUE(PollUntil([] { return GetMouseDelta().x != 0.0f; }));
    EXPECT_GT(infra::PollGameplayInput().mouseDeltaX, 0.0f) << "the next motion counts";
}

// The log callback is a plain function and can't capture, so the paths it finds are shared with
// the test through this static list.
std::vector<std::string>& Screenshots() {
    static std::vector<std::string> paths;
    return paths;
}

void KeepScreenshots(int, const char* text, va_list args) {
    char line[1024];
    vsnprintf(line, sizeof(line), text, args);
    const std::string logged = line;
    // The path is what stands between the first brackets: "[shot.png] Screenshot taken" gives
    // "shot.png".
    const size_t open = logged.find('['), close = logged.find(']');
    if (logged.find("Screenshot taken") != std::string::npos && open != std::string::npos && close > open) {
        Screenshots().push_back(logged.substr(open + 1, close - open - 1));
    }
}

// F12 given to a game action is the player's key: the library's screenshot
// key stands aside while a binding holds it and acts again once none does.
TEST_F(GameplayBindings, F12BoundToAGameActionTakesNoScreenshot) {
    Screenshots().clear();
    // The screenshot message is logged at info level; a stricter level would drop it before the
    // callback sees it.
    SetTraceLogLevel(LOG_INFO);
    SetTraceLogCallback(KeepScreenshots);
    const auto pressF12 = [&](bool wantShot) {
        x11->Key(XK_F12, true);
        x11->Sync();
        bool down = false;
        // Whole frames are drawn because raylib handles its screenshot key in EndDrawing. The loop
        // ends once the key was seen down and, if one is wanted, a screenshot was logged.
        for (int i = 0; i < 400 && !(down && (!wantShot || !Screenshots().empty())); i++) {
            BeginDrawing();
            EndDrawing();
            down = down || IsKeyDown(KEY_F12);
            usleep(5000);
        }
        // Three more frames with the key held give an unwanted or repeated screenshot time to show
        // up.
        for (int i = 0; i < 3; i++) {
            BeginDrawing();
            EndDrawing();
        }
        x11->Key(XK_F12, false);
        EXPECT_TRUE(down);
        // The key must be seen up, or the next call would not start with a fresh press.
        ASSERT_TRUE(PollUntil([] { return IsKeyUp(KEY_F12); }));
    };
    application::client::GameplayKeyBindings bindings = infra::DefaultGameplayKeyBindings();
    bindings.codes[static_cast<int>(application::client::GameplayBinding::Jump)] = KEY_F12;
    infra::SetGameplayKeyBindings(bindings);
    pressF12(false);
    EXPECT_TRUE(Screenshots().empty());
    infra::SetGameplayKeyBindings(infra::DefaultGameplayKeyBindings());
    pressF12(true);
    SetTraceLogCallback(nullptr);
    // The files are deleted before the count is checked, so they go whatever the result.
    for (const std::string& path : Screenshots()) remove(path.c_str());
    EXPECT_EQ(Screenshots().size(), 1u);
}

}  // namespace
}  // namespace zm_test
