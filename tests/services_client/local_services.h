// The real zelmoran_services of this build on a loopback port, with its state
// in a folder of the test's (SQLite) or in a database the test names, and its
// administration verbs run against the same store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/build_paths.h"
#include "tests/services_client/child_process.h"
#include "tests/services_client/web_driver.h"

namespace zm_services_test {

inline fs::path ServicesProgram() { return fs::path(ZM_BINARY_DIR) / "services" / "zelmoran_services"; }

class LocalServices {
public:
    // `database` empty: SQLite in the state folder.
    LocalServices(fs::path folder, std::string database = {}) : folder_(std::move(folder)), database_(std::move(database)) {
        fs::create_directories(folder_ / "state");
        port_ = FreeLoopbackPort();
    }

    // Starts the program on the same port every time, so that a sign-in
    // stored for its origin stays valid across a restart. True once it said
    // it was ready; `origin` is what it said.
    bool Start(const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv = StoreArguments();
        argv.insert(argv.begin() + 1, {"--listen", "127.0.0.1:" + std::to_string(port_), "--clock-offset-file",
                                       (folder_ / "clock-offset").string()});
        if (!process_.Start(argv, folder_ / "services.out", folder_ / "services.err", env, ZM_SOURCE_DIR)) return false;
        const std::optional<std::string> ready = process_.WaitForLine("ready ");
        if (!ready) return false;
        origin = ready->substr(6);
        return true;
    }

    void Stop() { process_.Stop(SIGTERM); }

    // Moves the service's clock (not the client's) `seconds` further on.
    void AdvanceClock(long long seconds) {
        clockOffset_ += seconds;
        std::ofstream(folder_ / "clock-offset", std::ios::trunc) << clockOffset_ << "\n";
    }
    bool Running() { return process_.Running(); }

    // One administration verb against the same store; `input` is its
    // standard input. The exit code; its output lands in `adminOutput`.
    int Admin(const std::vector<std::string>& verb, const std::string& input = {}) {
        std::vector<std::string> argv = StoreArguments();
        argv.insert(argv.end(), verb.begin(), verb.end());
        const fs::path in = folder_ / "admin.in";
        std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
        const fs::path out = folder_ / "admin.out";
        fs::remove(out);
        ChildProcess admin;
        if (!admin.Start(argv, out, folder_ / "admin.err", {}, ZM_SOURCE_DIR, in)) return -1;
        const int code = admin.Wait();
        fs::remove(in);
        adminOutput = ReadFileText(out);
        return code;
    }

    std::string Errors() const { return ReadFileText(folder_ / "services.err") + ReadFileText(folder_ / "admin.err"); }

    std::string origin;
    std::string adminOutput;

private:
    std::vector<std::string> StoreArguments() const {
        std::vector<std::string> argv{ServicesProgram().string(), "--state", (folder_ / "state").string()};
        if (!database_.empty()) argv.insert(argv.end(), {"--database", database_});
        return argv;
    }

    fs::path folder_;
    std::string database_;
    int port_ = 0;
    long long clockOffset_ = 0;
    ChildProcess process_;
};

}  // namespace zm_services_test
