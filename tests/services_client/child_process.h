// A helper program the test starts in a process group of its own, its
// output in files of the test; ended with its whole group (a browser driver
// leaves its browser behind otherwise).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zm_services_test {

namespace fs = std::filesystem;

inline std::string ReadFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Standard output goes to `output`, standard error to `errors` (both
    // appended to); no standard input.
    bool Start(const std::vector<std::string>& argv, const fs::path& output, const fs::path& errors) {
        Stop();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<std::string> args = argv;
        std::vector<char*> a;
        for (std::string& s : args) a.push_back(s.data());
        a.push_back(nullptr);
        const int result = posix_spawn(&pid_, a[0], &actions, &attributes, a.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (result != 0) pid_ = -1;
        return result == 0;
    }

    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }

    // SIGTERM to the group, then SIGKILL to whatever of it is left once the
    // program ended or 20 s passed.
    void Stop(int signal = SIGTERM) {
        if (pid_ > 0) {
            const pid_t group = pid_;
            ::kill(-group, signal);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Running() && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::kill(-group, SIGKILL);
            if (pid_ > 0) {
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace zm_services_test
