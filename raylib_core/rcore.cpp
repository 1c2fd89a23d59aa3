// Window, input, frame control and timing over GLFW, plus the drawing modes
// that frame raylib-style rendering (2D/3D cameras, render textures, shader,
// blend and scissor modes).
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "raylib_core/screen_recorder.h"
#include "raylib_core/internal.h"
#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// Sizes the key state arrays, one byte per GLFW key code. Codes outside the range are dropped by
// KeyCallback and read as false through ValidKey.
constexpr int kMaxKeyboardKeys = 512;
constexpr int kMaxMouseButtons = 8;
constexpr int kMaxGamepads = 4;
constexpr int kMaxGamepadAxes = 8;
// Also the byte count of the memcpy and memset calls in the gamepad polls, which holds only while
// a button takes one char.
constexpr int kMaxGamepadButtons = 32;
// Further presses in the same poll are left out of the queue, but the key's state is still
// updated.
constexpr int kMaxKeyPressedQueue = 16;
constexpr int kMaxCharPressedQueue = 16;

struct Point { int x = 0; int y = 0; };
struct Size { unsigned int width = 0; unsigned int height = 0; };

struct CoreWindow {
    // Borrowed, not copied: the caller's string must stay alive for as long as this pointer may be
    // read.
    const char *title = nullptr;
    // The window's live state. The iconify, maximise and focus callbacks keep their bits in step
    // with the desktop, while configFlags only holds what was asked for before the window opened.
    unsigned int flags = 0;
    bool ready = false;
    bool fullscreen = false;
    bool shouldClose = false;
    // Cleared at the start of each poll and set by the size callback during it, so it stays true
    // from one poll to the next.
    bool resizedLastFrame = false;
    bool eventWaiting = false;
    Point position;
    // The windowed position that ToggleFullscreen returns to.
    Point previousPosition;
    // The primary monitor's size as read by InitPlatform, used to centre the window and to replace
    // a requested size of 0.
    Size display;
    // The size in the program's own units. In fullscreen the size callback leaves it alone, so the
    // window can come back at its old size.
    Size screen;
    Size previousScreen;
    // The size of whatever is being drawn to: the window, or a render texture between
    // BeginTextureMode and EndTextureMode. The 3D aspect ratio and the scissor box are worked out
    // from it.
    Size currentFbo;
    Size render;
    Point renderOffset;
    // Both limits are kept because GLFW sets minimum and maximum in a single call; 0 stands for no
    // limit.
    Size screenMin;
    Size screenMax;
    // Set to the identity by InitWindow and multiplied in at the start of each frame and after the
    // 2D and 3D modes.
    Matrix screenScale = {};
    // The paths of the last drop on the window, until UnloadDroppedFiles.
    std::vector<std::string> dropFiles;
    // Points into the strings of dropFiles, so it is valid only until that list changes.
    // LoadDroppedFiles rebuilds it.
    std::vector<char *> dropFilePointers;
};

struct CoreKeyboard {
    int exitKey = KEY_ESCAPE;
    // Written as events arrive, while previousKeyState is a copy taken just before. Pressed and
    // released are the differences between the two.
    char currentKeyState[kMaxKeyboardKeys] = {};
    char previousKeyState[kMaxKeyboardKeys] = {};
    char keyRepeatInFrame[kMaxKeyboardKeys] = {};
    // A key pressed and released within one poll stays down for that frame
    // and is released by the next poll, so the press is never lost.
    char releasePending[kMaxKeyboardKeys] = {};
    // Oldest first; PollInputEvents empties it, so keys not read within the frame are dropped.
    int keyPressedQueue[kMaxKeyPressedQueue] = {};
    int keyPressedQueueCount = 0;
    int charPressedQueue[kMaxCharPressedQueue] = {};
    int charPressedQueueCount = 0;
};

struct CoreMouse {
    // Applied only when a position is read: the offset is added first and the sum is then scaled.
    // The stored positions stay as GLFW gave them.
    Vector2 offset = { 0.0f, 0.0f };
    Vector2 scale = { 1.0f, 1.0f };
    Vector2 currentPosition = { 0.0f, 0.0f };
    Vector2 previousPosition = { 0.0f, 0.0f };
    int cursor = MOUSE_CURSOR_ARROW;
    bool cursorHidden = false;
    bool cursorOnScreen = false;
    char currentButtonState[kMaxMouseButtons] = {};
    char previousButtonState[kMaxMouseButtons] = {};
    char releasePending[kMaxMouseButtons] = {};
    // Where the pointer was at each button's last press and release, as the
    // events came: a frame that gets a move, a click and another move sees
    // the click where it was made.
    Vector2 pressPosition[kMaxMouseButtons] = {};
    Vector2 releasePosition[kMaxMouseButtons] = {};
    // Set to zero by each poll before the events are pumped, so it holds this frame's scrolling
    // alone.
    Vector2 currentWheelMove = { 0.0f, 0.0f };
    Vector2 previousWheelMove = { 0.0f, 0.0f };
};

struct CoreGamepad {
    // Keeps its value until another button goes down; the polls do not reset it when the button is
    // let go.
    int lastButtonPressed = GAMEPAD_BUTTON_UNKNOWN;
    int axisCount[kMaxGamepads] = {};
    bool ready[kMaxGamepads] = {};
    // Filled only when a pad appears, cut to 63 characters and a terminator.
    char name[kMaxGamepads][64] = {};
    char currentButtonState[kMaxGamepads][kMaxGamepadButtons] = {};
    char previousButtonState[kMaxGamepads][kMaxGamepadButtons] = {};
    float axisState[kMaxGamepads][kMaxGamepadAxes] = {};
};

// All values are in seconds. A frame is the time spent in the program (update), plus the time
// spent between BeginDrawing and the present (draw), plus any wait for the target rate.
struct CoreTime {
    double current = 0.0;
    double previous = 0.0;
    double update = 0.0;
    double draw = 0.0;
    double frame = 0.0;
    // The shortest time a frame may take; 0 means no limit.
    double target = 0.0;
    unsigned int frameCounter = 0;
};

struct CoreData {
    CoreWindow Window;
    CoreKeyboard Keyboard;
    CoreMouse Mouse;
    CoreGamepad Gamepad;
    CoreTime Time;
    // The working directory as it was when the window opened. Captures go there even if the
    // program changes directory later.
    char basePath[4096] = {};
};

// The state shared by the callbacks, the polls and the public functions below. CloseWindow
// replaces it whole.
CoreData CORE;
GLFWwindow *platformHandle = nullptr;
GLFWcursor *standardCursor = nullptr;
// Bits gathered by SetConfigFlags and merged into the window's flags by InitWindow. They are kept
// across CloseWindow, so a window opened later gets them as well.
unsigned int configFlags = 0;
// True between BeginTextureMode and EndTextureMode; BeginScissorMode reads it, because the DPI
// scale applies to the window and not to a texture.
bool usingFbo = false;
bool gpuReady = false;

// Set by the DXGI-style presenters that take the frame themselves.
ZelmoranPresentHook zelmoranPresentHook = nullptr;

// The event pump's timing for diagnostics (see ZelmoranReadEventTiming).
double zelmoranEventTiming[6] = {};
int zelmoranEventTimingEnabled = 0;

// EndDrawing's timing for diagnostics (see ZelmoranReadFrameTiming).
double zelmoranFrameTiming[3] = {};
int zelmoranFrameTimingEnabled = 0;

// Non-zero while frames leave the window's events queued (see ZelmoranHoldInputEvents).
int zelmoranInputEventsHeld = 0;

// Vertical sync through the native back end when one is installed, else GLFW.
void SetSwapInterval(int interval) {
    // The native back end has to come first, because its window is created without a GL context
    // and glfwSwapInterval needs one.
    if (zelmoranNative != nullptr) zelmoranNative->SwapInterval(interval);
    else glfwSwapInterval(interval);
}

// Shared by EndDrawing and SwapScreenBuffer, so both follow the same choice of back end.
void PresentFrame() {
    if (zelmoranNative != nullptr) zelmoranNative->Present();
    else glfwSwapBuffers(platformHandle);
}

// Borderless-windowed mode remembers the window it replaced.
Point borderlessPreviousPosition;
// The width and height that go with that position; saved before the switch, because the size
// callback overwrites the current ones.
Size borderlessPreviousSize;

// Lets the sixteen floats be returned by value. A call such as
// rlMultMatrixf(MatrixToFloatArr(m).v) gets a pointer that lives to the end of that statement.
struct Float16Arr { float v[16]; };
Float16Arr MatrixToFloatArr(Matrix m) {
    // Column by column, so the translation ends up at indices 12 to 14.
    Float16Arr r = { { m.m0, m.m1, m.m2, m.m3, m.m4, m.m5, m.m6, m.m7, m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15 } };
    return r;
}

// ---- random numbers: xoshiro128** seeded through splitmix64
unsigned long long randomSeed = 0;
// Must be seeded before use: from an all-zero state every step gives zero again. InitWindow seeds
// it.
unsigned int randomState[4] = {};

// k must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined. The callers use 7
// and 11.
unsigned int RotateLeft(unsigned int x, int k) { return (x << k) | (x >> (32 - k)); }

unsigned long long SplitMix64() {
    // The seed moves on by a fixed step at each call, so two calls in a row give different words
    // even for a seed of 0.
    unsigned long long z = (randomSeed += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

unsigned int NextRandom() {
    // The result is taken from the state before it advances.
    unsigned int result = RotateLeft(randomState[1] * 5, 7) * 9;
    // Saved now because randomState[1] changes two lines before it is needed. The XOR steps below
    // depend on one another's results, so their order is part of the generator.
    unsigned int t = randomState[1] << 9;
    randomState[2] ^= randomState[0];
    randomState[3] ^= randomState[1];
    randomState[1] ^= randomState[2];
    randomState[0] ^= randomState[3];
    randomState[2] ^= t;
    randomState[3] = RotateLeft(randomState[3], 11);
    return result;
}

// Points drawing at a window-sized target: stores the render size, then resets the viewport,
// projection and modelview. Whatever camera was loaded before is lost.
void SetupViewport(int width, int height) {
    CORE.Window.render.width = (unsigned int)width;
    CORE.Window.render.height = (unsigned int)height;
    rlViewport(CORE.Window.renderOffset.x / 2, CORE.Window.renderOffset.y / 2,
               (int)CORE.Window.render.width - CORE.Window.renderOffset.x,
               (int)CORE.Window.render.height - CORE.Window.renderOffset.y);
    rlMatrixMode(RL_PROJECTION);
    rlLoadIdentity();
    // Bottom is the height and top is 0, so (0,0) is the top left corner and y grows downwards.
    rlOrtho(0, CORE.Window.render.width, CORE.Window.render.height, 0, 0.0f, 1.0f);
    // Ends with the modelview matrix selected, because BeginDrawing and the 2D mode load their
    // matrices without selecting one.
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
}

// ---- GLFW callbacks
void ErrorCallback(int error, const char *description) {
    TraceLog(LOG_WARNING, "GLFW: Error: %i Description: %s", error, description);
}

void WindowSizeCallback(GLFWwindow *, int width, int height) {
    if (width <= 0 || height <= 0) return;  // minimised
    // The viewport follows the new size in fullscreen as well; only the screen size below is kept.
    SetupViewport(width, height);
    CORE.Window.currentFbo.width = (unsigned int)width;
    CORE.Window.currentFbo.height = (unsigned int)height;
    CORE.Window.resizedLastFrame = true;
    // In fullscreen the new size is the monitor's. Keeping the old screen size lets
    // ToggleFullscreen restore the window with it.
    if (CORE.Window.fullscreen) return;
    CORE.Window.screen.width = (unsigned int)width;
    CORE.Window.screen.height = (unsigned int)height;
    rlSetFramebufferWidth(width);
    rlSetFramebufferHeight(height);
}

void WindowPosCallback(GLFWwindow *, int x, int y) {
    CORE.Window.position.x = x;
    CORE.Window.position.y = y;
}

void WindowIconifyCallback(GLFWwindow *, int iconified) {
    // WindowShouldClose sleeps while this bit is set, so the window wakes up only once this
    // callback has cleared it.
    if (iconified) CORE.Window.flags |= FLAG_WINDOW_MINIMIZED;
    else CORE.Window.flags &= ~FLAG_WINDOW_MINIMIZED;
}

void WindowMaximizeCallback(GLFWwindow *, int maximized) {
    if (maximized) CORE.Window.flags |= FLAG_WINDOW_MAXIMIZED;
    else CORE.Window.flags &= ~FLAG_WINDOW_MAXIMIZED;
}

void WindowFocusCallback(GLFWwindow *, int focused) {
    // The flag means "unfocused", so the sense is inverted.
    if (focused) CORE.Window.flags &= ~FLAG_WINDOW_UNFOCUSED;
    else CORE.Window.flags |= FLAG_WINDOW_UNFOCUSED;
}

void KeyCallback(GLFWwindow *window, int key, int, int action, int) {
    // GLFW reports a key it does not know as -1, which would index before the arrays.
    if (key < 0 || key >= kMaxKeyboardKeys) return;
    if (action == GLFW_RELEASE) {
        // The press came within this same poll, as the previous state is still up. Clearing the
        // key now would hide it from IsKeyPressed, so the release is put off until the next poll.
        if (CORE.Keyboard.previousKeyState[key] == 0 && CORE.Keyboard.currentKeyState[key] == 1) {
            CORE.Keyboard.releasePending[key] = 1;
        } else {
            CORE.Keyboard.currentKeyState[key] = 0;
        }
    } else if (action == GLFW_PRESS) {
        CORE.Keyboard.currentKeyState[key] = 1;
        // Pressed again before the put-off release took effect: the key is really down now, so
        // that release must not happen.
        CORE.Keyboard.releasePending[key] = 0;
    }
    else if (action == GLFW_REPEAT) CORE.Keyboard.keyRepeatInFrame[key] = 1;
    // Repeats are not queued: holding a key down gives one entry here and shows up through
    // keyRepeatInFrame instead.
    if (action == GLFW_PRESS && CORE.Keyboard.keyPressedQueueCount < kMaxKeyPressedQueue) {
        CORE.Keyboard.keyPressedQueue[CORE.Keyboard.keyPressedQueueCount++] = key;
    }
    // Only asks GLFW to close; the poll then copies the request into CORE.Window.shouldClose.
    if (key == CORE.Keyboard.exitKey && action == GLFW_PRESS) glfwSetWindowShouldClose(window, GLFW_TRUE);
}

// Characters come after keyboard layout and modifiers have been applied, so their queue is
// separate and need not match the key queue one for one.
void CharCallback(GLFWwindow *, unsigned int codepoint) {
    if (CORE.Keyboard.charPressedQueueCount < kMaxCharPressedQueue) {
        CORE.Keyboard.charPressedQueue[CORE.Keyboard.charPressedQueueCount++] = (int)codepoint;
    }
}

void MouseButtonCallback(GLFWwindow *, int button, int action, int) {
    if (button < 0 || button >= kMaxMouseButtons) return;
    if (action == GLFW_PRESS) {
        CORE.Mouse.currentButtonState[button] = 1;
        CORE.Mouse.releasePending[button] = 0;
        // The raw position at the time of the event; offset and scale are applied when it is read
        // back.
        CORE.Mouse.pressPosition[button] = CORE.Mouse.currentPosition;
        return;
    }
    CORE.Mouse.releasePosition[button] = CORE.Mouse.currentPosition;
    // As for keys: a click that starts and ends within one poll stays down for this frame and is
    // released by the next.
    if (CORE.Mouse.previousButtonState[button] == 0 && CORE.Mouse.currentButtonState[button] == 1) {
        CORE.Mouse.releasePending[button] = 1;
    } else {
        CORE.Mouse.currentButtonState[button] = 0;
    }
}

void MouseCursorPosCallback(GLFWwindow *, double x, double y) {
    CORE.Mouse.currentPosition.x = (float)x;
    CORE.Mouse.currentPosition.y = (float)y;
}

void MouseScrollCallback(GLFWwindow *, double xoffset, double yoffset) {
    // Each event replaces the one before, so after several in one poll the last one stands.
    CORE.Mouse.currentWheelMove.x = (float)xoffset;
    CORE.Mouse.currentWheelMove.y = (float)yoffset;
}

void CursorEnterCallback(GLFWwindow *, int enter) { CORE.Mouse.cursorOnScreen = enter != 0; }

// A new drop replaces one the program has not taken yet.
void WindowDropCallback(GLFWwindow *, int count, const char **paths) {
    // The paths are copied into strings, as GLFW's own array is only valid until this callback
    // returns. A count of 0 or less empties the list.
    CORE.Window.dropFiles.assign(paths, paths + (count > 0 ? count : 0));
}

// Turns a monitor index into GLFW's handle. An index out of range is logged and gives null, which
// each caller has to check.
GLFWmonitor *MonitorAt(int monitor) {
    int count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    if (monitor >= 0 && monitor < count) return monitors[monitor];
    TraceLog(LOG_WARNING, "GLFW: Failed to find selected monitor");
    return nullptr;
}

// Opens the window and fills in its sizes, returning 0, or -1 if GLFW or the window fails. The
// order is fixed: error callback, glfwInit, hints, window, context, and then whatever needs a
// current context.
int InitPlatform() {
    // GLFW allows this before glfwInit, so errors from the initialisation itself are logged too.
    glfwSetErrorCallback(ErrorCallback);
    if (glfwInit() == GLFW_FALSE) {
        TraceLog(LOG_WARNING, "GLFW: Failed to initialize GLFW");
        return -1;
    }
    unsigned int flags = CORE.Window.flags;
    // Hints persist from one window to the next; resetting them keeps an earlier window's choices
    // out of this one. They act only on glfwCreateWindow, so all of them come before it.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, (flags & FLAG_WINDOW_HIDDEN) ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, (flags & FLAG_WINDOW_UNDECORATED) ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, (flags & FLAG_WINDOW_RESIZABLE) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, (flags & FLAG_WINDOW_TOPMOST) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, (flags & FLAG_WINDOW_TRANSPARENT) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, (flags & FLAG_WINDOW_HIGHDPI) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, (flags & FLAG_WINDOW_UNFOCUSED) ? GLFW_FALSE : GLFW_TRUE);
#ifdef GLFW_MOUSE_PASSTHROUGH
    glfwWindowHint(GLFW_MOUSE_PASSTHROUGH, (flags & FLAG_WINDOW_MOUSE_PASSTHROUGH) ? GLFW_TRUE : GLFW_FALSE);
#endif
    if (flags & FLAG_MSAA_4X_HINT) {
        TraceLog(LOG_INFO, "DISPLAY: Trying to enable MSAA x4");
        // A request only: the driver may give fewer samples.
        glfwWindowHint(GLFW_SAMPLES, 4);
    }
    // A native back end draws through its own device: the window gets no GL context.
    bool native = zelmoranNative != nullptr;
    if (native) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    } else {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        // Asks for an OpenGL 3.3 core context, or a compatible newer one.
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
    }

    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    // Without a monitor the display size stays 0, and the centring further down is skipped.
    if (monitor != nullptr) {
        const GLFWvidmode *mode = glfwGetVideoMode(monitor);
        CORE.Window.display.width = (unsigned int)mode->width;
        CORE.Window.display.height = (unsigned int)mode->height;
    }
    // A size of 0 means "as large as the display": on a 1920 wide monitor InitWindow(0, 0, title)
    // gives a screen 1920 wide.
    if (CORE.Window.screen.width == 0) CORE.Window.screen.width = CORE.Window.display.width;
    if (CORE.Window.screen.height == 0) CORE.Window.screen.height = CORE.Window.display.height;

    if (flags & FLAG_FULLSCREEN_MODE) {
        CORE.Window.fullscreen = true;
        // Passing a monitor makes the window fullscreen. The title falls back to a single space
        // because GLFW needs a string.
        platformHandle = glfwCreateWindow((int)CORE.Window.screen.width, (int)CORE.Window.screen.height,
                                          CORE.Window.title ? CORE.Window.title : " ", monitor, nullptr);
    } else {
        platformHandle = glfwCreateWindow((int)CORE.Window.screen.width, (int)CORE.Window.screen.height,
                                          CORE.Window.title ? CORE.Window.title : " ", nullptr, nullptr);
    }
    if (platformHandle == nullptr) {
        // GLFW was already started, so it is shut down again before the failure is returned.
        glfwTerminate();
        TraceLog(LOG_WARNING, "GLFW: Failed to initialize Window");
        return -1;
    }
    if (!native) {
        glfwMakeContextCurrent(platformHandle);
        // glfwMakeContextCurrent returns nothing, so whether it worked is read from GLFW's last
        // error.
        int contextError = glfwGetError(nullptr);
        if (contextError == GLFW_NO_WINDOW_CONTEXT || contextError == GLFW_PLATFORM_ERROR) {
            TraceLog(LOG_FATAL, "PLATFORM: Failed to initialize graphics device");
        }
    }

    if (!CORE.Window.fullscreen && monitor != nullptr) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitor, &mx, &my);
        // Centres the window on the primary monitor, whose own corner need not be at 0: with mx =
        // 0, a display 1920 wide and a window 800 wide, x is 560.
        int x = mx + ((int)CORE.Window.display.width - (int)CORE.Window.screen.width) / 2;
        int y = my + ((int)CORE.Window.display.height - (int)CORE.Window.screen.height) / 2;
        // A window larger than the monitor would start off its edge; it is held at the corner so
        // its top left stays visible.
        if (x < mx) x = mx;
        if (y < my) y = my;
        glfwSetWindowPos(platformHandle, x, y);
        CORE.Window.position.x = x;
        CORE.Window.position.y = y;
    }

    // Set to 0 first, so that without the flag vertical sync is asked to be off instead of being
    // left at the driver's default.
    SetSwapInterval(0);
    if (flags & FLAG_VSYNC_HINT) {
        SetSwapInterval(1);
        TraceLog(LOG_INFO, "DISPLAY: Trying to enable VSYNC");
    }

    int fbWidth = (int)CORE.Window.screen.width, fbHeight = (int)CORE.Window.screen.height;
    // On a scaled display the framebuffer can have more pixels than the window has units, so its
    // real size is asked for.
    if (flags & FLAG_WINDOW_HIGHDPI) glfwGetFramebufferSize(platformHandle, &fbWidth, &fbHeight);
    CORE.Window.render.width = (unsigned int)fbWidth;
    CORE.Window.render.height = (unsigned int)fbHeight;
    CORE.Window.currentFbo = CORE.Window.render;

    CORE.Window.ready = true;
    TraceLog(LOG_INFO, "DISPLAY: Device initialized successfully");
    TraceLog(LOG_INFO, "    > Display size: %i x %i", CORE.Window.display.width, CORE.Window.display.height);
    TraceLog(LOG_INFO, "    > Screen size:  %i x %i", CORE.Window.screen.width, CORE.Window.screen.height);
    TraceLog(LOG_INFO, "    > Render size:  %i x %i", CORE.Window.render.width, CORE.Window.render.height);
    TraceLog(LOG_INFO, "    > Viewport offsets: %i, %i", CORE.Window.renderOffset.x, CORE.Window.renderOffset.y);

    // glfwGetProcAddress needs a current context, which is why this comes after
    // glfwMakeContextCurrent.
    rlLoadExtensions((void *)glfwGetProcAddress);

    // GLFW calls these on the thread that processes events, so they write to CORE without a lock.
    glfwSetWindowSizeCallback(platformHandle, WindowSizeCallback);
    glfwSetWindowPosCallback(platformHandle, WindowPosCallback);
    glfwSetWindowMaximizeCallback(platformHandle, WindowMaximizeCallback);
    glfwSetWindowIconifyCallback(platformHandle, WindowIconifyCallback);
    glfwSetWindowFocusCallback(platformHandle, WindowFocusCallback);
    glfwSetKeyCallback(platformHandle, KeyCallback);
    glfwSetCharCallback(platformHandle, CharCallback);
    glfwSetMouseButtonCallback(platformHandle, MouseButtonCallback);
    glfwSetCursorPosCallback(platformHandle, MouseCursorPosCallback);
    glfwSetScrollCallback(platformHandle, MouseScrollCallback);
    glfwSetCursorEnterCallback(platformHandle, CursorEnterCallback);
    glfwSetDropCallback(platformHandle, WindowDropCallback);
    glfwSetInputMode(platformHandle, GLFW_LOCK_KEY_MODS, GLFW_TRUE);

    // Start of the first frame's update time, which BeginDrawing measures from here.
    CORE.Time.previous = GetTime();
    snprintf(CORE.basePath, sizeof(CORE.basePath), "%s", GetWorkingDirectory());
    TraceLog(LOG_INFO, "PLATFORM: DESKTOP (GLFW): Initialized successfully");
    return 0;
}

// The cursor and the window go before glfwTerminate, after which no other GLFW object may be used.
// The handles are set to null because several functions test platformHandle before they use it.
void ClosePlatform() {
    if (standardCursor != nullptr) glfwDestroyCursor(standardCursor);
    standardCursor = nullptr;
    glfwDestroyWindow(platformHandle);
    platformHandle = nullptr;
    glfwTerminate();
}

// Gamepad buttons in GLFW's order, as raylib's buttons.
const int kGamepadButtonMap[15] = {
    GAMEPAD_BUTTON_RIGHT_FACE_DOWN, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, GAMEPAD_BUTTON_RIGHT_FACE_LEFT,
    GAMEPAD_BUTTON_RIGHT_FACE_UP, GAMEPAD_BUTTON_LEFT_TRIGGER_1, GAMEPAD_BUTTON_RIGHT_TRIGGER_1,
    GAMEPAD_BUTTON_MIDDLE_LEFT, GAMEPAD_BUTTON_MIDDLE_RIGHT, GAMEPAD_BUTTON_MIDDLE,
    GAMEPAD_BUTTON_LEFT_THUMB, GAMEPAD_BUTTON_RIGHT_THUMB, GAMEPAD_BUTTON_LEFT_FACE_UP,
    GAMEPAD_BUTTON_LEFT_FACE_RIGHT, GAMEPAD_BUTTON_LEFT_FACE_DOWN, GAMEPAD_BUTTON_LEFT_FACE_LEFT,
};

// When set, all gamepad input comes from this function instead of from GLFW.
ZelmoranGamepadSource gamepadSource = nullptr;

void PollScriptedGamepads() {
    for (int i = 0; i < kMaxGamepads; i++) {
        // Zeroed for each pad, so a source that writes nothing leaves the pad absent.
        ZelmoranGamepadReading reading = {};
        gamepadSource(i, &reading);
        // The name is copied only when a pad appears. The precision limits how far the source's
        // array is read, so it need not be terminated.
        if (reading.present && !CORE.Gamepad.ready[i]) {
            snprintf(CORE.Gamepad.name[i], sizeof(CORE.Gamepad.name[i]), "%.*s", (int)sizeof(reading.name), reading.name);
        }
        CORE.Gamepad.ready[i] = reading.present;
        // The old state must be saved before the current one is cleared, or no button would ever
        // read as released.
        memcpy(CORE.Gamepad.previousButtonState[i], CORE.Gamepad.currentButtonState[i], kMaxGamepadButtons);
        memset(CORE.Gamepad.currentButtonState[i], 0, kMaxGamepadButtons);
        if (!reading.present) continue;
        const int buttons = (int)(sizeof(reading.buttons) / sizeof(reading.buttons[0]));
        for (int b = 0; b < buttons; b++) {
            // The previous state is the last poll's, so holding a button does not count as another
            // press.
            if (reading.buttons[b] && !CORE.Gamepad.previousButtonState[i][b]) CORE.Gamepad.lastButtonPressed = b;
            CORE.Gamepad.currentButtonState[i][b] = reading.buttons[b];
        }
        // Held to 0..6, the most that are read from the reading's axes, whatever the source
        // reports.
        const int axes = reading.axisCount < 0 ? 0 : reading.axisCount > 6 ? 6 : reading.axisCount;
        for (int k = 0; k < kMaxGamepadAxes; k++) {
            // An axis the source did not supply gets its resting value. For a trigger that is -1:
            // a 0 would look like a trigger pulled halfway.
            const float rest = (k == GAMEPAD_AXIS_LEFT_TRIGGER || k == GAMEPAD_AXIS_RIGHT_TRIGGER) ? -1.0f : 0.0f;
            CORE.Gamepad.axisState[i][k] = k < axes ? reading.axes[k] : rest;
        }
        CORE.Gamepad.axisCount[i] = axes;
    }
}

void PollGamepads() {
    if (gamepadSource != nullptr) {
        PollScriptedGamepads();
        return;
    }
    for (int i = 0; i < kMaxGamepads; i++) {
        // A joystick without a gamepad mapping in GLFW's database counts as absent, because its
        // buttons would have no known order.
        bool present = glfwJoystickPresent(i) && glfwJoystickIsGamepad(i);
        if (present && !CORE.Gamepad.ready[i]) {
            const char *name = glfwGetGamepadName(i);
            snprintf(CORE.Gamepad.name[i], sizeof(CORE.Gamepad.name[i]), "%s", name ? name : "");
        }
        CORE.Gamepad.ready[i] = present;
        memcpy(CORE.Gamepad.previousButtonState[i], CORE.Gamepad.currentButtonState[i], kMaxGamepadButtons);
        if (!present) {
            // Without this a button held while the pad was unplugged would still be down when it
            // came back.
            memset(CORE.Gamepad.currentButtonState[i], 0, kMaxGamepadButtons);
            continue;
        }
        GLFWgamepadstate state = {};
        glfwGetGamepadState(i, &state);
        // The second condition keeps k inside kGamepadButtonMap, which has 15 entries.
        for (int k = 0; k <= GLFW_GAMEPAD_BUTTON_LAST && k < 15; k++) {
            int button = kGamepadButtonMap[k];
            char down = state.buttons[k] == GLFW_PRESS;
            // The current state still holds the last poll's value here, so this must come before
            // the assignment below.
            if (down && !CORE.Gamepad.currentButtonState[i][button]) CORE.Gamepad.lastButtonPressed = button;
            CORE.Gamepad.currentButtonState[i][button] = down;
        }
        for (int k = 0; k <= GLFW_GAMEPAD_AXIS_LAST; k++) CORE.Gamepad.axisState[i][k] = state.axes[k];
        // Triggers also count as buttons once pressed a little.
        CORE.Gamepad.currentButtonState[i][GAMEPAD_BUTTON_LEFT_TRIGGER_2] = CORE.Gamepad.axisState[i][GAMEPAD_AXIS_LEFT_TRIGGER] > 0.1f;
        // The axis runs from -1 at rest to 1 fully pulled, so the threshold of 0.1 lies at (0.1 +
        // 1) / 2, or 55 per cent of the travel.
        CORE.Gamepad.currentButtonState[i][GAMEPAD_BUTTON_RIGHT_TRIGGER_2] = CORE.Gamepad.axisState[i][GAMEPAD_AXIS_RIGHT_TRIGGER] > 0.1f;
        CORE.Gamepad.axisCount[i] = GLFW_GAMEPAD_AXIS_LAST + 1;
    }
}

// Key 0 is excluded, as it is the value GetKeyPressed returns when nothing is queued.
bool ValidKey(int key) { return key > 0 && key < kMaxKeyboardKeys; }
bool ValidButton(int button) { return button >= 0 && button < kMaxMouseButtons; }
bool ValidGamepad(int gamepad, int button) {
    // The index is checked before ready[gamepad] is read, and the short-circuit keeps a bad index
    // out of the array. A pad that is not connected makes every button query false.
    return gamepad >= 0 && gamepad < kMaxGamepads && CORE.Gamepad.ready[gamepad] && button >= 0 && button < kMaxGamepadButtons;
}

// ---- screenshot and recording keys, screen recording, automation events

constexpr int kCaptureKey = KEY_F12;
constexpr int kRecordModifier = KEY_LEFT_CONTROL;
// The capacity LoadAutomationEventList gives a list; events beyond it are dropped.
constexpr unsigned int kMaxAutomationEvents = 16384;

// Screenshots and recordings share one numbering, continued after the
// highest number already among the files in the folder they are saved in.
int nextCaptureNumber = 0;
// F12 is read after the frame went to the screen, when the back buffer's
// contents are undefined: the picture is taken from the next frame drawn,
// before it is presented.
bool screenshotPending = false;
// Makes the GIF file. CaptureRecordingFrame feeds it once per frame, and it finishes the file on a
// thread of its own after Stop.
ScreenRecorder screenRecorder;
int recordingNumber = 0;  // the name the running recording was announced under
// The moment the recording began; the blinking marker is timed from it.
double recordingStart = 0.0;
uint64_t recordingByteLimit = kMaxRecordingBytes;  // see ZelmoranSetRecordingByteLimit

// Non-zero while the screenshot and recording keys act (see ZelmoranEnableCaptureKeys).
int zelmoranCaptureKeysEnabled = 1;

// The caller's list, not owned here: it must stay alive while events are being recorded into it.
AutomationEventList *currentEventList = nullptr;
bool automationEventRecording = false;
// Set by each poll and cleared by the recording that reads it, so a frame
// that left the events queued records nothing twice.
bool inputUnrecorded = false;
// What the recording last saw of each gamepad, which the input state keeps no history of.
bool recordedGamepadReady[kMaxGamepads] = {};
// Axis values as integers, scaled by 32768, so they can be compared exactly with what an event
// stores.
int recordedGamepadAxis[kMaxGamepads][kMaxGamepadAxes] = {};

// The screen's size in pixels as a read-back takes it; false when it has none.
bool ScreenPixelSize(int &width, int &height) {
    const Vector2 scale = GetWindowScaleDPI();
    const double w = (double)GetScreenWidth() * (double)scale.x;
    const double h = (double)GetScreenHeight() * (double)scale.y;
    // Written as a negated condition so that a NaN fails too. 65535 is the largest width or height
    // a GIF can state, its size fields being 16 bits.
    if (!(w >= 1.0 && w <= 65535.0 && h >= 1.0 && h <= 65535.0)) return false;
    width = (int)w;
    height = (int)h;
    return true;
}

// The number a run of digits names, however many leading zeros it has, when
// a capture can be numbered after it. A larger one is never reached by the
// numbering (which stops at INT_MAX), so it can be neither continued nor
// overwritten.
std::optional<int> CaptureNumberOf(const std::string &digits) {
    // A run of zeros alone finds no other digit and gives npos, which min turns into the string's
    // length; "000" then skips the loop and yields 0.
    const size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    // INT_MAX has 10 digits, so anything longer is out of range. The check also keeps the sum
    // below well within a long long.
    if (digits.size() - first > 10) return std::nullopt;
    long long value = 0;
    for (size_t i = first; i < digits.size(); i++) value = value * 10 + (digits[i] - '0');
    // INT_MAX itself is refused, so the caller can add 1 without overflow.
    if (value >= INT_MAX) return std::nullopt;
    return (int)value;
}

// The number a capture taken now is saved under: past every number already
// handed out and every capture file already in the folder.
int TakeCaptureNumber() {
    int next = nextCaptureNumber;
    std::error_code error;
    // The error-code forms do not throw: a folder that cannot be read just ends the loop, and the
    // number counted so far is used. The folder is read again for every capture, so files added
    // meanwhile are noticed.
    for (std::filesystem::directory_iterator entry(CORE.basePath, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        for (const auto &[prefix, suffix] : { std::pair{ "screenshot", ".png" }, std::pair{ "screenrec", ".gif" } }) {
            const size_t prefixSize = strlen(prefix), suffixSize = strlen(suffix);
            // The name must be longer than prefix and suffix together, so at least one character
            // is left for the number: "screenshot.png" is passed over.
            if (name.size() <= prefixSize + suffixSize || name.compare(0, prefixSize, prefix) != 0 ||
                name.compare(name.size() - suffixSize, suffixSize, suffix) != 0) {
                continue;
            }
            const std::string digits = name.substr(prefixSize, name.size() - prefixSize - suffixSize);
            // Only plain digits count, so a name like "screenshot007b.png" does not move the
            // numbering.
            if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
            // "screenshot007.png" gives 7, so the next number is at least 8. Keeping the maximum
            // means that gaps left by deleted files are not filled.
            if (const std::optional<int> number = CaptureNumberOf(digits)) next = std::max(next, *number + 1);
        }
    }
    // The last number is handed out again rather than wrapped round.
    nextCaptureNumber = next < INT_MAX ? next + 1 : next;
    return next;
}

// The folder's file of the running recording; its ".part" while it runs.
std::string RecordingPath() {
    char path[8192] = {};
    // At least three digits, more when needed: 7 gives screenrec007.gif and 1234 gives
    // screenrec1234.gif.
    snprintf(path, sizeof(path), "%s/screenrec%03i.gif", CORE.basePath, recordingNumber);
    return path;
}

// Says how a stopped recording ended, once its encoder is done with it.
void ReportScreenRecording() {
    const ScreenRecorder::Outcome outcome = screenRecorder.Finish();
    // Built from recordingNumber, so the report must be made before a new recording takes the next
    // number.
    const std::string path = RecordingPath();
    if (!outcome.saved) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to write file: %s", path.c_str(), outcome.error.c_str());
        TraceLog(LOG_WARNING, "SYSTEM: The animated GIF recording could not be saved");
        return;
    }
    TraceLog(LOG_INFO, "FILEIO: [%s] File saved successfully", path.c_str());
    TraceLog(LOG_INFO, "SYSTEM: Finish animated GIF recording");
}

// One step of the running recording, called by EndDrawing before the frame is presented. The order
// of the checks matters: a recording that is ending, has failed or is full must not be given
// another picture.
void CaptureRecordingFrame() {
    const double now = GetTime();
    // The encoder finishes a stopped recording's file on its own thread: the
    // frames go on meanwhile, and the one after it is done says so.
    if (screenRecorder.Stopping()) {
        if (screenRecorder.Ended()) ReportScreenRecording();
        return;
    }
    if (screenRecorder.Failed()) {
        // Only asks for the end; a later frame finds the recorder stopping and reports the outcome
        // once it has ended.
        screenRecorder.Stop(now);
        return;
    }
    if (screenRecorder.Full()) {
        TraceLog(LOG_WARNING, "SYSTEM: The recording stopped before it passed the %llu bytes a file can hold",
                 (unsigned long long)recordingByteLimit);
        screenRecorder.Stop(now);
        return;
    }
    // Pictures are taken when the recorder says one is due, which need not be every frame.
    if (screenRecorder.PictureDue(now)) {
        // Read back before the marker below is drawn, so the marker shows on screen but not in the
        // GIF.
        Image screen = LoadImageFromScreen();
        // A frame of another size than the recording's would not fit its screen: it is left out.
        if (screen.data != nullptr && screen.width == screenRecorder.Width() && screen.height == screenRecorder.Height()) {
            // The pixels are handed to the recorder and are not unloaded here; only a picture that
            // is left out is.
            screenRecorder.AddPicture((unsigned char *)screen.data, now);
        } else {
            UnloadImage(screen);
        }
    }
    // Half a second shown, half a second not.
    if ((long long)((now - recordingStart) * 2.0) % 2 == 0) {
        // Recomputed each frame, so the marker stays in the bottom left corner when the window is
        // resized.
        const int bottom = GetScreenHeight();
        DrawCircle(30, bottom - 20, 10, MAROON);
        DrawText("GIF RECORDING", 50, bottom - 25, 10, RED);
    }
    // EndDrawing has already flushed the batch by now. Without a second flush the marker would
    // miss this frame and turn up in the next one.
    rlDrawRenderBatchActive();
}

void ToggleScreenRecording() {
    // Running and not yet asked to stop: this press ends it. The file is reported later, from
    // CaptureRecordingFrame.
    if (screenRecorder.Recording() && !screenRecorder.Stopping()) {
        screenRecorder.Stop(GetTime());
        return;
    }
    // Asked for again before the last one was done: that one ends first.
    if (screenRecorder.Stopping()) ReportScreenRecording();
    int width = 0, height = 0;
    recordingStart = GetTime();
    // When the size cannot be had, the width and height stay 0 and are logged as such.
    if (!ScreenPixelSize(width, height) || !ScreenRecorder::Fits(width, height, recordingByteLimit)) {
        TraceLog(LOG_WARNING, "SYSTEM: The screen cannot be recorded at %ix%i", width, height);
        return;
    }
    // Must come before Begin, because RecordingPath puts this number into the file name.
    recordingNumber = TakeCaptureNumber();
    std::string error;
    if (!screenRecorder.Begin(RecordingPath(), width, height, recordingStart, recordingByteLimit, &error)) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to open file: %s", RecordingPath().c_str(), error.c_str());
        TraceLog(LOG_WARNING, "SYSTEM: The animated GIF recording could not be started");
        return;
    }
    TraceLog(LOG_INFO, "SYSTEM: Start animated GIF recording: %s", TextFormat("screenrec%03i.gif", recordingNumber));
}

void HandleCaptureKeys() {
    // EndDrawing calls this only after a poll of its own; otherwise one press would be seen again
    // on each frame that left the events queued, and would toggle the recording on and off.
    if (!IsKeyPressed(kCaptureKey)) return;
    if (IsKeyDown(kRecordModifier)) {
        ToggleScreenRecording();
        return;
    }
    // The picture itself is taken by the next EndDrawing.
    screenshotPending = true;
}

void AddAutomationEvent(unsigned int type, int p0 = 0, int p1 = 0, int p2 = 0) {
    // A full list drops the event. This also covers a list whose allocation failed, as its
    // capacity is 0.
    if (currentEventList->count >= currentEventList->capacity) return;
    AutomationEvent &event = currentEventList->events[currentEventList->count++];
    event.frame = CORE.Time.frameCounter;
    event.type = type;
    event.params[0] = p0;
    event.params[1] = p1;
    event.params[2] = p2;
    event.params[3] = 0;
}

// Takes the pads as they are as the starting point, so a recording does not open with events for
// pads already plugged in or sticks already held.
void RememberGamepadsForRecording() {
    for (int g = 0; g < kMaxGamepads; g++) {
        recordedGamepadReady[g] = CORE.Gamepad.ready[g];
        for (int a = 0; a < kMaxGamepadAxes; a++) recordedGamepadAxis[g][a] = (int)(CORE.Gamepad.axisState[g][a] * 32768.0f);
    }
}

// The changes of input the last poll brought, as events of the current frame.
void RecordAutomationEvent() {
    if (currentEventList == nullptr || currentEventList->events == nullptr || !inputUnrecorded) return;
    // Cleared only once there is a list to write to, so a poll seen without a list can still be
    // recorded.
    inputUnrecorded = false;
    for (int key = 0; key < kMaxKeyboardKeys; key++) {
        // The state arrays hold only the last poll and the one before, so each key gives at most
        // one event per poll.
        const bool was = CORE.Keyboard.previousKeyState[key] != 0, is = CORE.Keyboard.currentKeyState[key] != 0;
        if (was && !is) AddAutomationEvent(INPUT_KEY_UP, key);
        if (is && !was) AddAutomationEvent(INPUT_KEY_DOWN, key);
    }
    for (int button = 0; button < kMaxMouseButtons; button++) {
        const bool was = CORE.Mouse.previousButtonState[button] != 0, is = CORE.Mouse.currentButtonState[button] != 0;
        if (was && !is) AddAutomationEvent(INPUT_MOUSE_BUTTON_UP, button);
        if (is && !was) AddAutomationEvent(INPUT_MOUSE_BUTTON_DOWN, button);
    }
    const Vector2 now = CORE.Mouse.currentPosition, before = CORE.Mouse.previousPosition;
    // Compared as whole pixels, since the event stores integers: a move from 10.2 to 10.9 records
    // nothing.
    if ((int)now.x != (int)before.x || (int)now.y != (int)before.y) {
        AddAutomationEvent(INPUT_MOUSE_POSITION, (int)now.x, (int)now.y);
    }
    const Vector2 wheel = CORE.Mouse.currentWheelMove;
    if (wheel.x != 0.0f || wheel.y != 0.0f) AddAutomationEvent(INPUT_MOUSE_WHEEL_MOTION, (int)wheel.x, (int)wheel.y);
    for (int g = 0; g < kMaxGamepads; g++) {
        if (CORE.Gamepad.ready[g] != recordedGamepadReady[g]) {
            AddAutomationEvent(CORE.Gamepad.ready[g] ? INPUT_GAMEPAD_CONNECT : INPUT_GAMEPAD_DISCONNECT, g);
            recordedGamepadReady[g] = CORE.Gamepad.ready[g];
        }
        // A pad that has gone gets its disconnect event and no events for its buttons or axes.
        if (!CORE.Gamepad.ready[g]) continue;
        for (int button = 0; button < kMaxGamepadButtons; button++) {
            const bool was = CORE.Gamepad.previousButtonState[g][button] != 0;
            const bool is = CORE.Gamepad.currentButtonState[g][button] != 0;
            if (was && !is) AddAutomationEvent(INPUT_GAMEPAD_BUTTON_UP, g, button);
            if (is && !was) AddAutomationEvent(INPUT_GAMEPAD_BUTTON_DOWN, g, button);
        }
        for (int axis = 0; axis < kMaxGamepadAxes; axis++) {
            // An axis at 0.5 becomes 16384. Changes too small to alter the integer are not
            // recorded.
            const int value = (int)(CORE.Gamepad.axisState[g][axis] * 32768.0f);
            if (value == recordedGamepadAxis[g][axis]) continue;
            AddAutomationEvent(INPUT_GAMEPAD_AXIS_MOTION, g, axis, value);
            recordedGamepadAxis[g][axis] = value;
        }
    }
    if (CORE.Window.resizedLastFrame) {
        AddAutomationEvent(WINDOW_RESIZE, (int)CORE.Window.screen.width, (int)CORE.Window.screen.height);
    }
}

}  // namespace

extern "C" {

// True from the end of rlglInit until rlglClose.
bool IsGpuReady(void) { return gpuReady; }

int GetCurrentFboWidth(void) { return (int)CORE.Window.currentFbo.width; }
int GetCurrentFboHeight(void) { return (int)CORE.Window.currentFbo.height; }

// ---------------------------------------------------------------- window

void InitWindow(int width, int height, const char *title) {
    TraceLog(LOG_INFO, "Initializing raylib %s", RAYLIB_VERSION);
    TraceLog(LOG_INFO, "Platform backend: DESKTOP (GLFW)");
    // A null title keeps the pointer already stored; with none stored, InitPlatform supplies a
    // space.
    if (title != nullptr && title[0] != '\0') CORE.Window.title = title;
    CORE.Window.flags |= configFlags;
    // A negative size becomes 0, which InitPlatform then replaces with the display's size.
    CORE.Window.screen.width = (unsigned int)(width > 0 ? width : 0);
    CORE.Window.screen.height = (unsigned int)(height > 0 ? height : 0);
    CORE.Window.eventWaiting = false;
    CORE.Window.shouldClose = false;
    CORE.Window.screenScale = MatrixIdentity();
    CORE.Window.currentFbo = CORE.Window.screen;
    CORE.Keyboard.exitKey = KEY_ESCAPE;
    CORE.Mouse.scale = Vector2{ 1.0f, 1.0f };
    CORE.Mouse.cursor = MOUSE_CURSOR_ARROW;
    CORE.Gamepad.lastButtonPressed = GAMEPAD_BUTTON_UNKNOWN;

    // On failure the window stays not ready, so functions that test that, such as CloseWindow and
    // WindowShouldClose, return early.
    if (InitPlatform() != 0) {
        TraceLog(LOG_WARNING, "SYSTEM: Failed to initialize Platform");
        return;
    }
    // Needs the graphics device that InitPlatform has just set up. Viewport and font come after
    // it, and CloseWindow undoes the font and rlgl in reverse order.
    rlglInit((int)CORE.Window.currentFbo.width, (int)CORE.Window.currentFbo.height);
    gpuReady = true;
    SetupViewport((int)CORE.Window.currentFbo.width, (int)CORE.Window.currentFbo.height);
    LoadFontDefault();
    // A program that wants a repeatable sequence must call SetRandomSeed after InitWindow, because
    // this seeding replaces any earlier one.
    SetRandomSeed((unsigned int)time(nullptr));
    CORE.Time.frameCounter = 0;
}

void CloseWindow(void) {
    if (!CORE.Window.ready) return;
    // A recording still running when the window goes is dropped, not saved;
    // one already stopped is finished.
    if (screenRecorder.Stopping()) ReportScreenRecording();
    screenRecorder.Drop();
    screenshotPending = false;
    // The next window scans its own folder afresh, since basePath may differ by then.
    nextCaptureNumber = 0;
    // The font and rlgl are released while the graphics context still exists; ClosePlatform
    // destroys it.
    UnloadFontDefault();
    rlglClose();
    gpuReady = false;
    ClosePlatform();
    CORE.Window.ready = false;
    TraceLog(LOG_INFO, "Window closed successfully");
    // Next InitWindow starts from a clean state.
    unsigned int keepFlags = configFlags;
    // Clears key, mouse and gamepad state, timing and dropped files in one go, so nothing held at
    // closing looks pressed in the next window.
    CORE = CoreData{};
    configFlags = keepFlags;
    usingFbo = false;
}

bool WindowShouldClose(void) {
    // Without a window the main loop must end, so the answer is true.
    if (!CORE.Window.ready) return true;
    // A minimised window sleeps here unless asked to keep running.
    while (!(CORE.Window.flags & FLAG_WINDOW_ALWAYS_RUN) && (CORE.Window.flags & FLAG_WINDOW_MINIMIZED) &&
           !glfwWindowShouldClose(platformHandle)) {
        // Sleeps until an event arrives instead of using the processor. The iconify callback runs
        // in here and clears the bit that ends the loop.
        glfwWaitEvents();
    }
    // Once set, shouldClose stays true until InitWindow runs again or CloseWindow resets the
    // state.
    if (glfwWindowShouldClose(platformHandle)) CORE.Window.shouldClose = true;
    return CORE.Window.shouldClose;
}

bool IsWindowReady(void) { return CORE.Window.ready; }
bool IsWindowFullscreen(void) { return CORE.Window.fullscreen; }
bool IsWindowHidden(void) { return (CORE.Window.flags & FLAG_WINDOW_HIDDEN) != 0; }
bool IsWindowMinimized(void) { return (CORE.Window.flags & FLAG_WINDOW_MINIMIZED) != 0; }
bool IsWindowMaximized(void) { return (CORE.Window.flags & FLAG_WINDOW_MAXIMIZED) != 0; }
bool IsWindowFocused(void) { return (CORE.Window.flags & FLAG_WINDOW_UNFOCUSED) == 0; }
bool IsWindowResized(void) { return CORE.Window.resizedLastFrame; }
// With several bits in flag, one of them being set is enough.
bool IsWindowState(unsigned int flag) { return (CORE.Window.flags & flag) > 0; }

void ToggleFullscreen(void) {
    if (!CORE.Window.ready) return;
    if (!CORE.Window.fullscreen) {
        // Remembered before the switch, because the position callback overwrites the current
        // position.
        CORE.Window.previousPosition = CORE.Window.position;
        int monitorIndex = GetCurrentMonitor();
        GLFWmonitor *monitor = MonitorAt(monitorIndex);
        if (monitor != nullptr) {
            // Set before glfwSetWindowMonitor so that the size callback it triggers already sees
            // fullscreen and leaves the screen size alone.
            CORE.Window.fullscreen = true;
            CORE.Window.flags |= FLAG_FULLSCREEN_MODE;
            glfwSetWindowMonitor(platformHandle, monitor, 0, 0, (int)CORE.Window.screen.width, (int)CORE.Window.screen.height, GLFW_DONT_CARE);
        } else {
            TraceLog(LOG_WARNING, "GLFW: Failed to get monitor");
        }
    } else {
        // Cleared before the call for the opposite reason: the size callback should record the
        // window's size again.
        CORE.Window.fullscreen = false;
        CORE.Window.flags &= ~FLAG_FULLSCREEN_MODE;
        glfwSetWindowMonitor(platformHandle, nullptr, CORE.Window.previousPosition.x, CORE.Window.previousPosition.y,
                             (int)CORE.Window.screen.width, (int)CORE.Window.screen.height, GLFW_DONT_CARE);
        CORE.Window.position = CORE.Window.previousPosition;
    }
    // Asked for again, so that the swap interval holds in the new mode.
    if (CORE.Window.flags & FLAG_VSYNC_HINT) SetSwapInterval(1);
}

void ToggleBorderlessWindowed(void) {
    if (!CORE.Window.ready) return;
    bool wasFullscreen = false;
    if (CORE.Window.fullscreen) {
        CORE.Window.previousPosition = CORE.Window.position;
        // Real fullscreen is left first, so the borderless window starts from an ordinary one.
        ToggleFullscreen();
        wasFullscreen = true;
    }
    int monitorIndex = GetCurrentMonitor();
    GLFWmonitor *monitor = MonitorAt(monitorIndex);
    if (monitor == nullptr) {
        TraceLog(LOG_WARNING, "GLFW: Failed to get monitor");
        return;
    }
    const GLFWvidmode *mode = glfwGetVideoMode(monitor);
    if (!(CORE.Window.flags & FLAG_BORDERLESS_WINDOWED_MODE)) {
        if (!wasFullscreen) borderlessPreviousPosition = CORE.Window.position;
        else borderlessPreviousPosition = CORE.Window.previousPosition;
        // Saved before glfwSetWindowMonitor, whose size callback replaces the screen size with the
        // monitor's.
        borderlessPreviousSize = CORE.Window.screen;
        glfwSetWindowAttrib(platformHandle, GLFW_DECORATED, GLFW_FALSE);
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitor, &mx, &my);
        // A null monitor keeps this an ordinary window; it merely has no border and covers the
        // monitor exactly.
        glfwSetWindowMonitor(platformHandle, nullptr, mx, my, mode->width, mode->height, mode->refreshRate);
        glfwFocusWindow(platformHandle);
        CORE.Window.flags |= FLAG_BORDERLESS_WINDOWED_MODE;
    } else {
        // The border comes back only if the window was not meant to be undecorated in the first
        // place.
        glfwSetWindowAttrib(platformHandle, GLFW_DECORATED, (CORE.Window.flags & FLAG_WINDOW_UNDECORATED) ? GLFW_FALSE : GLFW_TRUE);
        glfwSetWindowMonitor(platformHandle, nullptr, borderlessPreviousPosition.x, borderlessPreviousPosition.y,
                             (int)borderlessPreviousSize.width, (int)borderlessPreviousSize.height, mode->refreshRate);
        glfwFocusWindow(platformHandle);
        CORE.Window.flags &= ~FLAG_BORDERLESS_WINDOWED_MODE;
        CORE.Window.position = borderlessPreviousPosition;
    }
}

// Switches on the requested bits that are not yet set and leaves the rest alone; ClearWindowState
// is its counterpart for switching off.
void SetWindowState(unsigned int flags) {
    if (!CORE.Window.ready) {
        TraceLog(LOG_WARNING, "WINDOW: SetWindowState does nothing before window initialization, Use \"SetConfigFlags\" instead");
        return;
    }
    CoreWindow &w = CORE.Window;
    if ((flags & FLAG_VSYNC_HINT) && !(w.flags & FLAG_VSYNC_HINT)) {
        SetSwapInterval(1);
        w.flags |= FLAG_VSYNC_HINT;
    }
    // The function toggles, so calling it with the mode already on would switch it off; hence the
    // test of the current bit.
    if ((flags & FLAG_BORDERLESS_WINDOWED_MODE) && !(w.flags & FLAG_BORDERLESS_WINDOWED_MODE)) ToggleBorderlessWindowed();
    // Only a requested bit that is not yet set switches fullscreen on; a call
    // that omits the bit never drops an existing fullscreen.
    if ((flags & FLAG_FULLSCREEN_MODE) && !(w.flags & FLAG_FULLSCREEN_MODE)) ToggleFullscreen();
    if ((flags & FLAG_WINDOW_RESIZABLE) && !(w.flags & FLAG_WINDOW_RESIZABLE)) {
        glfwSetWindowAttrib(platformHandle, GLFW_RESIZABLE, GLFW_TRUE);
        w.flags |= FLAG_WINDOW_RESIZABLE;
    }
    if ((flags & FLAG_WINDOW_UNDECORATED) && !(w.flags & FLAG_WINDOW_UNDECORATED)) {
        glfwSetWindowAttrib(platformHandle, GLFW_DECORATED, GLFW_FALSE);
        w.flags |= FLAG_WINDOW_UNDECORATED;
    }
    if ((flags & FLAG_WINDOW_HIDDEN) && !(w.flags & FLAG_WINDOW_HIDDEN)) {
        glfwHideWindow(platformHandle);
        w.flags |= FLAG_WINDOW_HIDDEN;
    }
    // The minimised bit is not set here: the iconify callback sets it once the window has really
    // been minimised.
    if ((flags & FLAG_WINDOW_MINIMIZED) && !(w.flags & FLAG_WINDOW_MINIMIZED)) MinimizeWindow();
    if ((flags & FLAG_WINDOW_MAXIMIZED) && !(w.flags & FLAG_WINDOW_MAXIMIZED)) MaximizeWindow();
    if ((flags & FLAG_WINDOW_UNFOCUSED) && !(w.flags & FLAG_WINDOW_UNFOCUSED)) {
        // This does not take the focus away; it only keeps the window from taking it when it is
        // shown.
        glfwSetWindowAttrib(platformHandle, GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
        w.flags |= FLAG_WINDOW_UNFOCUSED;
    }
    if ((flags & FLAG_WINDOW_TOPMOST) && !(w.flags & FLAG_WINDOW_TOPMOST)) {
        glfwSetWindowAttrib(platformHandle, GLFW_FLOATING, GLFW_TRUE);
        w.flags |= FLAG_WINDOW_TOPMOST;
    }
    if ((flags & FLAG_WINDOW_ALWAYS_RUN) && !(w.flags & FLAG_WINDOW_ALWAYS_RUN)) w.flags |= FLAG_WINDOW_ALWAYS_RUN;
    if ((flags & FLAG_WINDOW_MOUSE_PASSTHROUGH) && !(w.flags & FLAG_WINDOW_MOUSE_PASSTHROUGH)) {
#ifdef GLFW_MOUSE_PASSTHROUGH
        glfwSetWindowAttrib(platformHandle, GLFW_MOUSE_PASSTHROUGH, GLFW_TRUE);
        w.flags |= FLAG_WINDOW_MOUSE_PASSTHROUGH;
#else
        // GLFW 3.3 has no pass-through windows.
        TraceLog(LOG_WARNING, "WINDOW: Mouse passthrough not supported by this GLFW");
#endif
    }
    // These four depend on how the window and its framebuffer were created, so a call now can only
    // warn.
    if (flags & FLAG_WINDOW_TRANSPARENT) TraceLog(LOG_WARNING, "WINDOW: Framebuffer transparency can only be configured before window initialization");
    if (flags & FLAG_WINDOW_HIGHDPI) TraceLog(LOG_WARNING, "WINDOW: High DPI can only be configured before window initialization");
    if (flags & FLAG_MSAA_4X_HINT) TraceLog(LOG_WARNING, "WINDOW: MSAA can only be configured before window initialization");
    if (flags & FLAG_INTERLACED_HINT) TraceLog(LOG_WARNING, "WINDOW: Interlaced mode can only be configured before window initialization");
}

void ClearWindowState(unsigned int flags) {
    if (!CORE.Window.ready) return;
    CoreWindow &w = CORE.Window;
    if ((flags & FLAG_VSYNC_HINT) && (w.flags & FLAG_VSYNC_HINT)) {
        SetSwapInterval(0);
        w.flags &= ~FLAG_VSYNC_HINT;
    }
    // Only when the mode is on, as the toggle would otherwise switch it on.
    if ((flags & FLAG_BORDERLESS_WINDOWED_MODE) && (w.flags & FLAG_BORDERLESS_WINDOWED_MODE)) ToggleBorderlessWindowed();
    if ((flags & FLAG_FULLSCREEN_MODE) && (w.flags & FLAG_FULLSCREEN_MODE)) ToggleFullscreen();
    if ((flags & FLAG_WINDOW_RESIZABLE) && (w.flags & FLAG_WINDOW_RESIZABLE)) {
        glfwSetWindowAttrib(platformHandle, GLFW_RESIZABLE, GLFW_FALSE);
        w.flags &= ~FLAG_WINDOW_RESIZABLE;
    }
    if ((flags & FLAG_WINDOW_HIDDEN) && (w.flags & FLAG_WINDOW_HIDDEN)) {
        glfwShowWindow(platformHandle);
        w.flags &= ~FLAG_WINDOW_HIDDEN;
    }
    // RestoreWindow clears both the minimised and the maximised bit, so the next line does nothing
    // when both were asked for.
    if ((flags & FLAG_WINDOW_MINIMIZED) && (w.flags & FLAG_WINDOW_MINIMIZED)) RestoreWindow();
    if ((flags & FLAG_WINDOW_MAXIMIZED) && (w.flags & FLAG_WINDOW_MAXIMIZED)) RestoreWindow();
    if ((flags & FLAG_WINDOW_UNDECORATED) && (w.flags & FLAG_WINDOW_UNDECORATED)) {
        glfwSetWindowAttrib(platformHandle, GLFW_DECORATED, GLFW_TRUE);
        w.flags &= ~FLAG_WINDOW_UNDECORATED;
    }
    if ((flags & FLAG_WINDOW_UNFOCUSED) && (w.flags & FLAG_WINDOW_UNFOCUSED)) {
        glfwSetWindowAttrib(platformHandle, GLFW_FOCUS_ON_SHOW, GLFW_TRUE);
        w.flags &= ~FLAG_WINDOW_UNFOCUSED;
    }
    if ((flags & FLAG_WINDOW_TOPMOST) && (w.flags & FLAG_WINDOW_TOPMOST)) {
        glfwSetWindowAttrib(platformHandle, GLFW_FLOATING, GLFW_FALSE);
        w.flags &= ~FLAG_WINDOW_TOPMOST;
    }
    if ((flags & FLAG_WINDOW_ALWAYS_RUN) && (w.flags & FLAG_WINDOW_ALWAYS_RUN)) w.flags &= ~FLAG_WINDOW_ALWAYS_RUN;
    if ((flags & FLAG_WINDOW_MOUSE_PASSTHROUGH) && (w.flags & FLAG_WINDOW_MOUSE_PASSTHROUGH)) {
#ifdef GLFW_MOUSE_PASSTHROUGH
        glfwSetWindowAttrib(platformHandle, GLFW_MOUSE_PASSTHROUGH, GLFW_FALSE);
#endif
        w.flags &= ~FLAG_WINDOW_MOUSE_PASSTHROUGH;
    }
}

void MaximizeWindow(void) {
    // A window the user may not resize is not maximised either, and its flag is left as it was.
    if (glfwGetWindowAttrib(platformHandle, GLFW_RESIZABLE) == GLFW_TRUE) {
        glfwMaximizeWindow(platformHandle);
        CORE.Window.flags |= FLAG_WINDOW_MAXIMIZED;
    }
}

void MinimizeWindow(void) { glfwIconifyWindow(platformHandle); }

void RestoreWindow(void) {
    if (glfwGetWindowAttrib(platformHandle, GLFW_RESIZABLE) == GLFW_TRUE) glfwRestoreWindow(platformHandle);
    CORE.Window.flags &= ~(FLAG_WINDOW_MINIMIZED | FLAG_WINDOW_MAXIMIZED);
}

void SetWindowIcon(Image image) {
    if (image.data == nullptr) {
        // No image means going back to the system's default icon.
        glfwSetWindowIcon(platformHandle, 0, nullptr);
        return;
    }
    SetWindowIcons(&image, 1);
}

void SetWindowIcons(Image *images, int count) {
    if (images == nullptr || count <= 0) {
        glfwSetWindowIcon(platformHandle, 0, nullptr);
        return;
    }
    // Room for every image, although only the accepted ones are filled in. The entries borrow the
    // images' pixels.
    GLFWimage *icons = (GLFWimage *)RL_CALLOC((size_t)count, sizeof(GLFWimage));
    int valid = 0;
    for (int i = 0; i < count; i++) {
        if (images[i].format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 || images[i].data == nullptr) {
            TraceLog(LOG_WARNING, "GLFW: Window icon image must be in R8G8B8A8 pixel format");
            continue;
        }
        // Accepted images are packed at the front, so GLFW gets a run without gaps even when some
        // were skipped.
        icons[valid].width = images[i].width;
        icons[valid].height = images[i].height;
        icons[valid].pixels = (unsigned char *)images[i].data;
        valid++;
    }
    // GLFW copies the pixels before it returns, so the array can be freed straight after. If no
    // image was usable, the default icon is restored.
    glfwSetWindowIcon(platformHandle, valid, valid > 0 ? icons : nullptr);
    RL_FREE(icons);
}

void SetWindowTitle(const char *title) {
    // The pointer is kept, not the text, so the string has to outlive the window's use of it.
    CORE.Window.title = title;
    glfwSetWindowTitle(platformHandle, title);
}

void SetWindowPosition(int x, int y) {
    CORE.Window.position.x = x;
    CORE.Window.position.y = y;
    glfwSetWindowPos(platformHandle, x, y);
}

void SetWindowMonitor(int monitor) {
    GLFWmonitor *target = MonitorAt(monitor);
    if (target == nullptr) return;
    if (CORE.Window.fullscreen) {
        const GLFWvidmode *mode = glfwGetVideoMode(target);
        // In fullscreen the window moves to the new monitor and takes on that monitor's own
        // resolution and refresh rate.
        glfwSetWindowMonitor(platformHandle, target, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        int mx = 0, my = 0, mw = 0, mh = 0;
        // The work area leaves out taskbars and docks, so the window is centred in the space that
        // is actually free.
        glfwGetMonitorWorkarea(target, &mx, &my, &mw, &mh);
        int x = mx + (mw - (int)CORE.Window.screen.width) / 2;
        int y = my + (mh - (int)CORE.Window.screen.height) / 2;
        // A window larger than the work area starts at its corner. Example: an area 1920 by 1040
        // at x 1920 and a window of 800 by 600 give x = 1920 + 560 = 2480 and y = 220.
        SetWindowPosition(x < mx ? mx : x, y < my ? my : y);
    }
}

void SetWindowMinSize(int width, int height) {
    CORE.Window.screenMin.width = (unsigned int)width;
    CORE.Window.screenMin.height = (unsigned int)height;
    // The maximum set earlier has to be passed again, or this call would lift it.
    int maxW = CORE.Window.screenMax.width ? (int)CORE.Window.screenMax.width : GLFW_DONT_CARE;
    int maxH = CORE.Window.screenMax.height ? (int)CORE.Window.screenMax.height : GLFW_DONT_CARE;
    glfwSetWindowSizeLimits(platformHandle, width ? width : GLFW_DONT_CARE, height ? height : GLFW_DONT_CARE, maxW, maxH);
}

void SetWindowMaxSize(int width, int height) {
    CORE.Window.screenMax.width = (unsigned int)width;
    CORE.Window.screenMax.height = (unsigned int)height;
    int minW = CORE.Window.screenMin.width ? (int)CORE.Window.screenMin.width : GLFW_DONT_CARE;
    int minH = CORE.Window.screenMin.height ? (int)CORE.Window.screenMin.height : GLFW_DONT_CARE;
    glfwSetWindowSizeLimits(platformHandle, minW, minH, width ? width : GLFW_DONT_CARE, height ? height : GLFW_DONT_CARE);
}

void SetWindowSize(int width, int height) {
    // Stored at once, so GetScreenWidth and GetScreenHeight give the new size before the size
    // callback has run.
    CORE.Window.screen.width = (unsigned int)width;
    CORE.Window.screen.height = (unsigned int)height;
    glfwSetWindowSize(platformHandle, width, height);
}

void SetWindowOpacity(float opacity) {
    if (opacity >= 1.0f) opacity = 1.0f;
    else if (opacity <= 0.0f) opacity = 0.0f;
    glfwSetWindowOpacity(platformHandle, opacity);
}

void SetWindowFocused(void) { glfwFocusWindow(platformHandle); }
void *GetWindowHandle(void) { return platformHandle; }

// The size in the program's units. On a scaled display GetRenderWidth and GetRenderHeight can be
// larger, as they count framebuffer pixels.
int GetScreenWidth(void) { return (int)CORE.Window.screen.width; }
int GetScreenHeight(void) { return (int)CORE.Window.screen.height; }
int GetRenderWidth(void) { return (int)CORE.Window.render.width; }
int GetRenderHeight(void) { return (int)CORE.Window.render.height; }

int GetMonitorCount(void) {
    int count = 0;
    glfwGetMonitors(&count);
    return count;
}

int GetCurrentMonitor(void) {
    int count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    // Index 0 is GLFW's primary monitor and serves as the answer whenever nothing better is known.
    if (count <= 0 || platformHandle == nullptr) return 0;
    if (count == 1) return 0;
    // Not null only in real fullscreen, where GLFW knows the monitor and no geometry is needed.
    GLFWmonitor *fullscreenMonitor = glfwGetWindowMonitor(platformHandle);
    if (fullscreenMonitor != nullptr) {
        for (int i = 0; i < count; i++) if (monitors[i] == fullscreenMonitor) return i;
        return 0;
    }
    // The monitor under the window's centre.
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(platformHandle, &wx, &wy);
    glfwGetWindowSize(platformHandle, &ww, &wh);
    int cx = wx + ww / 2, cy = wy + wh / 2;
    for (int i = 0; i < count; i++) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode *mode = glfwGetVideoMode(monitors[i]);
        // The right and bottom edges do not belong to a monitor, so a centre on the border of two
        // neighbours matches just one of them.
        if (mode != nullptr && cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) return i;
    }
    return 0;
}

Vector2 GetMonitorPosition(int monitor) {
    GLFWmonitor *m = MonitorAt(monitor);
    // An unknown monitor reads as (0,0), which is also a valid position for a real one.
    if (m == nullptr) return Vector2{ 0.0f, 0.0f };
    int x = 0, y = 0;
    glfwGetMonitorPos(m, &x, &y);
    return Vector2{ (float)x, (float)y };
}

int GetMonitorWidth(int monitor) {
    GLFWmonitor *m = MonitorAt(monitor);
    // A bad index gives 0, and so does a monitor without a video mode; the height and refresh rate
    // below behave the same way.
    const GLFWvidmode *mode = m ? glfwGetVideoMode(m) : nullptr;
    return mode ? mode->width : 0;
}

int GetMonitorHeight(int monitor) {
    GLFWmonitor *m = MonitorAt(monitor);
    const GLFWvidmode *mode = m ? glfwGetVideoMode(m) : nullptr;
    return mode ? mode->height : 0;
}

int GetMonitorPhysicalWidth(int monitor) {
    GLFWmonitor *m = MonitorAt(monitor);
    int w = 0;
    // In millimetres, as the monitor itself reports them. GLFW accepts null for the half that is
    // not wanted.
    if (m != nullptr) glfwGetMonitorPhysicalSize(m, &w, nullptr);
    return w;
}

int GetMonitorPhysicalHeight(int monitor) {
    GLFWmonitor *m = MonitorAt(monitor);
    int h = 0;
    if (m != nullptr) glfwGetMonitorPhysicalSize(m, nullptr, &h);
    return h;
}

int GetMonitorRefreshRate(int monitor) {
    GLFWmonitor *m = MonitorAt(monitor);
    const GLFWvidmode *mode = m ? glfwGetVideoMode(m) : nullptr;
    return mode ? mode->refreshRate : 0;
}

const char *GetMonitorName(int monitor) {
    GLFWmonitor *m = MonitorAt(monitor);
    return m ? glfwGetMonitorName(m) : "";
}

Vector2 GetWindowPosition(void) {
    int x = 0, y = 0;
    if (platformHandle != nullptr) glfwGetWindowPos(platformHandle, &x, &y);
    return Vector2{ (float)x, (float)y };
}

Vector2 GetWindowScaleDPI(void) {
    // A scale of 1 is returned when there is no window, so callers can multiply by it in any case.
    float xs = 1.0f, ys = 1.0f;
    if (platformHandle != nullptr) glfwGetWindowContentScale(platformHandle, &xs, &ys);
    return Vector2{ xs, ys };
}

void SetClipboardText(const char *text) { glfwSetClipboardString(platformHandle, text); }
// The text belongs to GLFW and is valid only until the clipboard is next read or set, so copy it
// to keep it.
const char *GetClipboardText(void) { return glfwGetClipboardString(platformHandle); }
// Takes effect at the next poll, which then blocks until an event arrives; a program that animates
// would stand still meanwhile.
void EnableEventWaiting(void) { CORE.Window.eventWaiting = true; }
void DisableEventWaiting(void) { CORE.Window.eventWaiting = false; }

// ---------------------------------------------------------------- cursor

void ShowCursor(void) {
    glfwSetInputMode(platformHandle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    CORE.Mouse.cursorHidden = false;
}

void HideCursor(void) {
    // Hidden only while over this window and still free to leave it, unlike DisableCursor, which
    // captures it.
    glfwSetInputMode(platformHandle, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    CORE.Mouse.cursorHidden = true;
}

bool IsCursorHidden(void) { return CORE.Mouse.cursorHidden; }

void EnableCursor(void) {
    glfwSetInputMode(platformHandle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    if (glfwRawMouseMotionSupported()) glfwSetInputMode(platformHandle, GLFW_RAW_MOUSE_MOTION, GLFW_FALSE);
    // The pointer is put back at the centre, since its position was only a virtual one while it
    // was captured.
    SetMousePosition((int)CORE.Window.screen.width / 2, (int)CORE.Window.screen.height / 2);
    CORE.Mouse.cursorHidden = false;
}

void DisableCursor(void) {
    // Start captured motion from the centre so the first delta is not a jump.
    SetMousePosition((int)CORE.Window.screen.width / 2, (int)CORE.Window.screen.height / 2);
    glfwSetInputMode(platformHandle, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    // Raw motion skips the desktop's pointer acceleration. GLFW applies it only while the cursor
    // is disabled.
    if (glfwRawMouseMotionSupported()) glfwSetInputMode(platformHandle, GLFW_RAW_MOUSE_MOTION, GLFW_TRUE);
    CORE.Mouse.cursorHidden = true;
}

bool IsCursorOnScreen(void) { return CORE.Mouse.cursorOnScreen; }

bool IsFileDropped(void) { return !CORE.Window.dropFiles.empty(); }

FilePathList LoadDroppedFiles(void) {
    std::vector<char *> &pointers = CORE.Window.dropFilePointers;
    pointers.clear();
    // Each pointer leads straight into a string of dropFiles. The list is a view, valid until
    // UnloadDroppedFiles, the next drop, or CloseWindow.
    for (std::string &path : CORE.Window.dropFiles) pointers.push_back(path.data());
    FilePathList list = {};
    list.capacity = static_cast<unsigned int>(pointers.size());
    list.count = list.capacity;
    // With no files, paths is null and count is 0.
    list.paths = pointers.empty() ? nullptr : pointers.data();
    return list;
}

void UnloadDroppedFiles(FilePathList files) {
    // The paths belong to the window's record; only the current list is released.
    if (files.paths != nullptr && files.paths != CORE.Window.dropFilePointers.data()) return;
    CORE.Window.dropFiles.clear();
    CORE.Window.dropFilePointers.clear();
}

// ---------------------------------------------------------------- drawing

void ClearBackground(Color color) {
    rlClearColor(color.r, color.g, color.b, color.a);
    rlClearScreenBuffers();
}

void BeginDrawing(void) {
    ZelmoranGpuTimingBegin();
    CORE.Time.current = GetTime();
    // The time since the end of the last EndDrawing, which is the program's own share of the
    // frame.
    CORE.Time.update = CORE.Time.current - CORE.Time.previous;
    CORE.Time.previous = CORE.Time.current;
    // Drops any camera left over from the last frame before the screen scale is applied.
    rlLoadIdentity();
    rlMultMatrixf(MatrixToFloatArr(CORE.Window.screenScale).v);
}

void EndDrawing(void) {
    // Everything still batched must reach the framebuffer before a screenshot or a recording reads
    // it.
    rlDrawRenderBatchActive();
    if (screenshotPending) {
        screenshotPending = false;
        // Taken before the recording step, so the blinking marker is not in the screenshot.
        TakeScreenshot(TextFormat("screenshot%03i.png", TakeCaptureNumber()));
    }
    if (screenRecorder.Recording()) CaptureRecordingFrame();
    // Has to come before the poll below, which overwrites the previous states that the recording
    // compares.
    if (automationEventRecording) RecordAutomationEvent();
    ZelmoranGpuTimingEnd();
    const bool timed = zelmoranFrameTimingEnabled != 0;
    const double presentStart = timed ? glfwGetTime() : 0.0;
    // A present hook that took the frame (non-zero) replaces the ordinary present.
    if (zelmoranPresentHook == nullptr || zelmoranPresentHook() == 0) PresentFrame();
    if (timed) {
        zelmoranFrameTiming[0] = glfwGetTime() - presentStart;
        zelmoranFrameTiming[1] = 0.0;
    }

    CORE.Time.current = GetTime();
    // From BeginDrawing to after the present, so time spent waiting for vertical sync counts as
    // drawing.
    CORE.Time.draw = CORE.Time.current - CORE.Time.previous;
    CORE.Time.previous = CORE.Time.current;
    CORE.Time.frame = CORE.Time.update + CORE.Time.draw;
    // At 60 frames a second the target is about 16.7 ms; a frame of 2 ms update and 5 ms drawing
    // waits for the remaining 9.7.
    if (CORE.Time.frame < CORE.Time.target) {
        WaitTime(CORE.Time.target - CORE.Time.frame);
        CORE.Time.current = GetTime();
        double waitTime = CORE.Time.current - CORE.Time.previous;
        CORE.Time.previous = CORE.Time.current;
        // Adds the time that really passed, not the time asked for, so GetFrameTime stays true
        // when the wait runs over.
        CORE.Time.frame += waitTime;
        if (timed) zelmoranFrameTiming[1] = waitTime;
    }
    const double pollStart = timed ? glfwGetTime() : 0.0;
    const bool polled = zelmoranInputEventsHeld == 0;
    // Polled at the end of the frame, so the program's next update sees fresh input.
    if (polled) PollInputEvents();
    if (timed) zelmoranFrameTiming[2] = glfwGetTime() - pollStart;
    // A frame that left the events queued read no keys of its own: a press it still sees was the last frame's.
    if (polled && zelmoranCaptureKeysEnabled != 0) HandleCaptureKeys();
    CORE.Time.frameCounter++;
}

void BeginMode2D(Camera2D camera) {
    // Shapes drawn so far must go out with the old matrix before a new one is loaded; the other
    // modes flush for the same reason.
    rlDrawRenderBatchActive();
    rlLoadIdentity();
    rlMultMatrixf(MatrixToFloatArr(GetCameraMatrix2D(camera)).v);
}

void EndMode2D(void) {
    rlDrawRenderBatchActive();
    rlLoadIdentity();
    // The screen scale belongs to the window, so it is not applied while a render texture is the
    // target.
    if (rlGetActiveFramebuffer() == 0) rlMultMatrixf(MatrixToFloatArr(CORE.Window.screenScale).v);
}

void BeginMode3D(Camera3D camera) {
    rlDrawRenderBatchActive();
    rlMatrixMode(RL_PROJECTION);
    // EndMode3D pops this projection again, so the two calls must come in pairs.
    rlPushMatrix();
    rlLoadIdentity();
    // The target's own size is used, so the picture is not stretched in a render texture either. A
    // height of 0 is replaced by 1 to avoid dividing by zero.
    double aspect = (double)CORE.Window.currentFbo.width / (double)(CORE.Window.currentFbo.height ? CORE.Window.currentFbo.height : 1);
    if (camera.projection == CAMERA_PERSPECTIVE) {
        // Half the height of the view at the near plane: fovy is the full vertical angle in
        // degrees.
        double top = rlGetCullDistanceNear() * tan(camera.fovy * 0.5 * DEG2RAD);
        double right = top * aspect;
        rlFrustum(-right, right, -top, top, rlGetCullDistanceNear(), rlGetCullDistanceFar());
    } else {
        // Without perspective, fovy is the visible height in world units: 10 shows from -5 to 5.
        double top = camera.fovy / 2.0;
        double right = top * aspect;
        rlOrtho(-right, right, -top, top, rlGetCullDistanceNear(), rlGetCullDistanceFar());
    }
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
    Matrix matView = MatrixLookAt(camera.position, camera.target, camera.up);
    rlMultMatrixf(MatrixToFloatArr(matView).v);
    // Only 3D drawing tests depth; 2D drawing relies on the order of the calls, so EndMode3D turns
    // it off again.
    rlEnableDepthTest();
}

void EndMode3D(void) {
    // The batched 3D geometry has to be drawn while the depth test and the 3D matrices are still
    // in force.
    rlDrawRenderBatchActive();
    rlMatrixMode(RL_PROJECTION);
    rlPopMatrix();
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
    if (rlGetActiveFramebuffer() == 0) rlMultMatrixf(MatrixToFloatArr(CORE.Window.screenScale).v);
    rlDisableDepthTest();
}

void BeginTextureMode(RenderTexture2D target) {
    // What was drawn for the previous target has to leave the batch before the framebuffer
    // changes.
    rlDrawRenderBatchActive();
    rlEnableFramebuffer(target.id);
    rlViewport(0, 0, target.texture.width, target.texture.height);
    rlSetFramebufferWidth(target.texture.width);
    rlSetFramebufferHeight(target.texture.height);
    rlMatrixMode(RL_PROJECTION);
    rlLoadIdentity();
    // The same top-left origin as on the screen.
    rlOrtho(0, target.texture.width, target.texture.height, 0, 0.0f, 1.0f);
    rlMatrixMode(RL_MODELVIEW);
    rlLoadIdentity();
    // Makes the 3D aspect ratio and the scissor box follow the texture instead of the window.
    CORE.Window.currentFbo.width = (unsigned int)target.texture.width;
    CORE.Window.currentFbo.height = (unsigned int)target.texture.height;
    usingFbo = true;
}

// Goes back to the window and not to an outer texture, so texture modes cannot be nested.
// SetupViewport also resets the matrices, so a camera set before BeginTextureMode has to be set
// again.
void EndTextureMode(void) {
    rlDrawRenderBatchActive();
    rlDisableFramebuffer();
    SetupViewport((int)CORE.Window.render.width, (int)CORE.Window.render.height);
    rlSetFramebufferWidth((int)CORE.Window.render.width);
    rlSetFramebufferHeight((int)CORE.Window.render.height);
    CORE.Window.currentFbo = CORE.Window.render;
    usingFbo = false;
}

void BeginShaderMode(Shader shader) { rlSetShader(shader.id, shader.locs); }
// Ending a mode brings back the default, not the shader that was active before, so these modes do
// not nest either; the same holds for blending.
void EndShaderMode(void) { rlSetShader(rlGetShaderIdDefault(), rlGetShaderLocsDefault()); }
void BeginBlendMode(int mode) { rlSetBlendMode(mode); }
void EndBlendMode(void) { rlSetBlendMode(BLEND_ALPHA); }

void BeginScissorMode(int x, int y, int width, int height) {
    rlDrawRenderBatchActive();
    rlEnableScissorTest();
    // Scissor boxes count rows from the bottom of the framebuffer.
    if (!usingFbo && (CORE.Window.flags & FLAG_WINDOW_HIGHDPI)) {
        Vector2 scale = GetWindowScaleDPI();
        // Example with a screen 600 high, a scale of 2, y = 10 and height 100: the bottom row is
        // 1200 - 220 = 980.
        rlScissor((int)(x * scale.x), (int)(GetScreenHeight() * scale.y - (float)(y + height) * scale.y), (int)(width * scale.x), (int)(height * scale.y));
    } else {
        // In plain pixels the same box starts at 600 - (10 + 100) = 490.
        rlScissor(x, (int)CORE.Window.currentFbo.height - (y + height), width, height);
    }
}

void EndScissorMode(void) {
    // The batch is drawn while the test is still on; otherwise shapes drawn inside the mode would
    // escape the clipping.
    rlDrawRenderBatchActive();
    rlDisableScissorTest();
}

// ---------------------------------------------------------------- shaders

Shader LoadShader(const char *vsFileName, const char *fsFileName) {
    Shader shader = {};
    // A file name that was not given leaves its text null, and that null is what
    // LoadShaderFromMemory receives for the stage.
    char *vShaderStr = nullptr;
    char *fShaderStr = nullptr;
    if (vsFileName != nullptr) vShaderStr = LoadFileText(vsFileName);
    if (fsFileName != nullptr) fShaderStr = LoadFileText(fsFileName);
    // A named file that cannot be read fails the load rather than silently using the default stage.
    if ((vsFileName != nullptr && vShaderStr == nullptr) || (fsFileName != nullptr && fShaderStr == nullptr)) {
        UnloadFileText(vShaderStr);
        UnloadFileText(fShaderStr);
        TraceLog(LOG_WARNING, "SHADER: Failed to load shader files");
        // The zeroed shader has id 0 and no locations, so IsShaderValid is false for it.
        return shader;
    }
    shader = LoadShaderFromMemory(vShaderStr, fShaderStr);
    UnloadFileText(vShaderStr);
    UnloadFileText(fShaderStr);
    return shader;
}

Shader LoadShaderFromMemory(const char *vsCode, const char *fsCode) {
    Shader shader = {};
    shader.id = rlLoadShaderCode(vsCode, fsCode);
    if (shader.id == rlGetShaderIdDefault()) {
        // The default shader's table is shared, not copied, which is why UnloadShader must leave
        // that shader alone.
        shader.locs = rlGetShaderLocsDefault();
    } else if (shader.id > 0) {
        shader.locs = (int *)RL_CALLOC(RL_MAX_SHADER_LOCATIONS, sizeof(int));
        // 0 is a valid location, so a missing one is marked with -1; the SetShaderValue functions
        // skip it.
        for (int i = 0; i < RL_MAX_SHADER_LOCATIONS; i++) shader.locs[i] = -1;
        int *locs = shader.locs;
        locs[SHADER_LOC_VERTEX_POSITION] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_POSITION);
        locs[SHADER_LOC_VERTEX_TEXCOORD01] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD);
        locs[SHADER_LOC_VERTEX_TEXCOORD02] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_TEXCOORD2);
        locs[SHADER_LOC_VERTEX_NORMAL] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_NORMAL);
        locs[SHADER_LOC_VERTEX_TANGENT] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_TANGENT);
        locs[SHADER_LOC_VERTEX_COLOR] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_COLOR);
        locs[SHADER_LOC_VERTEX_BONEIDS] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_BONEIDS);
        locs[SHADER_LOC_VERTEX_BONEWEIGHTS] = rlGetLocationAttrib(shader.id, RL_DEFAULT_SHADER_ATTRIB_NAME_BONEWEIGHTS);
        locs[SHADER_LOC_MATRIX_MVP] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_MVP);
        locs[SHADER_LOC_MATRIX_VIEW] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_VIEW);
        locs[SHADER_LOC_MATRIX_PROJECTION] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_PROJECTION);
        locs[SHADER_LOC_MATRIX_MODEL] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_MODEL);
        locs[SHADER_LOC_MATRIX_NORMAL] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_NORMAL);
        locs[SHADER_LOC_BONE_MATRICES] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_BONE_MATRICES);
        locs[SHADER_LOC_COLOR_DIFFUSE] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_UNIFORM_NAME_COLOR);
        locs[SHADER_LOC_MAP_DIFFUSE] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE0);
        locs[SHADER_LOC_MAP_SPECULAR] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE1);
        locs[SHADER_LOC_MAP_NORMAL] = rlGetLocationUniform(shader.id, RL_DEFAULT_SHADER_SAMPLER2D_NAME_TEXTURE2);
    }
    return shader;
}

bool IsShaderValid(Shader shader) { return shader.id > 0 && shader.locs != nullptr; }

int GetShaderLocation(Shader shader, const char *uniformName) { return rlGetLocationUniform(shader.id, uniformName); }
int GetShaderLocationAttrib(Shader shader, const char *attribName) { return rlGetLocationAttrib(shader.id, attribName); }

void SetShaderValue(Shader shader, int locIndex, const void *value, int uniformType) {
    SetShaderValueV(shader, locIndex, value, uniformType, 1);
}

void SetShaderValueV(Shader shader, int locIndex, const void *value, int uniformType, int count) {
    // A uniform the shader does not have is passed over without a message, so the same code can
    // serve several shaders.
    if (locIndex > -1) {
        // The uniform calls act on the program in use, so the shader has to be made current first.
        rlEnableShader(shader.id);
        rlSetUniform(locIndex, value, uniformType, count);
    }
}

void SetShaderValueMatrix(Shader shader, int locIndex, Matrix mat) {
    if (locIndex > -1) {
        rlEnableShader(shader.id);
        rlSetUniformMatrix(locIndex, mat);
    }
}

void SetShaderValueTexture(Shader shader, int locIndex, Texture2D texture) {
    if (locIndex > -1) {
        rlEnableShader(shader.id);
        rlSetUniformSampler(locIndex, texture.id);
    }
}

void UnloadShader(Shader shader) {
    // A Shader is passed by value and its copies share one table, so unload only one of them.
    if (shader.id != rlGetShaderIdDefault()) {
        rlUnloadShaderProgram(shader.id);
        RL_FREE(shader.locs);
    }
}

// ---------------------------------------------------------------- cameras

Matrix GetCameraMatrix(Camera camera) { return MatrixLookAt(camera.position, camera.target, camera.up); }

Matrix GetCameraMatrix2D(Camera2D camera) {
    // Move the target to the origin, scale and rotate about it, then place it at the offset.
    Matrix matOrigin = MatrixTranslate(-camera.target.x, -camera.target.y, 0.0f);
    // The axis is z, perpendicular to the screen. The camera gives its rotation in degrees.
    Matrix matRotation = MatrixRotate(Vector3{ 0.0f, 0.0f, 1.0f }, camera.rotation * DEG2RAD);
    Matrix matScale = MatrixScale(camera.zoom, camera.zoom, 1.0f);
    Matrix matTranslation = MatrixTranslate(camera.offset.x, camera.offset.y, 0.0f);
    // Example: target (100,50), zoom 2, no rotation, offset (400,300). The world point (110,50)
    // becomes (10,0), then (20,0), then (420,300).
    return MatrixMultiply(MatrixMultiply(matOrigin, MatrixMultiply(matScale, matRotation)), matTranslation);
}

Vector2 GetWorldToScreen2D(Vector2 position, Camera2D camera) {
    Vector3 t = Vector3Transform(Vector3{ position.x, position.y, 0.0f }, GetCameraMatrix2D(camera));
    return Vector2{ t.x, t.y };
}

Vector2 GetScreenToWorld2D(Vector2 position, Camera2D camera) {
    // Runs the camera backwards, so (420,300) in that example gives (110,50) again. The zoom must
    // not be 0, as the matrix would then have no inverse.
    Vector3 t = Vector3Transform(Vector3{ position.x, position.y, 0.0f }, MatrixInvert(GetCameraMatrix2D(camera)));
    return Vector2{ t.x, t.y };
}

// ---------------------------------------------------------------- timing

void SetTargetFPS(int fps) {
    // 60 gives about 0.0167 seconds; anything below 1 removes the limit.
    CORE.Time.target = (fps < 1) ? 0.0 : 1.0 / (double)fps;
    TraceLog(LOG_INFO, "TIMER: Target time per frame: %02.03f milliseconds", (float)CORE.Time.target * 1000.0f);
}

// Seconds for the whole last frame, including the wait for the target rate.
float GetFrameTime(void) { return (float)CORE.Time.frame; }

double GetTime(void) { return glfwGetTime(); }

int GetFPS(void) {
    constexpr int kCaptureFrames = 30;
    constexpr float kAverageSeconds = 0.5f;
    // 0.5 / 30, or about 17 ms: the shortest gap between two samples.
    constexpr float kStep = kAverageSeconds / kCaptureFrames;
    static int index = 0;
    static float history[kCaptureFrames] = {};
    static float average = 0.0f, last = 0.0f;
    float frameTime = GetFrameTime();
    // InitWindow sets the counter to 0, so a new window does not inherit the old one's average
    // through these static variables.
    if (CORE.Time.frameCounter == 0) {
        average = 0.0f;
        last = 0.0f;
        index = 0;
        for (float &h : history) h = 0.0f;
    }
    if (frameTime == 0.0f) return 0;
    // Very short frames are not all sampled, so the average covers at least about half a second
    // however fast the program runs.
    if ((float)GetTime() - last > kStep) {
        last = (float)GetTime();
        index = (index + 1) % kCaptureFrames;
        // A running sum over a ring: the oldest share is taken out and the new one put in. Each
        // slot holds a thirtieth of a frame time, so the sum is the mean once all 30 slots are
        // filled.
        average -= history[index];
        history[index] = frameTime / kCaptureFrames;
        average += history[index];
    }
    return average > 0.0f ? (int)roundf(1.0f / average) : 0;
}

void SwapScreenBuffer(void) { PresentFrame(); }

// Passing null brings back the ordinary present.
void ZelmoranSetPresentHook(ZelmoranPresentHook hook) { zelmoranPresentHook = hook; }

void ZelmoranEnableEventTiming(int enable) {
    // Cleared on every switch, so a reader does not get figures from an earlier measurement.
    for (double &value : zelmoranEventTiming) value = 0.0;
    zelmoranEventTimingEnabled = enable;
}

void ZelmoranEnableFrameTiming(int enable) {
    for (double &value : zelmoranFrameTiming) value = 0.0;
    zelmoranFrameTimingEnabled = enable;
}

// While this is non-zero, EndDrawing does not poll, so key and button states stand still and a key
// that read as pressed goes on doing so.
void ZelmoranHoldInputEvents(int hold) { zelmoranInputEventsHeld = hold; }

void ZelmoranSetGamepadSource(ZelmoranGamepadSource source) { gamepadSource = source; }

void ZelmoranReadFrameTiming(double *three) {
    if (three == nullptr) return;
    // In order: the time of the present, the wait for the target rate, and the poll. The wait is 0
    // for a frame that needed none.
    for (int i = 0; i < 3; i++) three[i] = zelmoranFrameTiming[i];
}

void ZelmoranReadEventTiming(double *six) {
    if (six == nullptr) return;
    for (int i = 0; i < 6; i++) six[i] = zelmoranEventTiming[i];
}

void WaitTime(double seconds) {
    if (seconds <= 0.0) return;
    // Sleep most of the interval, then spin: sleeps overshoot by up to a few milliseconds.
    double destination = GetTime() + seconds;
    // For 10 ms it sleeps 9.5 and spins for the last 0.5, which hits the end more closely than one
    // long sleep.
    double sleepSeconds = seconds - seconds * 0.05;
    // Linux sleeps to the microsecond: whole milliseconds would only lengthen the spin, which ends at the same time.
    if (sleepSeconds > 0.0) usleep((useconds_t)(sleepSeconds * 1000000.0));
    // Needs GLFW to be running, since its clock does not advance before glfwInit.
    while (GetTime() < destination) {}
}

// Order is the point of this function: the current states become the previous ones, put-off
// releases are applied, per-frame values are cleared, and only then are new events let in.
void PollInputEvents(void) {
    inputUnrecorded = true;
    CORE.Keyboard.keyPressedQueueCount = 0;
    CORE.Keyboard.charPressedQueueCount = 0;
    // Must come before the events are pumped, as the callbacks compare against this copy.
    memcpy(CORE.Keyboard.previousKeyState, CORE.Keyboard.currentKeyState, kMaxKeyboardKeys);
    memset(CORE.Keyboard.keyRepeatInFrame, 0, kMaxKeyboardKeys);
    memcpy(CORE.Mouse.previousButtonState, CORE.Mouse.currentButtonState, kMaxMouseButtons);
    for (int key = 0; key < kMaxKeyboardKeys; key++) {
        // Applied after the copy above, so the key reads as down before and up now. A quick tap is
        // thus pressed in one frame and released in the next.
        if (CORE.Keyboard.releasePending[key]) CORE.Keyboard.currentKeyState[key] = 0;
    }
    memset(CORE.Keyboard.releasePending, 0, kMaxKeyboardKeys);
    for (int button = 0; button < kMaxMouseButtons; button++) {
        if (CORE.Mouse.releasePending[button]) CORE.Mouse.currentButtonState[button] = 0;
    }
    memset(CORE.Mouse.releasePending, 0, kMaxMouseButtons);
    CORE.Mouse.previousWheelMove = CORE.Mouse.currentWheelMove;
    // The wheel sends no event for "stopped", so it has to be set back to zero here.
    CORE.Mouse.currentWheelMove = Vector2{ 0.0f, 0.0f };
    CORE.Mouse.previousPosition = CORE.Mouse.currentPosition;
    PollGamepads();
    // Cleared before the pump, because the size callback sets it while the events are being
    // handled.
    CORE.Window.resizedLastFrame = false;
    if (CORE.Window.eventWaiting) {
        // Blocks until at least one event arrives.
        glfwWaitEvents();
    } else if (zelmoranEventTimingEnabled != 0) {
        // GLFW's pump dispatches everything in one call, so the whole poll
        // counts as dispatching other messages; the finer parts stay 0.
        for (double &value : zelmoranEventTiming) value = 0.0;
        double start = glfwGetTime();
        glfwPollEvents();
        zelmoranEventTiming[2] = glfwGetTime() - start;
    } else {
        glfwPollEvents();
    }
    if (platformHandle != nullptr && glfwWindowShouldClose(platformHandle)) CORE.Window.shouldClose = true;
}

// ---------------------------------------------------------------- random

void SetRandomSeed(unsigned int seed) {
    randomSeed = (unsigned long long)seed;
    // Two 64-bit words fill the four 32-bit ones. Declared in one statement they are still drawn
    // from left to right, so a seed gives the same sequence each time.
    unsigned long long a = SplitMix64(), b = SplitMix64();
    randomState[0] = (unsigned int)(a & 0xffffffffULL);
    randomState[1] = (unsigned int)(a >> 32);
    randomState[2] = (unsigned int)(b & 0xffffffffULL);
    randomState[3] = (unsigned int)(b >> 32);
}

int GetRandomValue(int min, int max) {
    // Swapped bounds are accepted and put in order.
    if (min > max) {
        int tmp = max;
        max = min;
        min = tmp;
    }
    // Worked out in 64 bits: from INT_MIN to INT_MAX there are 4294967296 values, which would
    // overflow an int. The 1 makes both ends possible.
    unsigned long long range = (unsigned long long)((long long)max - (long long)min) + 1ULL;
    // With 1 and 6 the range is 6, and a drawn 20 gives 20 % 6 = 2, hence 3.
    return (int)((long long)min + (long long)(NextRandom() % range));
}

int *LoadRandomSequence(unsigned int count, int min, int max) {
    if (min > max) {
        int tmp = max;
        max = min;
        min = tmp;
    }
    unsigned long long range = (unsigned long long)((long long)max - (long long)min) + 1ULL;
    // More different values than the range holds can never be found, and the loop below would not
    // end.
    if (count > range) {
        TraceLog(LOG_WARNING, "Random sequence count can not be bigger than the range of values");
        return nullptr;
    }
    // At least one element, so a count of 0 still asks for a real block. The caller frees it with
    // UnloadRandomSequence.
    int *values = (int *)RL_CALLOC(count > 0 ? count : 1, sizeof(int));
    // Unique values drawn by rejection, as the sequence must not repeat.
    for (unsigned int i = 0; i < count;) {
        int value = GetRandomValue(min, max);
        bool dupe = false;
        // Each candidate is compared with all the values so far, so the cost grows with the square
        // of the count, and more draws are rejected as the count nears the range.
        for (unsigned int j = 0; j < i; j++) {
            if (values[j] == value) {
                dupe = true;
                break;
            }
        }
        // The index moves on only when a value is kept.
        if (!dupe) values[i++] = value;
    }
    return values;
}

void UnloadRandomSequence(int *sequence) { RL_FREE(sequence); }

// ---------------------------------------------------------------- misc

void TakeScreenshot(const char *fileName) {
    // Reads the framebuffer as it is now, so call it before the frame is presented; EndDrawing
    // does so for the screenshot key.
    Image image = LoadImageFromScreen();
    char path[8192] = {};
    // Only the last part of the given name is used, so the picture lands in basePath whatever
    // folder was named.
    snprintf(path, sizeof(path), "%s/%s", CORE.basePath, GetFileName(fileName));
    if (ExportImage(image, path)) TraceLog(LOG_INFO, "SYSTEM: [%s] Screenshot taken successfully", path);
    else TraceLog(LOG_WARNING, "SYSTEM: [%s] Screenshot could not be saved", path);
    UnloadImage(image);
}

// Bits are only added, and they act when InitWindow runs next. For a window already open, use
// SetWindowState.
void SetConfigFlags(unsigned int flags) { configFlags |= flags; }

void OpenURL(const char *url) {
    // Never hand a URL to a shell; only report it.
    TraceLog(LOG_WARNING, "SYSTEM: OpenURL is not available here (%s)", url ? url : "");
}

// ---------------------------------------------------------------- keyboard

bool IsKeyPressed(int key) {
    // True only while the change from up to down is the latest poll's, so a held key counts once.
    return ValidKey(key) && CORE.Keyboard.previousKeyState[key] == 0 && CORE.Keyboard.currentKeyState[key] == 1;
}
bool IsKeyPressedRepeat(int key) { return ValidKey(key) && CORE.Keyboard.keyRepeatInFrame[key] == 1; }
bool IsKeyDown(int key) { return ValidKey(key) && CORE.Keyboard.currentKeyState[key] == 1; }
bool IsKeyReleased(int key) {
    return ValidKey(key) && CORE.Keyboard.previousKeyState[key] == 1 && CORE.Keyboard.currentKeyState[key] == 0;
}
// Not simply the opposite of IsKeyDown: for a key out of range both are false.
bool IsKeyUp(int key) { return ValidKey(key) && CORE.Keyboard.currentKeyState[key] == 0; }

// Hands out this poll's presses one at a time, oldest first, and 0 when none are left; call it in
// a loop to get them all.
int GetKeyPressed(void) {
    if (CORE.Keyboard.keyPressedQueueCount <= 0) return 0;
    int value = CORE.Keyboard.keyPressedQueue[0];
    // Moves the rest forward by one; with at most 16 entries this costs little.
    for (int i = 0; i < CORE.Keyboard.keyPressedQueueCount - 1; i++) CORE.Keyboard.keyPressedQueue[i] = CORE.Keyboard.keyPressedQueue[i + 1];
    CORE.Keyboard.keyPressedQueue[--CORE.Keyboard.keyPressedQueueCount] = 0;
    return value;
}

int GetCharPressed(void) {
    // Also 0 when empty, so a loop that reads until 0 takes the whole queue.
    if (CORE.Keyboard.charPressedQueueCount <= 0) return 0;
    int value = CORE.Keyboard.charPressedQueue[0];
    for (int i = 0; i < CORE.Keyboard.charPressedQueueCount - 1; i++) CORE.Keyboard.charPressedQueue[i] = CORE.Keyboard.charPressedQueue[i + 1];
    CORE.Keyboard.charPressedQueue[--CORE.Keyboard.charPressedQueueCount] = 0;
    return value;
}

// 0 turns the exit key off, since GLFW reports no key with that code.
void SetExitKey(int key) { CORE.Keyboard.exitKey = key; }

void ZelmoranEnableCaptureKeys(int enable) { zelmoranCaptureKeysEnabled = enable; }

void ZelmoranSetRecordingByteLimit(unsigned long long bytes) {
    // 0 asks for the default, and a limit above the largest allowed is cut down to it.
    recordingByteLimit = bytes == 0 || bytes > kMaxRecordingBytes ? kMaxRecordingBytes : (uint64_t)bytes;
}

// ---------------------------------------------------------------- automation events

AutomationEventList LoadAutomationEventList(const char *fileName) {
    AutomationEventList list = {};
    list.events = (AutomationEvent *)RL_CALLOC(kMaxAutomationEvents, sizeof(AutomationEvent));
    // If the allocation fails the capacity stays 0, and AddAutomationEvent then adds nothing.
    if (list.events != nullptr) list.capacity = kMaxAutomationEvents;
    // Event lists live only in memory here: a named file is not read.
    if (fileName != nullptr) TraceLog(LOG_WARNING, "AUTOMATION: [%s] Event list files are not read: the list starts empty", fileName);
    return list;
}

void UnloadAutomationEventList(AutomationEventList list) { RL_FREE(list.events); }

// Only the pointer is stored; events are added to the caller's own list, whose count grows.
void SetAutomationEventList(AutomationEventList *list) { currentEventList = list; }

// Later events are stamped counting on from this number. The counter is shared with GetFPS, which
// starts its average again when it is 0.
void SetAutomationEventBaseFrame(int frame) { CORE.Time.frameCounter = (unsigned int)frame; }

void StartAutomationEventRecording(void) {
    // Comes before recording is switched on, so the first recorded frame holds changes only.
    RememberGamepadsForRecording();
    automationEventRecording = true;
}

void StopAutomationEventRecording(void) { automationEventRecording = false; }

// ---------------------------------------------------------------- gamepad

bool IsGamepadAvailable(int gamepad) { return gamepad >= 0 && gamepad < kMaxGamepads && CORE.Gamepad.ready[gamepad]; }
// The name belongs to CORE and is overwritten when another pad takes the same slot. An absent pad
// gives null.
const char *GetGamepadName(int gamepad) { return IsGamepadAvailable(gamepad) ? CORE.Gamepad.name[gamepad] : nullptr; }

bool IsGamepadButtonPressed(int gamepad, int button) {
    return ValidGamepad(gamepad, button) && CORE.Gamepad.previousButtonState[gamepad][button] == 0 &&
           CORE.Gamepad.currentButtonState[gamepad][button] == 1;
}
bool IsGamepadButtonDown(int gamepad, int button) {
    return ValidGamepad(gamepad, button) && CORE.Gamepad.currentButtonState[gamepad][button] == 1;
}
bool IsGamepadButtonReleased(int gamepad, int button) {
    return ValidGamepad(gamepad, button) && CORE.Gamepad.previousButtonState[gamepad][button] == 1 &&
           CORE.Gamepad.currentButtonState[gamepad][button] == 0;
}
bool IsGamepadButtonUp(int gamepad, int button) {
    // False for a pad that is not connected, as are the other button queries.
    return ValidGamepad(gamepad, button) && CORE.Gamepad.currentButtonState[gamepad][button] == 0;
}
int GetGamepadButtonPressed(void) { return CORE.Gamepad.lastButtonPressed; }
int GetGamepadAxisCount(int gamepad) { return IsGamepadAvailable(gamepad) ? CORE.Gamepad.axisCount[gamepad] : 0; }

float GetGamepadAxisMovement(int gamepad, int axis) {
    // Triggers rest at -1, sticks at 0; movement within the dead zone reads as rest.
    float rest = (axis == GAMEPAD_AXIS_LEFT_TRIGGER || axis == GAMEPAD_AXIS_RIGHT_TRIGGER) ? -1.0f : 0.0f;
    if (!IsGamepadAvailable(gamepad) || axis < 0 || axis >= kMaxGamepadAxes) return rest;
    float value = CORE.Gamepad.axisState[gamepad][axis];
    // A stick at 0.08 reads as 0 and a trigger at -0.95 as -1. Beyond the dead zone the value is
    // passed on unchanged, so it starts at about 0.1 rather than at 0.
    return fabsf(value - rest) > 0.1f ? value : rest;
}

int SetGamepadMappings(const char *mappings) { return glfwUpdateGamepadMappings(mappings); }

// ---------------------------------------------------------------- mouse

bool IsMouseButtonPressed(int button) {
    // Compares the last two polls, so it holds for one frame. A click shorter than a frame is
    // still seen, thanks to the put-off release.
    return ValidButton(button) && CORE.Mouse.currentButtonState[button] == 1 && CORE.Mouse.previousButtonState[button] == 0;
}
bool IsMouseButtonDown(int button) { return ValidButton(button) && CORE.Mouse.currentButtonState[button] == 1; }
bool IsMouseButtonReleased(int button) {
    return ValidButton(button) && CORE.Mouse.currentButtonState[button] == 0 && CORE.Mouse.previousButtonState[button] == 1;
}
bool IsMouseButtonUp(int button) { return ValidButton(button) && CORE.Mouse.currentButtonState[button] == 0; }

// A pointer at 100 with an offset of -20 and a scale of 0.5 reads as 40. The fraction is cut off,
// while GetMousePosition keeps it.
int GetMouseX(void) { return (int)((CORE.Mouse.currentPosition.x + CORE.Mouse.offset.x) * CORE.Mouse.scale.x); }
int GetMouseY(void) { return (int)((CORE.Mouse.currentPosition.y + CORE.Mouse.offset.y) * CORE.Mouse.scale.y); }

Vector2 GetMousePosition(void) {
    return Vector2{ (CORE.Mouse.currentPosition.x + CORE.Mouse.offset.x) * CORE.Mouse.scale.x,
                    (CORE.Mouse.currentPosition.y + CORE.Mouse.offset.y) * CORE.Mouse.scale.y };
}

Vector2 ZelmoranGetMousePressPosition(int button) {
    // An unknown button has no stored press, so the current position is the answer.
    if (!ValidButton(button)) return GetMousePosition();
    const Vector2 p = CORE.Mouse.pressPosition[button];
    // Uses the offset and scale in force now, not those at the time of the click.
    return Vector2{ (p.x + CORE.Mouse.offset.x) * CORE.Mouse.scale.x, (p.y + CORE.Mouse.offset.y) * CORE.Mouse.scale.y };
}

Vector2 ZelmoranGetMouseReleasePosition(int button) {
    if (!ValidButton(button)) return GetMousePosition();
    const Vector2 p = CORE.Mouse.releasePosition[button];
    return Vector2{ (p.x + CORE.Mouse.offset.x) * CORE.Mouse.scale.x, (p.y + CORE.Mouse.offset.y) * CORE.Mouse.scale.y };
}

Vector2 GetMouseDelta(void) {
    // In raw window units: offset and scale do not affect it.
    return Vector2{ CORE.Mouse.currentPosition.x - CORE.Mouse.previousPosition.x,
                    CORE.Mouse.currentPosition.y - CORE.Mouse.previousPosition.y };
}

void SetMousePosition(int x, int y) {
    CORE.Mouse.currentPosition = Vector2{ (float)x, (float)y };
    // Both positions are set, so the jump does not show up in GetMouseDelta.
    CORE.Mouse.previousPosition = CORE.Mouse.currentPosition;
    if (platformHandle != nullptr) glfwSetCursorPos(platformHandle, (double)x, (double)y);
}

void SetMouseOffset(int offsetX, int offsetY) { CORE.Mouse.offset = Vector2{ (float)offsetX, (float)offsetY }; }
void SetMouseScale(float scaleX, float scaleY) { CORE.Mouse.scale = Vector2{ scaleX, scaleY }; }

float GetMouseWheelMove(void) {
    Vector2 w = CORE.Mouse.currentWheelMove;
    // The axis that moved further wins, sign included; when both moved equally, the vertical one
    // does.
    return fabsf(w.x) > fabsf(w.y) ? w.x : w.y;
}

Vector2 GetMouseWheelMoveV(void) { return CORE.Mouse.currentWheelMove; }

void SetMouseCursor(int cursor) {
    CORE.Mouse.cursor = cursor;
    GLFWcursor *created = nullptr;
    // For the default shape no cursor is created, and the null passed below makes GLFW use the
    // system arrow.
    if (cursor != MOUSE_CURSOR_DEFAULT) {
        // GLFW numbers its standard shapes from 0x36001 in raylib's order.
        created = glfwCreateStandardCursor(0x00036000 + cursor);
    }
    // The new cursor is set before the old one is destroyed, so the window is not left with a
    // cursor that no longer exists.
    glfwSetCursor(platformHandle, created);
    if (standardCursor != nullptr) glfwDestroyCursor(standardCursor);
    // Kept so that the next change, or ClosePlatform, can destroy it.
    standardCursor = created;
}

}  // extern "C"
