// The first grenade of a session, as a new player fires it in a training game
// on the classic arena: its blast's busiest frame draws at most twice the
// draw calls of a later blast's, on OpenGL and on Vulkan, since the arena's
// preparation drew what a blast adds behind the loading screen. The work is
// counted, not timed, so a loaded machine does not change it. The frames are
// the client's own, from the log it writes when ZELMORAN_FRAME_LOG names a file.

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "tests/client_game/client_window.h"

namespace zm_client_test {
namespace {

// The default robot's explosion: light, cyan over white.
bool IsBlastGlow(int r, int g, int b) { return r + g + b > 450 && b > r + 30; }

class ClientGameFirstBlast : public ClientWindow {
protected:
    // The draw calls of each frame logged so far.
    std::vector<double> LoggedFrames() const {
        std::istringstream lines(ReadText(frameLog));
        std::vector<double> frames;
        double frameMs = 0.0, cpuMs = 0.0, draws = 0.0, triangles = 0.0;
        while (lines >> frameMs >> cpuMs >> draws >> triangles) frames.push_back(draws);
        return frames;
    }

    // Waits until the client has logged `count` more frames than `from`; the
    // limit only bounds a client that stopped drawing.
    bool WaitForFrames(size_t from, size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (Running() && LoggedFrames().size() < from + count && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return LoggedFrames().size() >= from + count;
    }

    // Plays a training game and fires kBlasts grenades at the wall left of
    // the robot, one after the other's light has gone; the most draw calls of
    // a frame from each click until its blast has faded, in the order fired.
    std::vector<double> BusiestBlastFrames(const std::vector<std::string>& args, std::vector<std::string> env) {
        std::vector<double> busiest;
        StoreSignIn();
        UseTestClock();
        frameLog = scratch / "frames.txt";
        env.push_back("ZELMORAN_FRAME_LOG=" + frameLog.string());
        Launch(args, env);
        OpenLocalSetup(nullptr);
        if (HasFatalFailure()) return busiest;
        Click(SetupLaunch());
        EXPECT_TRUE(WaitForMatch("match")) << Errors();
        if (HasFailure()) return busiest;
        // The captured pointer's motion turns the aim, clamped to its longest
        // reach, so a long sweep left aims straight left at the ledge's wall.
        for (int i = 0; i < 4; ++i) {
            injector.MovePointerBy(-200, 0);
            injector.Sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        const Rectangle blastArea{640 - 200, 230, 170, 142};
        const auto burstPixels = [&](const zm_test::ScreenImage& image) {
            return Share(image, blastArea, IsBlastGlow) * (blastArea.width / 2) * (blastArea.height / 2);
        };
        // The match's first frames settle the camera and the arena's streams.
        EXPECT_TRUE(WaitForFrames(LoggedFrames().size(), kSettleFrames));
        for (int blast = 0; blast < kBlasts && !HasFailure(); ++blast) {
            const std::string step = "blast-" + std::to_string(blast);
            const size_t from = LoggedFrames().size();
            EXPECT_TRUE(Pressing(1, step, [&](const zm_test::ScreenImage& image) { return burstPixels(image) > 40.0; }))
                << step << " not drawn\n" << Errors();
            EXPECT_TRUE(
                WaitFor(step + "-faded", [&](const zm_test::ScreenImage& image) { return burstPixels(image) < 4.0; }));
            // The blast's frame is logged before the screen that shows it
            // fades; two more frames leave room for a log behind the screen.
            EXPECT_TRUE(WaitForFrames(LoggedFrames().size(), 2));
            const std::vector<double> frames = LoggedFrames();
            if (frames.size() <= from) {
                ADD_FAILURE() << step << ": no frames logged";
                break;
            }
            busiest.push_back(*std::max_element(frames.begin() + (std::ptrdiff_t)from, frames.end()));
        }
        EXPECT_EQ(Quit(), 0) << Errors();
        return busiest;
    }

    // The first blast against the median of the later ones, which leaves out
    // a later frame that happened to draw something else as well.
    static void ExpectFirstBlastNoSlower(const std::vector<double>& busiest) {
        ASSERT_EQ(busiest.size(), static_cast<size_t>(kBlasts));
        std::vector<double> later(busiest.begin() + 1, busiest.end());
        std::printf("most draw calls in a frame of the first blast %.0f, of the later ones", busiest[0]);
        for (const double draws : later) std::printf(" %.0f", draws);
        std::sort(later.begin(), later.end());
        const double median = later[later.size() / 2];
        std::printf(" (median %.0f)\n", median);
        ASSERT_GT(median, 0.0) << "the back end counts no draw calls";
        EXPECT_LE(busiest[0], 2.0 * median) << "the first blast drew more than a later one";
    }

    static constexpr int kBlasts = 5;
    static constexpr size_t kSettleFrames = 30;
    fs::path frameLog;
};

TEST_F(ClientGameFirstBlast, TheFirstBlastOfASessionIsDrawnAsQuicklyAsALaterOneOnOpenGl) {
    ExpectFirstBlastNoSlower(BusiestBlastFrames({}, {}));
}

TEST_F(ClientGameFirstBlast, TheFirstBlastOfASessionIsDrawnAsQuicklyAsALaterOneOnVulkan) {
    const std::vector<double> busiest =
        BusiestBlastFrames({"--graphics-api", "vulkan"}, {"ZELMORAN_VULKAN_ALLOW_SOFTWARE=1"});
    EXPECT_EQ(Errors().find("Graphics: "), std::string::npos) << "Vulkan itself drew the game: " << Errors();
    ExpectFirstBlastNoSlower(busiest);
}

}  // namespace
}  // namespace zm_client_test
