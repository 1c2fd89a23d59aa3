#pragma once

// Shared pieces of the local-session tests: a temporary folder, stand-in
// server programs written as shell scripts, the real server's path and a
// wait that gives a loaded machine plenty of room.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "application/clock_port.h"
#include "tests/build_paths.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"

namespace zm_session_test {

namespace fs = std::filesystem;

inline const fs::path kServerProgram = fs::path(ZM_BINARY_DIR) / "server" / "zelmoran_server";
inline const fs::path kHolderProgram = fs::path(ZM_BINARY_DIR) / "tests" / "local_session_holder";

// A clock the test moves by hand.
class HandClock final : public application::ClockPort {
public:
    double now = 1000.0;
    double NowSeconds() const override { return now; }
    void SleepFor(double seconds) override { now += seconds; }
};

// A stand-in server: an executable shell script with `body` after "#!/bin/sh".
inline fs::path WriteScript(const fs::path& folder, const std::string& name, const std::string& body) {
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Stops when its stop pipe closes, as the real server does.
inline const char* kObedientServer = "cat <&3 >/dev/null\n";
// Ignores the stop pipe and every polite signal.
inline const char* kDeafServer = "trap '' TERM INT HUP\nwhile :; do sleep 1; done\n";

// Polls `done` every 10 ms for up to `seconds` of real time.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 30.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool ProcessExists(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace zm_session_test
