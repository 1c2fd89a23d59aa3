// The real zelmoran_services of this build on a loopback port, with its state
// in a folder of the test's (SQLite) or in a database the test names, its
// clock moved by the test, and its administration verbs run against the same
// store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/services_process.h"
#include "tests/services_client/web_driver.h"

namespace zm_services_test {

class LocalServices {
public:
    // `database` empty: SQLite in the state folder.
    LocalServices(fs::path folder, std::string database = {}) : folder_(std::move(folder)), database_(std::move(database)) {
        fs::create_directories(folder_);
        port_ = zm_test::FreeLoopbackPort();
    }

    // Starts the program on the same port every time, so that a sign-in
    // stored for its origin stays valid across a restart. True once it said
    // it was ready; `origin` is what it said. `extra` goes to the program
    // after the store and the address (a modes file, say).
    bool Start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = StoreArguments();
        args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port_), "--threads", "8"});
        args.insert(args.end(), extra.begin(), extra.end());
        try {
            process_ = std::make_unique<zm_test::ServicesProcess>(args);
        } catch (const std::exception& failure) {
            errors_ += failure.what();
            return false;
        }
        origin = process_->origin();
        return true;
    }

    // SIGTERM, and the exit code.
    int Stop() {
        if (!process_) return -1;
        const int code = process_->Stop();
        errors_ += process_->Errors();
        process_.reset();
        return code;
    }

    // Moves the service's clock (not the client's) `seconds` further on.
    void AdvanceClock(long long seconds) {
        clockOffset_ += seconds;
        std::ofstream(folder_ / "clock-offset", std::ios::trunc) << clockOffset_ << "\n";
    }

    // One administration verb against the same store; `input` is its
    // standard input. The exit code; its output lands in `adminOutput`.
    int Admin(const std::vector<std::string>& verb, const std::string& input = {}) {
        std::vector<std::string> args = StoreArguments();
        args.insert(args.end(), verb.begin(), verb.end());
        const zm_test::ServicesRun run = zm_test::RunServices(args, input);
        adminOutput = run.out;
        errors_ += run.err;
        return run.code;
    }

    std::string Errors() const { return errors_ + (process_ ? process_->Errors() : std::string()); }

    std::string origin;
    std::string adminOutput;

private:
    std::vector<std::string> StoreArguments() const {
        std::vector<std::string> args{"--state", folder_.string(), "--clock-offset-file",
                                      (folder_ / "clock-offset").string(),
                                      // The cheapest password hashing: the tests sign in often.
                                      "--argon2", "1,8"};
        if (!database_.empty()) args.insert(args.end(), {"--database", database_});
        return args;
    }

    fs::path folder_;
    std::string database_;
    int port_ = 0;
    long long clockOffset_ = 0;
    std::string errors_;
    std::unique_ptr<zm_test::ServicesProcess> process_;
};

}  // namespace zm_services_test
