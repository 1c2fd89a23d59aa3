#include "infra/rhi/relaunch.h"

#include "infra/rhi/graphics_startup.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace infra {

namespace {

std::vector<std::string> &SavedArguments() {
    static std::vector<std::string> *saved = new std::vector<std::string>();
    return *saved;
}

constexpr const char kRelaunchOption[] = "--graphics-api";
constexpr size_t kRelaunchOptionLength = sizeof(kRelaunchOption) - 1;

}  // namespace

void SaveProcessArguments(int argc, const char *const *argv) {
    std::vector<std::string> &saved = SavedArguments();
    saved.clear();
    for (int i = 0; i < argc && argv[i] != nullptr; i++) saved.emplace_back(argv[i]);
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

bool RelaunchClient(const application::client::GraphicsApi *api, std::string &error) {
    char program[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(program)) {
        error = "readlink /proc/self/exe failed";
        return false;
    }
    program[length] = '\0';

    const std::vector<std::string> &saved = SavedArguments();
    const std::vector<std::string> current(saved.empty() ? saved.begin() : saved.begin() + 1, saved.end());
    std::vector<std::string> arguments = RelaunchArguments(current, api);
    arguments.insert(arguments.begin(), program);
    // A plain argv needs no command-line quoting: posix_spawn hands each argument over as it is.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    unsetenv("ZELMORAN_GRAPHICS_API");

    // The new process keeps the standard streams and nothing else of ours:
    // an inherited socket or pipe would keep a peer waiting on this process.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    const int result = posix_spawn(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = "posix_spawn failed (" + std::to_string(result) + ")";
        return false;
    }
    return true;
}

}  // namespace infra
