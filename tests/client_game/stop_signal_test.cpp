// The client stopped from its terminal: a SIGINT, a SIGTERM or the SIGHUP of
// a closed terminal ends it as its Quit does, in the menus and in a local
// match it hosts, and a second one ends it at once.

#include <vector>

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

class ClientGameStop : public ClientWindow {
protected:
    // Sends the signals in turn and waits for the exit code; -1 while it
    // still runs. The limit only bounds a client that ignores them.
    int StopWith(const std::vector<int>& signals) {
        for (const int signal : signals) kill(child, signal);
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

TEST_F(ClientGameStop, ASecondSignalEndsTheClientAtOnce) {
    Launch();
    ASSERT_TRUE(WaitForHome("home")) << Errors();
    // Two different signals, so that the kernel cannot merge them into one.
    const int code = StopWith({SIGTERM, SIGINT});
    EXPECT_TRUE(code == 128 + SIGTERM || code == 128 + SIGINT) << "exit " << code << "\n" << Errors();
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

}  // namespace
}  // namespace zm_client_test
