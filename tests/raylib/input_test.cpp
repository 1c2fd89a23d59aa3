#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"

#include "tests/raylib/x11_inject.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <memory>

namespace zm_test {
namespace {

// Drives the window with synthetic input from a second X connection.
class InputTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        x11 = std::make_unique<X11Injector>();
        ASSERT_TRUE(x11->ok());
        // No window manager: keyboard focus follows the pointer, so start inside the window.
        MovePointer(kWidth / 2, kHeight / 2);
        ASSERT_TRUE(PollUntil([&] { return GetMouseX() == kWidth / 2 && GetMouseY() == kHeight / 2; }));
    }
    void TearDown() override {
        x11.reset();
        WindowTest::TearDown();
    }
    void MovePointer(int x, int y) {
        Vector2 window = GetWindowPosition();
        x11->MovePointer((int)window.x + x, (int)window.y + y);
    }
    void Key(unsigned long sym, bool down) { x11->Key(sym, down); }
    void Button(unsigned int button, bool down) { x11->Button(button, down); }
    // Runs frames of event polling until the condition holds (at most about two seconds).
    template <class Condition>
    bool PollUntil(Condition condition) {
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

struct KeyCase {
    unsigned long sym;
    int key;
};

TEST_F(InputTest, KeysArriveWithGlfwKeyCodesAndEdgeStates) {
    // Persisted bindings store these numbers, so they must be GLFW's.
    const KeyCase cases[] = {
        { XK_a, KEY_A }, { XK_z, KEY_Z }, { XK_1, KEY_ONE }, { XK_space, KEY_SPACE }, { XK_F1, KEY_F1 },
        { XK_Shift_L, KEY_LEFT_SHIFT }, { XK_Control_R, KEY_RIGHT_CONTROL }, { XK_Left, KEY_LEFT },
        { XK_Return, KEY_ENTER }, { XK_Tab, KEY_TAB }, { XK_KP_Add, KEY_KP_ADD },
    };
    for (const KeyCase &c : cases) {
        Key(c.sym, true);
        ASSERT_TRUE(PollUntil([&] { return IsKeyDown(c.key); })) << "key " << c.key;
        EXPECT_TRUE(IsKeyPressed(c.key)) << "key " << c.key;
        EXPECT_EQ(GetKeyPressed(), c.key);
        EXPECT_EQ(GetKeyPressed(), 0);
        PollInputEvents();
        EXPECT_FALSE(IsKeyPressed(c.key)) << "a press lasts one frame";
        EXPECT_TRUE(IsKeyDown(c.key));
        Key(c.sym, false);
        ASSERT_TRUE(PollUntil([&] { return IsKeyUp(c.key); }));
        EXPECT_TRUE(IsKeyReleased(c.key));
    }
    EXPECT_FALSE(IsKeyDown(-1));
    EXPECT_FALSE(IsKeyDown(100000));
}

// Frames drawn while events are held leave a quick press and release in the
// queue for the next ordinary frame, which sees the press.
TEST_F(InputTest, FramesHoldingEventsLeaveAKeyPressForTheNextFrame) {
    Key(XK_e, true);
    Key(XK_e, false);
    x11->Sync();
    for (int i = 0; i < 50; i++) {
        ZelmoranHoldInputEvents(1);
        BeginDrawing();
        EndDrawing();
        ZelmoranHoldInputEvents(0);
        usleep(5000);
    }
    EXPECT_FALSE(IsKeyPressed(KEY_E)) << "a held frame took the press";
    bool pressed = false;
    for (int i = 0; i < 400 && !pressed; i++) {
        BeginDrawing();
        EndDrawing();
        pressed = IsKeyPressed(KEY_E);
        if (!pressed) usleep(5000);
    }
    EXPECT_TRUE(pressed) << "the press was lost";
    BeginDrawing();
    EndDrawing();
    EXPECT_FALSE(IsKeyPressed(KEY_E)) << "a press lasts one frame";
}

TEST_F(InputTest, TypedCharactersQueueAsCodepoints) {
    Key(XK_b, true);
    Key(XK_b, false);
    ASSERT_TRUE(PollUntil([&] { return IsKeyReleased(KEY_B) || IsKeyUp(KEY_B); }));
    int c = 0;
    for (int i = 0; i < 50 && c == 0; i++) {
        c = GetCharPressed();
        if (c == 0) PollUntil([&] { return true; });
    }
    EXPECT_EQ(c, 'b');
}

TEST_F(InputTest, PointerPositionDeltaButtonsAndWheel) {
    MovePointer(40, 30);
    ASSERT_TRUE(PollUntil([&] { return GetMouseX() == 40 && GetMouseY() == 30; }));
    Vector2 delta = GetMouseDelta();
    EXPECT_FLOAT_EQ(delta.x, 40.0f - kWidth / 2);
    EXPECT_FLOAT_EQ(delta.y, 30.0f - kHeight / 2);
    PollInputEvents();
    EXPECT_FLOAT_EQ(GetMouseDelta().x, 0.0f);

    Button(1, true);
    ASSERT_TRUE(PollUntil([&] { return IsMouseButtonDown(MOUSE_BUTTON_LEFT); }));
    EXPECT_TRUE(IsMouseButtonPressed(MOUSE_BUTTON_LEFT));
    Button(1, false);
    ASSERT_TRUE(PollUntil([&] { return IsMouseButtonUp(MOUSE_BUTTON_LEFT); }));
    EXPECT_TRUE(IsMouseButtonReleased(MOUSE_BUTTON_LEFT));
    Button(3, true);
    ASSERT_TRUE(PollUntil([&] { return IsMouseButtonDown(MOUSE_BUTTON_RIGHT); }));
    Button(3, false);
    ASSERT_TRUE(PollUntil([&] { return IsMouseButtonUp(MOUSE_BUTTON_RIGHT); }));

    // X reports wheel steps as buttons 4 (up) and 5 (down); each lasts one frame.
    Button(4, true);
    Button(4, false);
    ASSERT_TRUE(PollUntil([&] { return GetMouseWheelMove() != 0.0f; }));
    EXPECT_FLOAT_EQ(GetMouseWheelMove(), 1.0f);
    PollInputEvents();
    EXPECT_FLOAT_EQ(GetMouseWheelMove(), 0.0f);

    SetMouseOffset(-10, -10);
    SetMouseScale(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(GetMousePosition().x, 60.0f);
    SetMouseOffset(0, 0);
    SetMouseScale(1.0f, 1.0f);
}

// A move, a press, a move, a release and a move, however the polls split
// them, keep where the press and the release were made apart from where the
// pointer ended up.
TEST_F(InputTest, APressAndReleaseKeepTheirOwnPositions) {
    MovePointer(40, 30);
    Button(1, true);
    MovePointer(60, 50);
    Button(1, false);
    MovePointer(200, 150);
    bool pressed = false, released = false;
    ASSERT_TRUE(PollUntil([&] {
        pressed |= IsMouseButtonPressed(MOUSE_BUTTON_LEFT);
        released |= IsMouseButtonReleased(MOUSE_BUTTON_LEFT);
        return released && GetMouseX() == 200 && GetMouseY() == 150;
    }));
    EXPECT_TRUE(pressed);
    const Vector2 press = ZelmoranGetMousePressPosition(MOUSE_BUTTON_LEFT);
    const Vector2 release = ZelmoranGetMouseReleasePosition(MOUSE_BUTTON_LEFT);
    EXPECT_FLOAT_EQ(press.x, 40.0f);
    EXPECT_FLOAT_EQ(press.y, 30.0f);
    EXPECT_FLOAT_EQ(release.x, 60.0f);
    EXPECT_FLOAT_EQ(release.y, 50.0f);

    SetMouseOffset(-10, -10);
    SetMouseScale(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(ZelmoranGetMousePressPosition(MOUSE_BUTTON_LEFT).x, 60.0f) << "offset and scaled as the pointer";
    SetMouseOffset(0, 0);
    SetMouseScale(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(ZelmoranGetMousePressPosition(-1).x, GetMousePosition().x) << "no such button";
}

TEST_F(InputTest, CapturedCursorStillReportsMotion) {
    DisableCursor();
    EXPECT_TRUE(IsCursorHidden());
    PollInputEvents();
    Vector2 start = GetMousePosition();
    MovePointer(kWidth / 2 + 25, kHeight / 2);
    ASSERT_TRUE(PollUntil([&] { return GetMousePosition().x != start.x; }));
    EnableCursor();
    EXPECT_FALSE(IsCursorHidden());
}

TEST_F(InputTest, ExitKeyClosesAndCanBeChanged) {
    SetExitKey(KEY_Q);
    Key(XK_Escape, true);
    Key(XK_Escape, false);
    PollUntil([&] { return IsKeyReleased(KEY_ESCAPE); });
    EXPECT_FALSE(WindowShouldClose());
    Key(XK_q, true);
    Key(XK_q, false);
    EXPECT_TRUE(PollUntil([&] { return WindowShouldClose(); }));
}

// GLFW pumps every message in one call, so the whole poll counts as
// dispatching; the other parts and the counts stay 0.
TEST_F(InputTest, EventTimingTimesTheWholePollWhileOn) {
    double six[6] = { 7, 7, 7, 7, 7, 7 };
    ZelmoranReadEventTiming(nullptr);
    ZelmoranEnableEventTiming(1);
    ZelmoranReadEventTiming(six);
    for (double v : six) EXPECT_EQ(v, 0.0);
    MovePointer(10, 20);
    x11->Sync();
    PollInputEvents();
    ZelmoranReadEventTiming(six);
    EXPECT_GT(six[2], 0.0);
    for (int i : { 0, 1, 3, 4, 5 }) EXPECT_EQ(six[i], 0.0) << i;

    ZelmoranEnableEventTiming(0);
    PollInputEvents();
    ZelmoranReadEventTiming(six);
    for (double v : six) EXPECT_EQ(v, 0.0);
}

TEST_F(InputTest, NoGamepadMeansRestingValues) {
    EXPECT_FALSE(IsGamepadAvailable(0));
    EXPECT_FALSE(IsGamepadButtonDown(0, GAMEPAD_BUTTON_RIGHT_FACE_DOWN));
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_X), 0.0f);
    EXPECT_FLOAT_EQ(GetGamepadAxisMovement(0, GAMEPAD_AXIS_LEFT_TRIGGER), -1.0f);
    EXPECT_EQ(GetGamepadName(7), nullptr);
}

}  // namespace
}  // namespace zm_test
