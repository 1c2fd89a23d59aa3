// A program the test starts in a process group of its own, its standard
// output and error in files of the test; ended with its whole group (a
// browser driver leaves its browser behind otherwise).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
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

    // `env` is added to this process's environment ("NAME=value"). Standard
    // output goes to `output`, standard error to `errors` (both appended to),
    // standard input comes from `input`.
    bool Start(const std::vector<std::string>& argv, const fs::path& output, const fs::path& errors,
               const std::vector<std::string>& env = {}, const fs::path& folder = {},
               const fs::path& input = "/dev/null") {
        Stop();
        output_ = output;
        read_ = fs::exists(output) ? fs::file_size(output) : 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<std::string> envText;
        for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
        envText.insert(envText.end(), env.begin(), env.end());
        std::vector<std::string> args = argv;
        std::vector<char*> a, e;
        for (std::string& s : args) a.push_back(s.data());
        a.push_back(nullptr);
        for (std::string& s : envText) e.push_back(s.data());
        e.push_back(nullptr);
        const int result = posix_spawn(&pid_, a[0], &actions, &attributes, a.data(), e.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (result != 0) pid_ = -1;
        return result == 0;
    }

    // The first new line of standard output that begins with `prefix`,
    // waiting while the program runs; nothing when it ended first. The limit
    // only bounds a broken run.
    std::optional<std::string> WaitForLine(const std::string& prefix,
                                           std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string text = ReadFileText(output_);
            size_t at = std::min<size_t>(read_, text.size());
            for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
                const std::string line = text.substr(at, end - at);
                if (line.rfind(prefix, 0) == 0) {
                    read_ = end + 1;
                    return line;
                }
            }
            const bool running = Running();
            if (!running || std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }

    // SIGTERM to the group, then SIGKILL if it has not ended in 20 s.
    void Stop(int signal = SIGTERM) {
        if (pid_ > 0) {
            ::kill(-pid_, signal);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Running() && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (pid_ > 0) {
                ::kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
            }
        }
    }

    // Waits for the end and gives the exit code (128 + signal when killed).
    // The limit only bounds a broken run.
    int Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop(SIGKILL);
        return -1;
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    fs::path output_;
    size_t read_ = 0;
};

}  // namespace zm_services_test
