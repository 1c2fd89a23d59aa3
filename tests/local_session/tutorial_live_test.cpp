#include <enet/enet.h>
#include <gtest/gtest.h>

#include "application/client/local_sessions.h"
#include "tests/local_session/live_client.h"

namespace {

using namespace zm_session_test;
using application::client::internal::StartTutorial;

const int kEnetReady = enet_initialize();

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
    client.input.next = [&] {
        application::client::GameplayInput input;
        const ClientContext& ctx = client.Context();
        if (ctx.tutorial.state.phase != application::tutorial::kPhasePlaying) return input;
        const int i = playingInputs++;
        input.moveRight = 1;
        input.jump = i % 25 < 3 ? 1 : 0;
        return input;
    };
    bool started = false;
    client.eachFrame = [&](ClientContext& ctx, int frame) {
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
    const application::tutorial::Progress saved = store.LoadProgress();
    EXPECT_EQ(saved.completed & 1u, 1u);
    EXPECT_EQ(saved.skipped, 0u);
    EXPECT_EQ(saved.chapter, 1);
    // Leaving ended the tutorial and gave back the local game setup.
    EXPECT_FALSE(ctx.tutorial.active);
    EXPECT_EQ(ctx.setup.config.tutorialChapter, -1);
}

}  // namespace
