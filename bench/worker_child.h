#pragma once

// The render worker count is read once a process, so a benchmark measures each
// count in a child of its own: this program again, with `flag` as its only
// argument and ZELMORAN_RENDER_WORKERS set. Returns the child's exit code.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace bench_workers {

inline int RunSelfWithWorkers(const char* self, const char* flag, const char* workers) {
    setenv("ZELMORAN_RENDER_WORKERS", workers, 1);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(flag), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace bench_workers
