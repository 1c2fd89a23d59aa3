// A helper program the test starts in a process group of its own, its
// output in files of the test; ended with its whole group (a browser driver
// leaves its browser behind otherwise).
#pragma once

#include <signal.h>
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

#include "tests/support/child_program.h"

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
        zm_test::ChildLaunch launch;
        launch.argv = argv;
        launch.in = zm_test::NoStream();
        launch.out = zm_test::FileEndStream(output);
        launch.err = zm_test::FileEndStream(errors);
        launch.ownGroup = true;
        pid_ = zm_test::StartChild(launch).pid;
        return pid_ > 0;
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
