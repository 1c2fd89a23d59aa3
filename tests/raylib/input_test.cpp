#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "raylib_core/screen_recorder.h"

#include "tests/raylib/x11_inject.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/keysym.h>
#include <stb_image.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

// What the library logs while a capture test runs.
std::vector<std::string> &CaptureLog() {
    static std::vector<std::string> lines;
    return lines;
}

void KeepCaptureLog(int, const char *text, va_list args) {
    char line[1024];
    vsnprintf(line, sizeof(line), text, args);
    CaptureLog().push_back(line);
}

// The path inside the "[...]" of each logged line that contains `text` and
// whose path ends with `suffix`.
std::vector<std::string> LoggedPaths(const char *text, const char *suffix) {
    std::vector<std::string> paths;
    const std::string end = suffix;
    for (const std::string &line : CaptureLog()) {
        const size_t open = line.find('['), close = line.find(']');
        if (line.find(text) == std::string::npos || open == std::string::npos || close == std::string::npos ||
            close < open) {
            continue;
        }
        const std::string path = line.substr(open + 1, close - open - 1);
        if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) {
            paths.push_back(path);
        }
    }
    return paths;
}

std::string FileNameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The screenshot and recording keys and the automation events, driven by
// real key presses and the frames EndDrawing ends.
class CaptureTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        CaptureLog().clear();
        SetTraceLogLevel(LOG_INFO);
        SetTraceLogCallback(KeepCaptureLog);
    }
    void TearDown() override {
        SetTraceLogCallback(nullptr);
        for (const char *suffix : { ".png", ".gif" }) {
            for (const std::string &path : LoggedPaths("]", suffix)) remove(path.c_str());
        }
        ZelmoranEnableCaptureKeys(1);
        ZelmoranSetPresentHook(nullptr);
        ZelmoranSetRecordingByteLimit(0);
        InputTest::TearDown();
    }
    // One frame of one colour; the events come in at its end.
    void Frame(Color colour, bool hold = false) {
        ZelmoranHoldInputEvents(hold ? 1 : 0);
        BeginDrawing();
        ClearBackground(colour);
        EndDrawing();
        ZelmoranHoldInputEvents(0);
    }
    // Frames until the log holds `count` lines containing `text` (about two seconds at most).
    bool FramesUntilLogged(const char *text, size_t count, Color colour) {
        for (int i = 0; i < 400; i++) {
            x11->Sync();
            Frame(colour);
            if (Logged(text) >= count) return true;
            usleep(5000);
        }
        return false;
    }
    static size_t Logged(const char *text) {
        return (size_t)std::count_if(CaptureLog().begin(), CaptureLog().end(),
                                     [&](const std::string &line) { return line.find(text) != std::string::npos; });
    }
    // The name the last recording started was announced under.
    static std::string AnnouncedRecording() {
        const std::string announced = "SYSTEM: Start animated GIF recording: ";
        std::string name;
        for (const std::string &line : CaptureLog()) {
            if (line.compare(0, announced.size(), announced) == 0) name = line.substr(announced.size());
        }
        return name;
    }
    // The window closed and opened again with `folder` as the folder the
    // program started in, where captures are saved.
    void OpenWindowIn(const std::filesystem::path &folder) {
        CloseWindow();
        std::filesystem::current_path(folder);
        InitWindow(kWidth, kHeight, "test");
        ASSERT_TRUE(IsWindowReady());
        MovePointer(kWidth / 2, kHeight / 2);
        ASSERT_TRUE(PollUntil([&] { return GetMouseX() == kWidth / 2 && GetMouseY() == kHeight / 2; }));
    }
    void Tap(unsigned long sym, const char *logged, size_t count, Color colour, bool control = false) {
        if (control) Key(XK_Control_L, true);
        Key(sym, true);
        ASSERT_TRUE(FramesUntilLogged(logged, count, colour)) << logged;
        Key(sym, false);
        if (control) Key(XK_Control_L, false);
        ASSERT_TRUE(PollUntil([&] { return IsKeyUp(KEY_F12) && IsKeyUp(KEY_LEFT_CONTROL); }));
    }
};

// The colour frame `number` is drawn in, and back: every frame a picture of its own.
Color NumberedColour(int number) {
    return Color{ (unsigned char)(number % 64 * 4), (unsigned char)(number / 64 % 64 * 4), 200, 255 };
}
int NumberOfColour(Color colour) { return (colour.r + 2) / 4 + (colour.g + 2) / 4 * 64; }

// Presents, then wipes the back buffer, whose contents a driver leaves
// undefined once presented.
int PresentAndWipe() {
    glfwSwapBuffers(glfwGetCurrentContext());
    rlClearColor(255, 0, 255, 255);
    rlClearScreenBuffers();
    return 1;
}

// F12 saves the frame drawn as the next numbered PNG, once a press, even
// when the frames after it leave their events queued: each frame has a
// colour of its own, and the picture is the frame that saved it.
TEST_F(CaptureTest, F12SavesTheFrameDrawnAsTheNextNumberedPicture) {
    ZelmoranSetPresentHook(PresentAndWipe);
    int drawn = 0, savedBy = -1;
    // Frames until the log holds `count` pictures; `savedBy` is the frame whose end saved the last.
    auto framesUntilSaved = [&](size_t count) {
        for (int i = 0; i < 400; i++, drawn++) {
            x11->Sync();
            Frame(NumberedColour(drawn));
            if (Logged("Screenshot taken successfully") >= count) {
                savedBy = drawn++;
                return true;
            }
            usleep(5000);
        }
        return false;
    };
    auto shownIn = [&](const std::string &path) {
        Image shot = LoadImage(path.c_str());
        EXPECT_TRUE(IsImageValid(shot));
        EXPECT_EQ(shot.width, kWidth);
        EXPECT_EQ(shot.height, kHeight);
        const Color centre = IsImageValid(shot) ? GetImageColor(shot, kWidth / 2, kHeight / 2) : Color{};
        EXPECT_TRUE(ColorNear(centre, NumberedColour(NumberOfColour(centre)))) << "not a frame drawn";
        UnloadImage(shot);
        return NumberOfColour(centre);
    };
    Key(XK_F12, true);
    ASSERT_TRUE(framesUntilSaved(1));
    const int firstSavedBy = savedBy;
    for (int i = 0; i < 10; i++) Frame(NumberedColour(drawn++), true);
    Key(XK_F12, false);
    ASSERT_TRUE(PollUntil([&] { return IsKeyUp(KEY_F12); }));
    Frame(NumberedColour(drawn++));
    Key(XK_F12, true);
    ASSERT_TRUE(framesUntilSaved(2));
    Key(XK_F12, false);
    ASSERT_TRUE(PollUntil([&] { return IsKeyUp(KEY_F12); }));
    ZelmoranSetPresentHook(nullptr);

    const std::vector<std::string> shots = LoggedPaths("Screenshot taken successfully", ".png");
    ASSERT_EQ(shots.size(), 2u) << "one picture a press";
    int first = -1, second = -1;
    ASSERT_EQ(sscanf(FileNameOf(shots[0]).c_str(), "screenshot%3d.png", &first), 1) << shots[0];
    ASSERT_EQ(sscanf(FileNameOf(shots[1]).c_str(), "screenshot%3d.png", &second), 1) << shots[1];
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(shownIn(shots[0]), firstSavedBy);
    EXPECT_EQ(shownIn(shots[1]), savedBy);

    // Disabled, the key does nothing.
    ZelmoranEnableCaptureKeys(0);
    Key(XK_F12, true);
    ASSERT_TRUE(PollUntil([&] { return IsKeyDown(KEY_F12); }));
    for (int i = 0; i < 5; i++) Frame(NumberedColour(drawn++));
    Key(XK_F12, false);
    ASSERT_TRUE(PollUntil([&] { return IsKeyUp(KEY_F12); }));
    EXPECT_EQ(LoggedPaths("Screenshot taken successfully", ".png").size(), 2u);
}

// Screenshots and recordings share one numbering, continued after the files
// of both kinds already in the folder from one run to the next; a screenshot
// taken while recording leaves the recording its announced name.
TEST_F(CaptureTest, NumberingContinuesAfterTheFilesAlreadyThere) {
    char dir[] = "/tmp/zm_capture_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::filesystem::path folder = dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // Names of both kinds, and names that only look like them.
    const char *earlier[] = { "screenshot004.png", "screenrec011.gif", "screenshot_big.png",
                              "screenshot950.png.bak", "screenrec980.png", "screenshot-99.png" };
    for (const char *name : earlier) std::ofstream(folder / name) << "an earlier session's";
    // A run: a new window opened in the folder.
    auto run = [&] { OpenWindowIn(folder); };
    const Color grey{ 90, 90, 90, 255 };
    run();
    Tap(XK_F12, "Screenshot taken successfully", 1, grey);
    Tap(XK_F12, "Start animated GIF recording", 1, grey, true);
    Tap(XK_F12, "Screenshot taken successfully", 2, grey);
    Tap(XK_F12, "Finish animated GIF recording", 1, grey, true);
    run();
    Tap(XK_F12, "Screenshot taken successfully", 3, grey);
    CloseWindow();
    std::filesystem::current_path(previous);

    std::vector<std::string> shots;
    for (const std::string &path : LoggedPaths("Screenshot taken successfully", ".png")) shots.push_back(FileNameOf(path));
    EXPECT_EQ(shots, (std::vector<std::string>{ "screenshot012.png", "screenshot014.png", "screenshot015.png" }));
    const std::vector<std::string> recordings = LoggedPaths("File saved successfully", ".gif");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(FileNameOf(recordings[0]), "screenrec013.gif");
    EXPECT_EQ(AnnouncedRecording(), "screenrec013.gif");
    for (const char *name : earlier) {
        std::ifstream file(folder / name);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "an earlier session's") << name;
    }
    for (const std::string &name : shots) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    std::filesystem::remove_all(folder);
}

// A recording whose file could pass its bound stops by itself with a line,
// saved whole under the name it was announced under.
TEST_F(CaptureTest, ARecordingStopsWithALineBeforeItsFileBound) {
    // Room for one picture, not two: the second picture due stops it.
    const unsigned long long bound = 2048 + MostGifFrameBytes(kWidth, kHeight) * 3 / 2;
    ZelmoranSetRecordingByteLimit(bound);
    const Color blue{ 0, 0, 255, 255 };
    Tap(XK_F12, "Start animated GIF recording", 1, blue, true);
    ASSERT_TRUE(FramesUntilLogged("The recording stopped before it passed", 1, blue));
    // The encoder finishes the file on its own thread; a later frame says so.
    ASSERT_TRUE(FramesUntilLogged("Finish animated GIF recording", 1, blue));
    const std::vector<std::string> files = LoggedPaths("File saved successfully", ".gif");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(FileNameOf(files[0]), AnnouncedRecording());
    int size = 0;
    unsigned char *bytes = LoadFileData(files[0].c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_LE((unsigned long long)size, bound);
    int *delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    unsigned char *pixels = stbi_load_gif_from_memory(bytes, size, &delays, &width, &height, &frames, &channels, 4);
    UnloadFileData(bytes);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(frames, 1);
    stbi_image_free(pixels);
    free(delays);
    // Stopped, the recording keys start a new one.
    Tap(XK_F12, "Start animated GIF recording", 2, blue, true);
    Tap(XK_F12, "Finish animated GIF recording", 2, blue, true);
}

// A recording whose file cannot be written, as on a full disk, is logged as
// a failure and not as finished, and leaves no file: neither one cut short
// under its name nor its ".part".
TEST_F(CaptureTest, ARecordingThatCannotBeWrittenIsLoggedAsAFailureAndLeavesNoFile) {
    char dir[] = "/tmp/zm_capture_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::filesystem::path folder = dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    OpenWindowIn(folder);
    ASSERT_FALSE(HasFatalFailure());
    // No file of this process may grow past one byte: its writes fail as on
    // a disk with no room left.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    tiny.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const Color teal{ 0, 128, 128, 255 };
    Tap(XK_F12, "Start animated GIF recording", 1, teal, true);
    for (int i = 0; i < 5; i++) {
        usleep(20000);
        Frame(teal);
    }
    Tap(XK_F12, "The animated GIF recording could not be saved", 1, teal, true);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    CloseWindow();
    std::filesystem::current_path(previous);

    EXPECT_EQ(Logged("Finish animated GIF recording"), 0u);
    EXPECT_EQ(Logged("File saved successfully"), 0u);
    const std::vector<std::string> failed = LoggedPaths("Failed to write file", ".gif");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(FileNameOf(failed[0]), AnnouncedRecording());
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_TRUE(left.empty()) << left.front();
    std::filesystem::remove_all(folder);
}

// Left Control with F12 starts a recording and, pressed again, saves it as
// an animated GIF of the frames between, at most ten a second.
TEST_F(CaptureTest, ControlF12RecordsTheFramesBetweenTwoPressesAsAnAnimation) {
    const Color blue{ 0, 0, 255, 255 };
    Tap(XK_F12, "Start animated GIF recording", 1, blue, true);
    // Frames of at least 10 ms, until more than two recorded frames' worth
    // passed over three frames at least: a frame captures one picture at most,
    // however long a loaded machine made it.
    unsigned int recordedMs = 0;
    for (int drawn = 0; recordedMs <= 250 || drawn < 3; ++drawn) {
        usleep(10000);
        Frame(blue);
        recordedMs += (unsigned int)(GetFrameTime() * 1000);
    }
    Tap(XK_F12, "Finish animated GIF recording", 1, blue, true);
    const std::vector<std::string> files = LoggedPaths("File saved successfully", ".gif");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(FileNameOf(files[0]), AnnouncedRecording());

    int size = 0;
    unsigned char *bytes = LoadFileData(files[0].c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    int *delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    unsigned char *pixels = stbi_load_gif_from_memory(bytes, size, &delays, &width, &height, &frames, &channels, 4);
    UnloadFileData(bytes);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_GE(frames, 2);
    for (int f = 0; f < frames; f++) {
        // Each picture stands until the next was taken, a tenth or more (less a
        // hundredth of rounding); the last until the recording ended.
        if (f + 1 < frames) {
            EXPECT_GE(delays[f], 90) << "frame " << f;
        }
        for (const int x : { 0, kWidth / 2, kWidth - 1 }) {
            for (const int y : { 0, kHeight / 2, kHeight - 1 }) {
                const unsigned char *p = pixels + ((size_t)f * width * height + (size_t)y * width + x) * 4;
                EXPECT_TRUE(ColorNear(Color{ p[0], p[1], p[2], p[3] }, blue)) << "frame " << f << " at " << x << "," << y;
            }
        }
    }
    stbi_image_free(pixels);
    free(delays);
}

// Recording started, each frame's key, button and pointer changes become
// events of that frame, a frame that left its events queued adding none;
// stopped, nothing more is added.
TEST_F(CaptureTest, AutomationEventsRecordTheInputOfEachFrameWhileStarted) {
    AutomationEventList list = LoadAutomationEventList(nullptr);
    ASSERT_EQ(list.capacity, 16384u);
    ASSERT_EQ(list.count, 0u);
    SetAutomationEventList(&list);
    Frame(BLACK);
    SetAutomationEventBaseFrame(100);
    StartAutomationEventRecording();
    Key(XK_a, true);
    ASSERT_TRUE(PollUntil([&] { return IsKeyDown(KEY_A); }));
    // The press is the first held frame's; the held frames after it see the same state and add nothing.
    const unsigned int downFrame = 100;
    for (int i = 0; i < 5; i++) Frame(BLACK, true);
    Frame(BLACK);
    Key(XK_a, false);
    MovePointer(20, 30);
    x11->Sync();
    bool seen = false;
    for (int i = 0; i < 400 && !seen; i++) {
        Frame(BLACK);
        seen = IsKeyUp(KEY_A) && GetMouseX() == 20 && GetMouseY() == 30;
        if (!seen) usleep(5000);
    }
    ASSERT_TRUE(seen);
    Frame(BLACK);
    StopAutomationEventRecording();
    const unsigned int recorded = list.count;
    Key(XK_b, true);
    ASSERT_TRUE(PollUntil([&] { return IsKeyDown(KEY_B); }));
    Frame(BLACK);
    Key(XK_b, false);
    ASSERT_TRUE(PollUntil([&] { return IsKeyUp(KEY_B); }));
    Frame(BLACK);
    EXPECT_EQ(list.count, recorded) << "nothing is recorded once stopped";

    std::vector<AutomationEvent> events(list.events, list.events + list.count);
    const auto find = [&](unsigned int type, int p0) {
        return std::find_if(events.begin(), events.end(),
                            [&](const AutomationEvent &e) { return e.type == type && e.params[0] == p0; });
    };
    ASSERT_EQ(std::count_if(events.begin(), events.end(),
                            [](const AutomationEvent &e) { return e.type == INPUT_KEY_DOWN && e.params[0] == KEY_A; }),
              1);
    EXPECT_EQ(find(INPUT_KEY_DOWN, KEY_A)->frame, downFrame) << "the frame after the poll that brought the press";
    const auto up = find(INPUT_KEY_UP, KEY_A);
    ASSERT_NE(up, events.end());
    EXPECT_GT(up->frame, downFrame + 5);
    const auto moved = find(INPUT_MOUSE_POSITION, 20);
    ASSERT_NE(moved, events.end());
    EXPECT_EQ(moved->params[1], 30);
    EXPECT_EQ(find(INPUT_KEY_DOWN, KEY_B), events.end());
    SetAutomationEventList(nullptr);
    UnloadAutomationEventList(list);
}

// The folder's numbers are read at any length, leading zeros and all: a
// number past nine digits is continued after, not overwritten, and one too
// large for the numbering ever to reach is left alone.
TEST_F(CaptureTest, ANumberOfAnyLengthIsContinuedAfter) {
    char dir[] = "/tmp/zm_capture_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::filesystem::path folder = dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    const char *earlier[] = { "screenshot1000000000.png", "screenrec000000000000000000000999.gif",
                              "screenshot99999999999999999999999999.png" };
    for (const char *name : earlier) std::ofstream(folder / name) << "an earlier session's";
    OpenWindowIn(folder);
    ASSERT_FALSE(HasFatalFailure());
    Tap(XK_F12, "Screenshot taken successfully", 1, Color{ 90, 90, 90, 255 });
    CloseWindow();
    std::filesystem::current_path(previous);

    const std::vector<std::string> shots = LoggedPaths("Screenshot taken successfully", ".png");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(FileNameOf(shots[0]), "screenshot1000000001.png");
    for (const char *name : earlier) {
        std::ifstream file(folder / name);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "an earlier session's") << name;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zm_test
