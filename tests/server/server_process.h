#pragma once

// Runs the real zelmoran_server as a child process in a folder of the test's
// choosing, with an explicit environment, its output captured in files.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/build_paths.h"
#include "tests/support/child_program.h"
#include "tests/support/read_text.h"

namespace zm_test {

inline std::filesystem::path ServerProgram() { return std::filesystem::path(ZM_BINARY_DIR) / "server" / "zelmoran_server"; }

// The build's server as an installed copy in `folder` (the same file, linked
// when it can be): it then reads "assets/" and "maps/" from that folder alone.
inline std::filesystem::path InstalledServer(const std::filesystem::path& folder) {
    const std::filesystem::path program = folder / "zelmoran_server";
    std::error_code error;
    std::filesystem::create_hard_link(ServerProgram(), program, error);
    if (error) std::filesystem::copy_file(ServerProgram(), program, std::filesystem::copy_options::overwrite_existing);
    return program;
}

class ServerProcess {
public:
    // `args` excludes the program; `env` adds to the sanitizer settings and PATH.
    ServerProcess(const std::filesystem::path& folder, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}, int inheritedFd = -1,
                  const std::filesystem::path& program = ServerProgram())
        : out_(folder / ".server.out"), err_(folder / ".server.err") {
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envp;
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(keep)) envp.push_back(std::string(keep) + "=" + value);
        }
        for (const auto& [name, value] : env) envp.push_back(name + "=" + value);
        ChildLaunch launch;
        launch.argv = std::move(argv);
        launch.environment = std::move(envp);
        launch.folder = folder;
        launch.out = NewFileStream(out_);
        launch.err = NewFileStream(err_);
        if (inheritedFd >= 0) launch.passed.push_back(inheritedFd);
        const StartedChild child = StartChild(launch);
        pid_ = child.pid;
        // A program that cannot start counts as one that ended at once, and
        // its standard error says why.
        if (pid_ < 0) {
            std::ofstream(err_) << child.error << "\n";
            exited_ = true;
            code_ = 127;
        }
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }

    // The exit code, or -1 when the process did not end in time (it is then killed).
    int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!exited_) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                exited_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return code_;
    }

    bool Exited() {
        if (exited_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    std::string Out() const { return ReadText(out_); }
    std::string Err() const { return ReadText(err_); }

    // Waits until the standard output holds the text. The limit only bounds a
    // broken run: a sanitizer-built server on a loaded machine has been seen
    // to take over 20 s to say its first line.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Out().find(text) != std::string::npos) return true;
            if (Exited()) return Out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

}  // namespace zm_test
