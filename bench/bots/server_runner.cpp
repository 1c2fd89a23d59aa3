#include "bench/bots/server_runner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/child_program.h"

namespace bots {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigName = "bots_server.json";
constexpr const char* kRunningLine = "[Server] Running at ";
constexpr const char* kTickLine = "[Server] Tick timing: ";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A UDP port of 127.0.0.1 that was free a moment ago; 0 when none could be had.
uint16_t FreeUdpPort() {
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(socket);
    return port;
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

std::optional<ServerTickReport> ParseTickReport(const std::string& output) {
    const size_t at = output.rfind(kTickLine);
    if (at == std::string::npos) return std::nullopt;
    ServerTickReport report;
    unsigned long long turns = 0;
    unsigned long long steps = 0;
    unsigned long long due = 0;
    const int read = std::sscanf(output.c_str() + at + std::char_traits<char>::length(kTickLine),
                                 "%llu turns, %llu steps of %llu due in %lf s; tick cost median %lf ms, p99 %lf ms, "
                                 "max %lf ms.",
                                 &turns, &steps, &due, &report.seconds, &report.median_ms, &report.p99_ms,
                                 &report.max_ms);
    if (read != 7) return std::nullopt;
    report.turns = turns;
    report.steps = steps;
    report.steps_due = due;
    return report;
}

ServerRunner::~ServerRunner() {
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
}

bool ServerRunner::Start(const ServerLaunch& launch, std::string& error) {
    folder_ = launch.folder;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    port_ = FreeUdpPort();
    if (port_ == 0) {
        error = "no free UDP port";
        return false;
    }
    {
        std::ofstream config(folder_ / kConfigName, std::ios::binary | std::ios::trunc);
        config << "{\"server_name\": \"Bots\", \"port\": " << port_ << ", \"max_players\": " << launch.max_players;
        if (!launch.map.empty()) config << ", \"map\": \"" << launch.map << "\"";
        config << "}\n";
        if (!config) {
            error = "cannot write " + (folder_ / kConfigName).string();
            return false;
        }
    }

    std::vector<std::string> argv{launch.program.string(), kConfigName};
    std::vector<std::string> envp{"ZELMORAN_DIAGNOSTIC_LOOPBACK=1", "ZELMORAN_TICK_TIMING=1"};
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) envp.push_back(std::string(keep) + "=" + value);
    }
    const fs::path out = folder_ / "server.out";
    const fs::path err = folder_ / "server.err";
    zm_test::ChildLaunch child;
    child.argv = std::move(argv);
    child.environment = std::move(envp);
    child.folder = folder_;
    child.out = zm_test::NewFileStream(out);
    child.err = zm_test::NewFileStream(err);
    const zm_test::StartedChild started = zm_test::StartChild(child);
    if (started.pid < 0) {
        error = started.error;
        return false;
    }
    pid_ = started.pid;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(launch.start_timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Output().find(kRunningLine) != std::string::npos) return true;
        if (!Running()) {
            error = "the server ended during start-up (exit " + std::to_string(exitCode_.value_or(-1)) + "): " + Errors();
            return false;
        }
        SleepMs(10);
    }
    error = "the server did not report running in time";
    return false;
}

bool ServerRunner::Reap(bool wait) {
    if (pid_ <= 0 || exitCode_) return exitCode_.has_value();
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, wait ? 0 : WNOHANG, &usage) != pid_) return false;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    finalCpuSeconds_ = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return true;
}

bool ServerRunner::Running() { return pid_ > 0 && !Reap(false); }

double ServerRunner::CpuSeconds() {
    if (!Running()) return finalCpuSeconds_;
    // Fields 14 and 15 of /proc/<pid>/stat, after the command name in parentheses.
    const std::string stat = ReadText("/proc/" + std::to_string(pid_) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::strtoull(field.c_str(), nullptr, 10);
        if (index == 15) {
            system = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int ServerRunner::Stop(double timeoutSeconds) {
    if (pid_ <= 0) return -1;
    if (exitCode_) return *exitCode_;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Reap(false)) return *exitCode_;
        SleepMs(5);
    }
    kill(pid_, SIGKILL);
    Reap(true);
    return -1;
}

std::string ServerRunner::Output() const { return ReadText(folder_ / "server.out"); }
std::string ServerRunner::Errors() const { return ReadText(folder_ / "server.err"); }

bool StartInTemporaryFolder(ServerRunner& server, const fs::path& program, const std::string& name, int maxPlayers,
                            fs::path& folder) {
    std::string folderTemplate = "/tmp/zm-" + name + "-XXXXXX";
    if (mkdtemp(folderTemplate.data()) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    folder = folderTemplate;
    ServerLaunch launch;
    launch.program = program;
    launch.folder = folder;
    launch.max_players = maxPlayers;
    std::string error;
    if (!server.Start(launch, error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace bots
