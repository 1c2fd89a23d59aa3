#pragma once

// Runs the real zelmoran_server as a child process: a configured server with
// the given slots on a free port of 127.0.0.1 (diagnostic loopback mode), its
// tick timing switched on and its output in files of its folder.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace bots {

struct ServerLaunch {
    std::filesystem::path program;
    std::filesystem::path folder;  // working folder of the server, made when missing
    int max_players = 16;
    double start_timeout_seconds = 30.0;
    std::string map;  // relative to the folder; empty for the server's default arena
};

// The figures of the server's "[Server] Tick timing:" line.
struct ServerTickReport {
    uint64_t turns = 0;
    uint64_t steps = 0;
    uint64_t steps_due = 0;
    double seconds = 0.0;
    double median_ms = 0.0;
    double p99_ms = 0.0;
    double max_ms = 0.0;
};
std::optional<ServerTickReport> ParseTickReport(const std::string& output);

class ServerRunner {
public:
    ServerRunner() = default;
    ~ServerRunner();
    ServerRunner(const ServerRunner&) = delete;
    ServerRunner& operator=(const ServerRunner&) = delete;

    // Starts the server and waits until it runs; false with a message otherwise.
    bool Start(const ServerLaunch& launch, std::string& error);
    uint16_t Port() const { return port_; }
    // False once the process has ended, whatever the reason.
    bool Running();
    // User and system CPU time of the server so far (after it ended: in all).
    double CpuSeconds();
    // Asks the server to stop (SIGTERM) and waits; the exit code, 128 plus
    // the signal for a process that a signal ended, -1 when it had to be killed.
    int Stop(double timeoutSeconds);
    // The exit code once the process ended on its own, as for Stop.
    std::optional<int> ExitCode() const { return exitCode_; }

    std::string Output() const;
    std::string Errors() const;

private:
    bool Reap(bool wait);

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::filesystem::path folder_;
    std::optional<int> exitCode_;
    double finalCpuSeconds_ = 0.0;
};

// Starts the program with `maxPlayers` slots in a new folder under /tmp named
// for `name`; on failure prints "<name>: <why>" to standard error.
bool StartInTemporaryFolder(ServerRunner& server, const std::filesystem::path& program, const std::string& name,
                            int maxPlayers, std::filesystem::path& folder);

}  // namespace bots
