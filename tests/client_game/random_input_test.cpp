// The client under random input, in the menus and in local games: clicks,
// pointer moves, wheel turns and keys anywhere, for as long as
// ZM_RANDOM_INPUT_SECONDS says (60 by default; 600 for the long run), from
// the seed ZM_RANDOM_INPUT_SEED. The client may quit or restart itself
// through what it is given; every run of it must end with code 0 and none
// may print a sanitizer report. The longest game frame is printed.

#include <sys/prctl.h>

#include <random>

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

int Setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

class ClientGameRandomInput : public ClientWindow {
protected:
    void SetUp() override {
        ClientWindow::SetUp();
        // A client that restarts itself leaves its new process to this one.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        fs::create_directories(scratch / "nothing");
    }
    void TearDown() override {
        for (const char* name : {"zelmoran", "zelmoran_server"}) {
            for (const pid_t pid : ChildrenNamed(getpid(), name)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        ClientWindow::TearDown();
    }

    // No browser or file dialog is started from random clicks; the game's
    // frames are logged for the figures.
    void LaunchQuietly() {
        Launch({}, {"PATH=" + (scratch / "nothing").string(), "ZELMORAN_FRAME_LOG=" + (scratch / "frames.txt").string()});
        ++launches;
    }

    // After the client ended: its output is kept, a clean end is fine, and a
    // restart it made itself becomes the client followed.
    void Ended() {
        reports += Errors();
        if (exitCode != 0) ADD_FAILURE() << "the client ended with " << exitCode << "\n" << Errors();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<pid_t> restarted;
        while (restarted.empty() && std::chrono::steady_clock::now() < limit) {
            restarted = ChildrenNamed(getpid(), "zelmoran");
            if (restarted.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        if (!restarted.empty()) {
            child = restarted.front();
            ++restarts;
        }
    }

    void RandomMenuAction() {
        std::uniform_int_distribution<int> x(0, 1279), y(0, 719), pick(0, 99);
        static const unsigned long keys[] = {XK_Escape, XK_Return, XK_Tab, XK_Up, XK_Down,
                                             XK_Left,   XK_Right,  XK_space, XK_BackSpace};
        const int roll = pick(random);
        if (roll < 40) {
            Click((float)x(random), (float)y(random));
        } else if (roll < 60) {
            injector.MovePointer(x(random), y(random));
            injector.Sync();
        } else if (roll < 90) {
            Tap(keys[std::uniform_int_distribution<size_t>(0, std::size(keys) - 1)(random)]);
        } else {
            injector.Button(roll % 2 == 0 ? 4 : 5, true);
            injector.Button(roll % 2 == 0 ? 4 : 5, false);
            injector.Sync();
        }
        ++actions;
    }

    void RandomPlayAction() {
        std::uniform_int_distribution<int> pick(0, 99), motion(-300, 300);
        const int roll = pick(random);
        if (roll < 25) {
            injector.Key(roll % 2 == 0 ? XK_d : XK_q, (roll / 2) % 2 == 0);
        } else if (roll < 45) {
            Tap(XK_space);
        } else if (roll < 65) {
            injector.Button(roll % 2 == 0 ? 1 : 3, (roll / 2) % 2 == 0);
        } else if (roll < 90) {
            injector.MovePointerBy(motion(random), motion(random));
        } else if (roll < 98) {
            Tap(XK_Tab);
        } else {
            Tap(XK_Escape);  // the pause screen, where the next clicks may leave
        }
        injector.Sync();
        ++actions;
    }

    void LetGo() {
        for (const unsigned long key : {XK_d, XK_q}) injector.Key(key, false);
        for (const unsigned button : {1u, 3u}) injector.Button(button, false);
        injector.Sync();
    }

    std::mt19937 random;
    std::string reports;
    int launches = 0, restarts = 0, actions = 0;
};

TEST_F(ClientGameRandomInput, MenusAndLocalGamesTakeRandomInputWithoutAFault) {
    const int seconds = Setting("ZM_RANDOM_INPUT_SECONDS", 60);
    const unsigned seed = (unsigned)Setting("ZM_RANDOM_INPUT_SEED", 115);
    random.seed(seed);
    StoreSignIn();
    // Each phase is half the run, at most two minutes: the menus from a fresh
    // start, then a local game reached the ordinary way. The seconds count
    // random input only, so a slow start or arena load leaves the game its
    // share.
    using Duration = std::chrono::steady_clock::duration;
    Duration left = std::chrono::seconds(seconds);
    const Duration phaseLength = std::chrono::seconds(std::min(std::max(seconds / 2, 1), 120));
    bool play = false;
    int playActions = 0;
    std::uniform_int_distribution<int> pause(20, 250);
    while (left > Duration::zero()) {
        LaunchQuietly();
        if (play) {
            OpenLocalSetup(nullptr);
            if (HasFatalFailure()) break;
            Click(SetupLaunch());
            ASSERT_TRUE(WaitForMatch("match")) << Errors();
        } else {
            ASSERT_TRUE(WaitForHome("home")) << "exit " << exitCode << "\n" << Errors();
        }
        const auto phase = std::min(left, phaseLength);
        left -= phase;
        const auto phaseEnd = std::chrono::steady_clock::now() + phase;
        while (std::chrono::steady_clock::now() < phaseEnd) {
            if (!Running()) {
                Ended();
                if (!Running()) LaunchQuietly();
                continue;
            }
            if (play) {
                RandomPlayAction();
                ++playActions;
            } else {
                RandomMenuAction();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        }
        LetGo();
        if (injector.GrabScreen(screen)) Keep(play ? "after-play" : "after-menus");
        const int code = Quit();
        reports += Errors();
        EXPECT_EQ(code, 0) << "the client does not close cleanly after random input\n" << Errors();
        play = !play;
    }
    // A figure, not a check: under the sanitizers on a loaded machine long
    // frames are the machine's.
    std::istringstream frames(ReadText(scratch / "frames.txt"));
    double frameMs = 0.0, cpuMs = 0.0, longest = 0.0;
    long draws = 0, triangles = 0, count = 0, over = 0;
    while (frames >> frameMs >> cpuMs >> draws >> triangles) {
        longest = std::max(longest, frameMs);
        over += frameMs > 250.0 ? 1 : 0;
        ++count;
    }
    std::printf("random input: seed %u, %d s, %d actions (%d in games), %d launches, %d restarts by the client; "
                "%ld game frames, the longest %.0f ms, %ld over 250 ms\n",
                seed, seconds, actions, playActions, launches, restarts, count, longest, over);
    if (seconds >= 2) { EXPECT_GT(playActions, 0) << "the local game got no random input"; }
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"}) {
        EXPECT_EQ(reports.find(report), std::string::npos) << reports;
    }
}

}  // namespace
}  // namespace zm_client_test
