// Test support for the graphics start-up: environment variables set for one
// scope, a private per-user folder, and child programs whose whole output
// (their own descendants' included) is read back.
#pragma once

#include "tests/server/temp_dir.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zm_test {

// Sets (or with no value, removes) an environment variable until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh APPDATA, so the per-user folder is <temp>/zelmoran.
struct PrivateAppData {
    TempDir temp;
    ScopedEnv appData{"APPDATA", temp.path().string()};
    std::filesystem::path Folder() const { return temp.path() / "zelmoran"; }
};

struct ProgramRun {
    int status = -1;  // exit code, or 128 + signal
    int pid = -1;     // the process started
    std::string output;  // standard output and error, interleaved
};

// Runs the program with extra "NAME=value" (or "NAME" to remove) entries over
// this process's environment and reads its output until every process that
// holds it has closed it.
ProgramRun RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment);

// Starts the program with its output in a file; returns its pid (or -1).
int StartProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
                 const std::string &outputFile);

std::string ReadText(const std::filesystem::path &path);

}  // namespace zm_test
