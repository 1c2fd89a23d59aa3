// The window's close asked for once, at the first moments of a start: as soon
// as the window exists (hidden, while the game loads), and at the first frame
// it shows. The game ends every time, with 0: a close is never lost,
// whenever it comes. Nothing here waits on the machine's speed; the bound
// only ends a run whose close was lost.

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

class ClientGameCloseAtStart : public ClientWindow {
protected:
    // The exit code once the game ended by itself; -1 when it still runs at the bound.
    int ExitWithoutAnotherClose() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (Running() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Running() ? -1 : exitCode;
    }
};

TEST_F(ClientGameCloseAtStart, ACloseAtTheFirstMomentsEndsTheGame) {
    constexpr int kRuns = 4;
    for (int run = 0; run < 2 * kRuns; ++run) {
        const bool shown = run % 2 == 1;
        SCOPED_TRACE(std::string(shown ? "at the first frame shown, run " : "while loading, run ") +
                     std::to_string(run / 2));
        Launch();
        bool sent = false;
        int width = 0, height = 0;
        while (!sent && Running()) {
            if (!shown || injector.WindowSize("Zelmoran", width, height)) sent = injector.RequestClose("Zelmoran");
            if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(shown ? 10 : 1));
        }
        ASSERT_TRUE(sent) << "the game ended before its window was there\n" << Errors();
        EXPECT_EQ(ExitWithoutAnotherClose(), 0) << "the close was lost\n" << Errors();
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace zm_client_test
