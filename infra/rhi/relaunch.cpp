#include "infra/rhi/relaunch.h"

#include "infra/rhi/graphics_startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace infra {

namespace {

std::vector<std::string> &SavedArguments() {
    static std::vector<std::string> *saved = new std::vector<std::string>();
    return *saved;
}

// The signal mask the process started with: a new image inherits the calling
// thread's, and must start as the first one did.
sigset_t &StartMask() {
    static sigset_t mask;
    return mask;
}

constexpr const char kRelaunchOption[] = "--graphics-api";
constexpr size_t kRelaunchOptionLength = sizeof(kRelaunchOption) - 1;

// Every descriptor above the standard streams closes when the image is
// replaced: a socket, pipe or lock kept open would hold a peer waiting on a
// run that no longer exists. Marked rather than closed, so a failed exec
// leaves this run's files as they were.
void CloseOnExecAboveStandardStreams() {
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    DIR *folder = opendir("/proc/self/fd");
    if (folder == nullptr) return;
    const int own = dirfd(folder);
    while (const dirent *entry = readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
        const int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(folder);
}

}  // namespace

void SaveProcessArguments(int argc, const char *const *argv) {
    std::vector<std::string> &saved = SavedArguments();
    saved.clear();
    for (int i = 0; i < argc && argv[i] != nullptr; i++) saved.emplace_back(argv[i]);
    pthread_sigmask(SIG_SETMASK, nullptr, &StartMask());
}

std::vector<std::string> RelaunchArguments(const std::vector<std::string> &arguments,
                                           const application::client::GraphicsApi *api) {
    std::vector<std::string> result;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string &argument = arguments[i];
        if (argument.compare(0, kRelaunchOptionLength, kRelaunchOption) == 0) {
            if (argument.size() == kRelaunchOptionLength) {
                // Its value goes with it, unless the next one is an option of its own.
                if (i + 1 < arguments.size()) {
                    const std::string &next = arguments[i + 1];
                    if (!(next.size() >= 2 && next.compare(0, 2, "--") == 0)) i++;
                }
                continue;
            }
            if (argument[kRelaunchOptionLength] == '=') continue;
        }
        result.push_back(argument);
    }
    if (api != nullptr) {
        result.emplace_back(kRelaunchOption);
        result.emplace_back(GraphicsApiWrittenForm(*api));
    }
    return result;
}

// The new run takes this process's place rather than starting beside it:
// whatever started the game (a launcher, a script, a shell) waits on this
// process id and would take a process that ends as the game having ended.
bool RelaunchClient(const application::client::GraphicsApi *api, std::string &error) {
    const std::vector<std::string> &saved = SavedArguments();
    const std::vector<std::string> current(saved.empty() ? saved.begin() : saved.begin() + 1, saved.end());
    std::vector<std::string> arguments = RelaunchArguments(current, api);
    arguments.insert(arguments.begin(), saved.empty() ? std::string("zelmoran") : saved.front());
    // A plain argv needs no command-line quoting: each argument is handed over as it is.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    unsetenv("ZELMORAN_GRAPHICS_API");

    CloseOnExecAboveStandardStreams();
    // What this run printed and has not written yet would be lost with its image.
    std::fflush(nullptr);
    sigset_t running;
    pthread_sigmask(SIG_SETMASK, &StartMask(), &running);
    // The running program's own file, even when a build has replaced the one at its path since.
    execv("/proc/self/exe", argv.data());
    const int failure = errno;
    pthread_sigmask(SIG_SETMASK, &running, nullptr);
    error = "execv failed (" + std::string(std::strerror(failure)) + ")";
    return false;
}

}  // namespace infra
