// The client stopped from its terminal: a SIGINT, a SIGTERM or the SIGHUP of
// a closed terminal ends it as its Quit does, in the menus and in a local
// match it hosts, however many of them come during the quit.

#include <poll.h>
#include <pty.h>

#include <atomic>
#include <vector>

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

class ClientGameStop : public ClientWindow {
protected:
    // Sends the signals in turn and waits for the exit code; -1 while it
    // still runs. The limit only bounds a client that ignores them.
    // `apart` lies between two signals.
    int StopWith(const std::vector<int>& signals, std::chrono::milliseconds apart = {}) {
        for (size_t i = 0; i < signals.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(apart);
            kill(child, signals[i]);
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return Running() ? -1 : exitCode;
    }

    // The local servers the client runs, by process id.
    std::vector<pid_t> Servers() const { return ChildrenNamed(child, "zelmoran_server"); }

    // Gone or a zombie nobody reaps yet; the limit only bounds a server that stays.
    static bool Ends(pid_t pid) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            const std::string stat = ReadText(fs::path("/proc") / std::to_string(pid) / "stat");
            const size_t close = stat.rfind(')');
            if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(ClientGameStop, ASignalInTheMenusQuitsAsTheQuitButtonDoes) {
    // A run under nohup would hand the client a hang-up it must keep ignoring.
    ::signal(SIGHUP, SIG_DFL);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path settings = scratch / "appdata" / "zelmoran" / "settings.json";
        Launch();
        ASSERT_TRUE(WaitForHome("home")) << Errors();
        // The quit path saves the settings on its way out.
        fs::remove(settings);
        EXPECT_EQ(StopWith({signal}), 0) << Errors();
        EXPECT_TRUE(fs::exists(settings)) << "the settings were not saved on the way out";
    }
}

// A closed terminal hangs up twice, and a SIGTERM may follow a hang-up: each
// asks for the quit already under way, which still ends with code 0 and the
// settings saved. (Only a second Ctrl-C ends the client at once; the stop
// handler's own test covers it on a clock it sets.)
TEST_F(ClientGameStop, SignalsDuringTheQuitAskForTheSameQuit) {
    ::signal(SIGHUP, SIG_DFL);
    struct Case {
        const char* name;
        std::vector<int> signals;
        std::chrono::milliseconds apart;
    };
    const Case cases[] = {
        {"two hang-ups 50 ms apart", {SIGHUP, SIGHUP}, std::chrono::milliseconds(50)},
        {"a hang-up then a termination", {SIGHUP, SIGTERM}, std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path settings = scratch / "appdata" / "zelmoran" / "settings.json";
        Launch();
        ASSERT_TRUE(WaitForHome("home")) << Errors();
        fs::remove(settings);
        EXPECT_EQ(StopWith(c.signals, c.apart), 0) << Errors();
        EXPECT_TRUE(fs::exists(settings)) << "the settings were not saved on the way out";
    }
}

TEST_F(ClientGameStop, ASignalInALocalMatchStopsTheClientAndItsServer) {
    StoreSignIn();
    Launch();
    OpenLocalSetup(nullptr);
    if (HasFatalFailure()) return;
    Click(SetupLaunch());
    ASSERT_TRUE(WaitForMatch("match")) << Errors();
    const std::vector<pid_t> servers = Servers();
    ASSERT_EQ(servers.size(), 1u) << "the client hosts the game itself";
    EXPECT_EQ(StopWith({SIGTERM}), 0) << Errors();
    EXPECT_TRUE(Ends(servers[0])) << "the local server outlived the client";
}

// The terminal a player started the client from, an interactive shell on a
// pseudo-terminal, closed during a local match: the client, in the shell's
// foreground, quits as its Quit does and its server goes with it.
TEST_F(ClientGameStop, AClosedTerminalQuitsALocalMatch) {
    StoreSignIn();
    const fs::path code = scratch / "code";
    std::vector<std::string> environment = ClientEnvironment();
    environment.push_back("PS1=$ ");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    int terminal = -1;
    const pid_t shell = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(shell, 0) << "no pseudo-terminal";
    if (shell == 0) {
        char* argv[] = {const_cast<char*>("bash"), const_cast<char*>("--norc"), const_cast<char*>("--noprofile"),
                        const_cast<char*>("-i"), nullptr};
        execve("/bin/bash", argv, envp.data());
        _exit(127);
    }
    // A shell left over by a failed run goes at the end.
    struct Reaped {
        pid_t pid;
        ~Reaped() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaped{shell};
    // The terminal's output is read all along, as a terminal window does, so
    // that nothing the shell or the client writes to it ever waits.
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        char buffer[4096];
        while (reading) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 50) > 0 && ::read(terminal, buffer, sizeof buffer) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    });
    struct Joined {
        std::atomic<bool>& reading;
        std::thread& reader;
        ~Joined() {
            reading = false;
            if (reader.joinable()) reader.join();
        }
    } joined{reading, reader};
    // The client runs as the shell's foreground job under a small sh that
    // writes its exit code down: the interactive shell itself is hung up too
    // and leaves without saying. The sh waits out the hang-up with a trap,
    // which the client does not inherit.
    const std::string line = "cd '" + workFolder.string() +
                             "' && sh -c 'trap : HUP; \"$0\" 2>\"$1\"; echo $? >\"$2\"' '" + program.string() +
                             "' '" + (scratch / "err").string() + "' '" + code.string() + "'\n";
    ASSERT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (child <= 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const pid_t wrapper : ChildrenNamed(shell, "sh")) {
            const std::vector<pid_t> clients = ChildrenNamed(wrapper, "zelmoran");
            if (!clients.empty()) child = clients[0];
        }
    }
    ASSERT_GT(child, 0) << "the client did not start in the terminal";
    OpenLocalSetup(nullptr);
    if (HasFatalFailure()) return;
    Click(SetupLaunch());
    ASSERT_TRUE(WaitForMatch("match")) << Errors();
    const std::vector<pid_t> servers = Servers();
    ASSERT_EQ(servers.size(), 1u) << "the client hosts the game itself";
    const fs::path settings = scratch / "appdata" / "zelmoran" / "settings.json";
    fs::remove(settings);

    // Closing the terminal's window: its master side goes.
    reading = false;
    reader.join();
    ::close(terminal);
    // The client is not this test's child; its sh tells the code. The limit
    // only bounds a client that stays.
    const pid_t client = child;
    child = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ReadText(code).empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string written = ReadText(code);
    if (written.empty()) kill(client, SIGKILL);
    EXPECT_EQ(written, "0\n") << Errors();
    EXPECT_TRUE(fs::exists(settings)) << "the settings were not saved on the way out";
    EXPECT_TRUE(Ends(servers[0])) << "the local server outlived the client";
}

}  // namespace
}  // namespace zm_client_test
