#include "tests/raylib/display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr const char* kOrphanChildVariable = "ZM_DISPLAY_ORPHAN_CHILD";

// Run by the test below in a program of its own: reports the display its
// private server opened, then waits to be killed.
TEST(PrivateDisplay, ChildWaitsToBeKilled) {
    if (getenv(kOrphanChildVariable) == nullptr) GTEST_SKIP() << "run only by KilledProgramTakesItsServerAlong";
    const char* display = getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    printf("display=%s\n", display);
    fflush(stdout);
    for (;;) pause();
}

TEST(PrivateDisplay, KilledProgramTakesItsServerAlong) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        setenv(kOrphanChildVariable, "1", 1);
        execl("/proc/self/exe", "display_child", "--gtest_filter=PrivateDisplay.ChildWaitsToBeKilled", (char*)nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char c = 0;
    // The test framework prints its own lines first.
    while (read(out[0], &c, 1) == 1) {
        text.push_back(c);
        if (c == '\n' && text.find("display=") != std::string::npos) break;
    }
    close(out[0]);
    const size_t at = text.find("display=:");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string number = text.substr(at + 9, text.find('\n', at) - at - 9);
    const std::string socket = "/tmp/.X11-unix/X" + number;
    struct stat info {};
    ASSERT_EQ(stat(socket.c_str(), &info), 0) << socket;

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The server removes its socket as it ends; the bound only catches one
    // that never will, with minutes of room for a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (stat(socket.c_str(), &info) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(stat(socket.c_str(), &info), 0) << "the server of the killed program is still on " << socket;
}

}  // namespace
