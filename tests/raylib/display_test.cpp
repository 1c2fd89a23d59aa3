#include "tests/raylib/display.h"
#include "tests/support/child_program.h"

#include "raylib_core/rlgl.h"

// Only the window calls: the system GL header stays out.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr const char* kOrphanChildVariable = "ZM_DISPLAY_ORPHAN_CHILD";

// A process that has ended but was not reaped yet counts as gone.
bool Running(long pid) {
    FILE* stat = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr) return false;
    char state = 0;
    const bool read = fscanf(stat, "%*d (%*[^)]) %c", &state) == 1;
    fclose(stat);
    return read && state != 'Z' && state != 'X';
}

// Run by the test below in a program of its own: reports the process of its
// private server, then waits to be killed.
TEST(PrivateDisplay, ChildWaitsToBeKilled) {
    if (getenv(kOrphanChildVariable) == nullptr) GTEST_SKIP() << "run only by KilledProgramTakesItsServerAlong";
    ASSERT_GT(zm_test::PrivateDisplayServer(), 0);
    printf("server=%ld\n", zm_test::PrivateDisplayServer());
    fflush(stdout);
    for (;;) pause();
}

TEST(PrivateDisplay, KilledProgramTakesItsServerAlong) {
    zm_test::ChildLaunch launch;
    launch.argv = {"display_child", "--gtest_filter=PrivateDisplay.ChildWaitsToBeKilled"};
    launch.program = "/proc/self/exe";
    launch.changes = {std::string(kOrphanChildVariable) + "=1"};
    launch.out = zm_test::PipeStream();
    const zm_test::StartedChild started = zm_test::StartChild(launch);
    ASSERT_GE(started.pid, 0) << started.error;
    const pid_t child = started.pid;
    const int out = started.out;
    std::string text;
    char c = 0;
    // The test framework prints its own lines first; the read ends with the
    // child's report or its end.
    while (read(out, &c, 1) == 1) {
        text.push_back(c);
        if (c == '\n' && text.find("server=") != std::string::npos) break;
    }
    close(out);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const size_t at = text.find("server=");
    ASSERT_NE(at, std::string::npos) << text;
    const long server = std::atol(text.c_str() + at + 7);
    ASSERT_GT(server, 0) << text;
    // The bound only catches a server that never ends, with minutes of room
    // for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (Running(server) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(Running(server)) << "the server of the killed program, process " << server << ", is still running";
}

// What one test leaves on the shared window the next does not see: its
// render texture, scissor box, blend mode, held key and size.
TEST(SharedWindow, TheNextTestGetsItsSizeRaylibsDefaultStateAndNoHeldKey) {
    ASSERT_TRUE(zm_test::OpenSharedWindow(320, 240, "shared"));
    RenderTexture2D target = LoadRenderTexture(16, 16);
    BeginDrawing();
    BeginTextureMode(target);
    BeginScissorMode(0, 0, 4, 4);
    BeginBlendMode(BLEND_ADDITIVE);
    GLFWwindow* window = (GLFWwindow*)GetWindowHandle();
    const GLFWkeyfun key = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, key);
    ASSERT_NE(key, nullptr);
    key(window, KEY_A, 0, GLFW_PRESS, 0);
    ASSERT_TRUE(IsKeyDown(KEY_A));

    ASSERT_TRUE(zm_test::OpenSharedWindow(400, 300, "shared"));
    EXPECT_EQ(GetScreenWidth(), 400);
    EXPECT_EQ(GetRenderWidth(), 400);
    EXPECT_EQ(GetRenderHeight(), 300);
    EXPECT_FALSE(IsKeyDown(KEY_A));
    EXPECT_FALSE(IsKeyReleased(KEY_A));
    BeginDrawing();
    ClearBackground(Color{100, 100, 100, 255});
    DrawRectangle(0, 0, 400, 300, Color{255, 255, 255, 128});
    rlDrawRenderBatchActive();
    Image shot = LoadImageFromScreen();
    EndDrawing();
    // Half white over the grey everywhere on the screen: 228 if the blend
    // were still additive, 100 where a scissor box or the texture kept it.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{399, 299}, std::pair{200, 150}}) {
        EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, x, y), Color{178, 178, 178, 255}, 2)) << x << "," << y;
    }
    UnloadImage(shot);
    UnloadRenderTexture(target);
    zm_test::CloseSharedWindow();
}

int sharedWindowReleases = 0;

TEST(SharedWindow, OneATestClosedOpensAgainAfterTheReleasesOfTheOldOne) {
    ASSERT_TRUE(zm_test::OpenSharedWindow(320, 240, "shared"));
    zm_test::OnSharedWindowClose([] { ++sharedWindowReleases; });
    sharedWindowReleases = 0;
    CloseWindow();
    ASSERT_TRUE(zm_test::OpenSharedWindow(320, 240, "shared"));
    EXPECT_TRUE(IsWindowReady());
    EXPECT_EQ(sharedWindowReleases, 1);
    zm_test::CloseSharedWindow();
    EXPECT_FALSE(IsWindowReady());
    EXPECT_EQ(sharedWindowReleases, 2);
}

}  // namespace
