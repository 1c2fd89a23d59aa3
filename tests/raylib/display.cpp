#include "tests/raylib/display.h"

#include "raylib_core/rlgl.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zm_test {
namespace {

pid_t xvfbPid = -1;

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
    void TearDown() override { StopPrivateDisplay(); }
};

const ::testing::Environment *const kDisplayEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

bool StartPrivateDisplay(std::string *error) {
    if (xvfbPid > 0) return true;
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *error = "fork failed";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        setpgid(0, 0);
        // A test program killed at its time limit never stops its server: the
        // server is killed with it instead of lingering on the machine (a
        // stale lock of its display is taken over by the next server).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset",
               (char *)nullptr);
        _exit(127);
    }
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

void WindowTest::SetUp() {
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

Color PixelAt(const Image &image, int x, int y) { return GetImageColor(image, x, y); }

::testing::AssertionResult ColorNear(const Color &a, const Color &e, int tolerance) {
    auto near = [&](int x, int y) { return std::abs(x - y) <= tolerance; };
    if (near(a.r, e.r) && near(a.g, e.g) && near(a.b, e.b) && near(a.a, e.a)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(a.r) << "," << int(a.g) << "," << int(a.b) << "," << int(a.a)
                                         << ") expected (" << int(e.r) << "," << int(e.g) << "," << int(e.b) << "," << int(e.a) << ")";
}

}  // namespace zm_test
