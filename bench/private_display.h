#pragma once

// A private Xvfb of 1280 x 720 for benchmarks that open a window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/child_program.h"

namespace bench_display {

struct Display {
    pid_t pid = -1;
    std::string name;
};

// Xvfb writes the display number it chose once it accepts connections.
inline bool StartDisplay(Display *display) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    zm_test::ChildLaunch launch;
    launch.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
    launch.searchPath = true;
    launch.err = zm_test::NoStream();
    launch.passed = {fds[1]};
    display->pid = zm_test::StartChild(launch).pid;
    close(fds[1]);
    if (display->pid < 0) {
        close(fds[0]);
        return false;
    }
    std::string number;
    for (;;) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    display->name = ":" + number;
    return !number.empty();
}

inline void StopDisplay(Display *display) {
    if (display->pid <= 0) return;
    kill(display->pid, SIGTERM);
    int status = 0;
    waitpid(display->pid, &status, 0);
    display->pid = -1;
}

}  // namespace bench_display
