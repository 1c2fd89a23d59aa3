#include "tests/raylib/display.h"

#include "raylib_core/rlgl.h"
#include "tests/support/child_program.h"

// Only the window calls: the system GL header stays out.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zm_test {
namespace {

pid_t xvfbPid = -1;

bool sharedWindowOpen = false;  // the window raylib has is the shared one
std::vector<void (*)()> sharedWindowReleases;

// The GL driver is unloaded at exit before the leak checker runs, which would
// leave its lifetime allocations without a module name to suppress them by.
// Pinning every loaded library keeps them attributable.
int PinLibrary(struct dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        if (!StartPrivateDisplay(&error)) {
            fprintf(stderr, "no private display: %s\n", error.c_str());
        }
    }
    void TearDown() override {
        CloseSharedWindow();
        StopPrivateDisplay();
    }
};

const ::testing::Environment *const kDisplayEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

bool StartPrivateDisplay(std::string *error) {
    if (xvfbPid > 0) return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return false;
    }
    ChildLaunch launch;
    launch.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                   "-noreset"};
    launch.searchPath = true;
    launch.in = NoStream();
    launch.out = NoStream();
    launch.err = NoStream();
    launch.passed = {fds[1]};
    launch.ownGroup = true;
    // A test program killed at its time limit never stops its server: the
    // server is killed with it instead of lingering on the machine (a stale
    // lock of its display is taken over by the next server).
    launch.diesWithTest = true;
    const StartedChild started = StartChild(launch);
    if (started.pid < 0) {
        close(fds[0]);
        close(fds[1]);
        *error = started.error;
        return false;
    }
    const pid_t pid = started.pid;
    close(fds[1]);
    xvfbPid = pid;
    // Xvfb writes the display number it chose once it accepts connections.
    // The wait ends as soon as it does; the bound only catches a server that
    // never will, so it leaves a loaded machine's slow start minutes of room.
    std::string number;
    for (;;) {
        struct pollfd p = { fds[0], POLLIN, 0 };
        if (poll(&p, 1, 120000) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        *error = "Xvfb did not report a display";
        StopPrivateDisplay();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

long PrivateDisplayServer() { return xvfbPid; }

void StopPrivateDisplay() {
    if (xvfbPid <= 0) return;
    // Xvfb can miss a termination request that lands just after it reported
    // its display and then sleep for minutes, holding the test program's exit:
    // the request is repeated every second until it ends, and a server still
    // there after a minute is killed.
    int status = 0;
    kill(xvfbPid, SIGTERM);
    for (int waited = 1; waitpid(xvfbPid, &status, WNOHANG) == 0; ++waited) {
        usleep(10000);
        if (waited % 100 == 0) kill(xvfbPid, waited < 6000 ? SIGTERM : SIGKILL);
    }
    xvfbPid = -1;
}

namespace {

void RunSharedWindowReleases() {
    for (void (*release)() : sharedWindowReleases) release();
}

// Once the server answers a question, it has carried out every request this
// program sent before it and queued their events (with no window manager, a
// resize's event comes at once): the poll then hands them to raylib's
// callbacks, which set the viewport and the render size.
void TakeServerEvents() {
    int width = 0, height = 0;
    glfwGetWindowSize((GLFWwindow *)GetWindowHandle(), &width, &height);
    PollInputEvents();
}

// Keys and buttons a test left held are let go through raylib's own callbacks,
// as a new window starts with none down.
void ReleaseHeldInput() {
    GLFWwindow *window = (GLFWwindow *)GetWindowHandle();
    const GLFWkeyfun key = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, key);
    const GLFWmousebuttonfun button = glfwSetMouseButtonCallback(window, nullptr);
    glfwSetMouseButtonCallback(window, button);
    for (int k = 0; k <= GLFW_KEY_LAST && key != nullptr; ++k) {
        if (IsKeyDown(k)) key(window, k, 0, GLFW_RELEASE, 0);
    }
    for (int b = 0; b <= GLFW_MOUSE_BUTTON_LAST && button != nullptr; ++b) {
        if (IsMouseButtonDown(b)) button(window, b, GLFW_RELEASE, 0);
    }
}

// What InitWindow leaves: no target texture, scissor, custom shader or blend,
// depth test or wire mode, the screen's projection and an identity modelview.
void RestoreDefaultRenderState() {
    EndTextureMode();  // also the viewport, the projection and the modelview
    EndScissorMode();
    EndShaderMode();
    EndBlendMode();
    rlDisableDepthTest();
    rlEnableDepthMask();
    rlEnableColorBlend();
    rlSetCullFace(RL_CULL_FACE_BACK);
    rlEnableBackfaceCulling();
    rlDisableWireMode();
    rlSetLineWidth(1.0f);
    SetTargetFPS(0);
}

// The swap chain of the software rasteriser takes the window's size at a
// present: one blank frame, then a check that a clear now reaches the far
// corner of the new size.
bool PresentAtNewSize(int width, int height) {
    rlClearColor(0, 0, 0, 255);
    rlClearScreenBuffers();
    SwapScreenBuffer();
    const Color marker{17, 211, 93, 255};
    rlClearColor(marker.r, marker.g, marker.b, marker.a);
    rlClearScreenBuffers();
    Image image = LoadImageFromScreen();
    const bool sized = image.width == width && image.height == height &&
                       ColorNear(GetImageColor(image, width - 1, height - 1), marker, 0) &&
                       ColorNear(GetImageColor(image, 0, 0), marker, 0);
    UnloadImage(image);
    return sized;
}

}  // namespace

bool OpenSharedWindow(int width, int height, const char *title) {
    if (sharedWindowOpen && !IsWindowReady()) {
        // A test closed it: what was kept on its context went with it.
        RunSharedWindowReleases();
        sharedWindowOpen = false;
    }
    SetTraceLogLevel(LOG_WARNING);
    if (!IsWindowReady()) {
        InitWindow(width, height, title);
        if (!IsWindowReady()) return false;
        PinLoadedLibraries();
        sharedWindowOpen = true;
        return true;
    }
    if (!sharedWindowOpen) return false;  // someone else's window
    ReleaseHeldInput();
    TakeServerEvents();  // the last test's own resizes end here
    RestoreDefaultRenderState();
    if (GetRenderWidth() != width || GetRenderHeight() != height) {
        // Centred on the primary screen, where InitWindow puts a new window.
        SetWindowPosition(std::max(0, (GetMonitorWidth(0) - width) / 2), std::max(0, (GetMonitorHeight(0) - height) / 2));
        SetWindowSize(width, height);
        TakeServerEvents();
        if (GetRenderWidth() != width || GetRenderHeight() != height || !PresentAtNewSize(width, height)) return false;
        RestoreDefaultRenderState();
    }
    PollInputEvents();  // no resize, key, button or character left over for this test's first frame
    rlClearColor(0, 0, 0, 255);
    rlClearScreenBuffers();
    return true;
}

void OnSharedWindowClose(void (*release)()) {
    for (void (*known)() : sharedWindowReleases) {
        if (known == release) return;
    }
    sharedWindowReleases.push_back(release);
}

void CloseSharedWindow() {
    if (!sharedWindowOpen) return;
    RunSharedWindowReleases();
    if (IsWindowReady()) CloseWindow();
    sharedWindowOpen = false;
}

void WindowTest::SetUp() {
    CloseSharedWindow();
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(kWidth, kHeight, "test");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
}

void PinLoadedLibraries() { dl_iterate_phdr(PinLibrary, nullptr); }

void WindowTest::TearDown() {
    if (IsWindowReady()) CloseWindow();
}

Image WindowTest::Capture() {
    rlDrawRenderBatchActive();
    return LoadImageFromScreen();
}

// Screen and texture read-backs are 8-bit RGBA, read here in place: tests
// look at many thousands of pixels, and converting each through
// GetImageColor was a large part of some suites' time.
Color PixelAt(const Image &image, int x, int y) {
    if (image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 || x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return GetImageColor(image, x, y);
    }
    const unsigned char *p = static_cast<const unsigned char *>(image.data) + ((size_t)y * image.width + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult ColorNear(const Color &a, const Color &e, int tolerance) {
    auto near = [&](int x, int y) { return std::abs(x - y) <= tolerance; };
    if (near(a.r, e.r) && near(a.g, e.g) && near(a.b, e.b) && near(a.a, e.a)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(a.r) << "," << int(a.g) << "," << int(a.b) << "," << int(a.a)
                                         << ") expected (" << int(e.r) << "," << int(e.g) << "," << int(e.b) << "," << int(e.a) << ")";
}

}  // namespace zm_test
