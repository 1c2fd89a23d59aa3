// Relaunches itself once and, as the relaunched copy, writes down what it
// got: its arguments, the graphics-API variable and its open descriptors.
//   ZM_RELAUNCH_RECORD  file the copy writes
//   ZM_RELAUNCH_API     "none" relaunches without an API, else an API name
#include "infra/rhi/graphics_startup.h"
#include "infra/rhi/relaunch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int Record(int argc, char **argv) {
    const char *target = std::getenv("ZM_RELAUNCH_RECORD");
    if (target == nullptr) return 2;
    std::string text;
    for (int i = 0; i < argc; i++) text += std::string("arg ") + argv[i] + "\n";
    const char *api = std::getenv("ZELMORAN_GRAPHICS_API");
    text += api != nullptr ? std::string("env ") + api + "\n" : "env absent\n";
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(fds)) continue;
            text += std::string("fd ") + entry->d_name + "\n";
        }
        closedir(fds);
    }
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
    // A descriptor the copy must not inherit.
    const int extra = open("/dev/null", O_RDONLY);
    if (extra < 0 || dup2(extra, 9) != 9) return 4;
    setenv("ZM_RELAUNCH_STAGE", "copy", 1);

    const char *name = std::getenv("ZM_RELAUNCH_API");
    application::client::GraphicsApi api = application::client::GraphicsApi::OpenGL;
    const bool withApi = name != nullptr && std::strcmp(name, "none") != 0 && infra::ParseGraphicsApiName(name, api);
    std::string error;
    if (!infra::RelaunchClient(withApi ? &api : nullptr, error)) {
        std::printf("relaunch failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("relaunched; variable %s\n", std::getenv("ZELMORAN_GRAPHICS_API") ? "kept" : "removed");
    return 0;
}
