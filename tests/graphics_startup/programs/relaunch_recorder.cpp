// Relaunches itself once and, as the relaunched run, writes down what it got:
// its arguments, process id, the graphics-API variable, its open descriptors
// and blocked signals.
//   ZM_RELAUNCH_RECORD  file the new run writes
//   ZM_RELAUNCH_API     "none" relaunches without an API, else an API name
#include "infra/rhi/graphics_startup.h"
#include "infra/rhi/relaunch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int Record(int argc, char **argv) {
    const char *target = std::getenv("ZM_RELAUNCH_RECORD");
    if (target == nullptr) return 2;
    std::string text;
    for (int i = 0; i < argc; i++) text += std::string("arg ") + argv[i] + "\n";
    text += "pid " + std::to_string(getpid()) + "\n";
    const char *api = std::getenv("ZELMORAN_GRAPHICS_API");
    text += api != nullptr ? std::string("env ") + api + "\n" : "env absent\n";
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(fds)) continue;
            text += std::string("fd ") + entry->d_name + "\n";
        }
        closedir(fds);
    }
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    text += std::string("usr1 ") + (sigismember(&blocked, SIGUSR1) ? "blocked" : "open") + "\n";
    // Renamed into place, so the test never reads half a record.
    const std::string temporary = std::string(target) + ".tmp";
    std::ofstream(temporary, std::ios::binary) << text;
    return std::rename(temporary.c_str(), target) == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char **argv) {
    const char *stage = std::getenv("ZM_RELAUNCH_STAGE");
    if (stage != nullptr && std::strcmp(stage, "copy") == 0) return Record(argc, argv);

    infra::SaveProcessArguments(argc, argv);
    // A descriptor the new run must not inherit, and a signal blocked during
    // this run that the new one must not start with.
    const int extra = open("/dev/null", O_RDONLY);
    if (extra < 0 || dup2(extra, 9) != 9) return 4;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    setenv("ZM_RELAUNCH_STAGE", "copy", 1);
    // Still in the buffer when the image is replaced.
    std::printf("relaunching");

    const char *name = std::getenv("ZM_RELAUNCH_API");
    application::client::GraphicsApi api = application::client::GraphicsApi::OpenGL;
    const bool withApi = name != nullptr && std::strcmp(name, "none") != 0 && infra::ParseGraphicsApiName(name, api);
    std::string error;
    infra::RelaunchClient(withApi ? &api : nullptr, error);
    std::printf("\nrelaunch failed: %s\n", error.c_str());
    return 1;
}
