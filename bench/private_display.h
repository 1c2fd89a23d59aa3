#pragma once

// A private Xvfb of 1280 x 720 for benchmarks that open a window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char **environ;

namespace bench_display {

struct Display {
    pid_t pid = -1;
    std::string name;
};

// Xvfb writes the display number it chose once it accepts connections.
inline bool StartDisplay(Display *display) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&display->pid, "Xvfb", &actions, nullptr, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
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
