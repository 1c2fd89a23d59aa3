#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "application/client/tutorial/local_sessions.h"
#include "tests/local_session/live_client.h"
#include "tests/server/enet_ready.h"

namespace {

using namespace zm_session_test;
using application::client::internal::StartTutorial;

using zm_test::kEnetReady;

// The first chapter of the shipped course, played by scripted input through
// the client logic against the real server: run right and hop over the block.
TEST(TutorialFlow, TheFirstChapterIsPlayedToTheEndAndTheProgressFileRecordsIt) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir dir;
    // The client and its server read the course from "assets" in their working folder.
    fs::create_directory_symlink(fs::path(ZM_SOURCE_DIR) / "assets", dir.path() / "assets");
    WorkingFolder folder(dir.path());
    const fs::path progressFile = dir.path() / "config" / "tutorial.progress";
    infra::adapters::TutorialStoreAdapter store(fs::path("assets") / "tutorial" / "basics.zmtutorial", progressFile);

    LocalClient client;
    client.tutorialStore = &store;
    client.MakeAdapter(dir.path() / "config" / "local_session.cfg");
    int playingInputs = 0;
    bool sawWaiting = false;
    bool sawEntering = false;
    // Right and jump at once from where the walk in stops: a standing jump
    // over the gap in front of the robot, then a running one over the
    // second. A new phase listens to jump only once it was let go, here and
    // on the server, so a few steps go idle first.
    const FirstChapterJumps jumps;
    std::optional<std::chrono::steady_clock::time_point> listening;
    client.input.next = [&] {
        application::client::GameplayInput input;
        const ClientContext& ctx = client.Context();
        if (ctx.tutorial.state.phase != application::tutorial::kPhasePlaying) return input;
        ++playingInputs;
        if (!ctx.tutorial.inputReleased) return input;
        const auto now = std::chrono::steady_clock::now();
        if (!listening) listening = now;
        if (now - *listening < std::chrono::milliseconds(100)) return input;
        return jumps.Next(ctx);
    };
    bool started = false;
    auto last = std::chrono::steady_clock::now();
    client.eachFrame = [&](ClientContext& ctx, int frame) {
        // The client's frames last as long as they really do, as the server's
        // steps do, so its inputs run only as far ahead as a real client's.
        const auto now = std::chrono::steady_clock::now();
        client.ports.runtime.deltaTime = std::min(std::chrono::duration<float>(now - last).count(), 0.05f);
        last = now;
        if (frame == 1) started = StartTutorial(ctx, 0);
        if (ctx.tutorial.stateReceived) {
            sawWaiting = sawWaiting || ctx.tutorial.state.phase == application::tutorial::kPhaseWaiting;
            sawEntering = sawEntering || ctx.tutorial.state.phase == application::tutorial::kPhaseEntering;
        }
    };
    client.done = [&](const ClientContext& ctx) {
        return ctx.tutorial.stateReceived && ctx.tutorial.state.phase == application::tutorial::kPhaseCompleted &&
               !ctx.tutorial.progressDirty;
    };
    client.Run();

    ClientContext& ctx = client.Context();
    ASSERT_TRUE(started) << ctx.tutorial.message;
    EXPECT_TRUE(sawWaiting);
    EXPECT_TRUE(sawEntering);
    EXPECT_GT(playingInputs, 0);
    ASSERT_EQ(ctx.tutorial.progress.completed & 1u, 1u) << "message: " << ctx.tutorial.message
                                                         << " status: " << ctx.statusMessage;
    EXPECT_EQ(ctx.tutorial.state.deaths, 0) << "the robot fell on its first jump";
    const application::tutorial::Progress saved = store.LoadProgress();
    EXPECT_EQ(saved.completed & 1u, 1u);
    EXPECT_EQ(saved.skipped, 0u);
    EXPECT_EQ(saved.chapter, 1);
    // Leaving ended the tutorial and gave back the local game setup.
    EXPECT_FALSE(ctx.tutorial.active);
    EXPECT_EQ(ctx.setup.config.tutorialChapter, -1);
}

}  // namespace

namespace {

// Escape on the black screen between two chapters, on its first loading
// frame and on the next one: the pause screen opens over the next chapter
// with the course still running, instead of the key being lost or the
// course ending at the menu. The next chapter's preparation is held until
// the press and ends on its frame, so the black screen lasts until then
// however the client's frames and the server's snapshots fall; on a loaded
// machine the whole loading could otherwise pass inside one frame's network
// poll and leave no black frame to press on.
TEST(TutorialFlow, EscapeOnTheBlackScreenBetweenChaptersOpensThePause) {
    ASSERT_EQ(kEnetReady, 0);
    for (const int pressedAt : {0, 1}) {
        SCOPED_TRACE(pressedAt);
        zm_test::TempDir dir;
        fs::create_directory_symlink(fs::path(ZM_SOURCE_DIR) / "assets", dir.path() / "assets");
        WorkingFolder folder(dir.path());
        infra::adapters::TutorialStoreAdapter store(fs::path("assets") / "tutorial" / "basics.zmtutorial",
                                                    dir.path() / "config" / "tutorial.progress");
        LocalClient client;
        client.tutorialStore = &store;
        client.MakeAdapter(dir.path() / "config" / "local_session.cfg");
        bool escape = false;
        client.input.pressed = [&](application::client::UiKey key) {
            return escape && key == application::client::UiKey::Escape;
        };
        bool skipped = false;
        int loadingFrames = 0;
        int pressedOnScreen = -1;
        bool menuSeen = false;
        bool pausedInCourse = false;
        int pausedChapter = -1;
        std::string status;
        client.eachFrame = [&](ClientContext& ctx, int frame) {
            escape = false;
            if (frame == 1) { ASSERT_TRUE(StartTutorial(ctx, 0)); }
            const auto& t = ctx.tutorial;
            const bool playing = t.stateReceived && t.state.phase == application::tutorial::kPhasePlaying;
            if (!skipped && playing && ctx.screen == 4 && t.state.chapter == 0) {
                application::client::internal::SendTutorialCommand(ctx, application::tutorial::Command::Skip, 0);
                skipped = true;
                client.ports.render.preparation = zm_client_test::Preparation(0, 1);
            }
            menuSeen = menuSeen || (pressedOnScreen != -1 && ctx.screen == 0);
            if (!skipped || t.state.chapter != 1) return;
            if (ctx.screen == 2 || loadingFrames > 0) {
                if (loadingFrames == pressedAt) {
                    escape = true;
                    pressedOnScreen = ctx.screen;
                    client.ports.render.preparation = zm_client_test::Preparation(1, 1);
                }
                ++loadingFrames;
            }
        };
        client.done = [&](const ClientContext& ctx) {
            if (ctx.screen == 3) {
                pausedInCourse = ctx.tutorial.active;
                pausedChapter = ctx.tutorial.state.chapter;
                status = ctx.statusMessage;
            }
            return ctx.screen == 3 || menuSeen;
        };
        client.Run();
        EXPECT_EQ(pressedOnScreen, 2) << "the press fell after the black loading";
        EXPECT_FALSE(menuSeen) << "Escape ended the course: " << client.Context().statusMessage;
        EXPECT_TRUE(pausedInCourse) << "no pause in the course " << loadingFrames << " frames after the press on screen "
                                    << pressedOnScreen << " (" << status << ")";
        EXPECT_EQ(pausedChapter, 1);
    }
}

}  // namespace
