#include <enet/enet.h>
#include <gtest/gtest.h>

#include "application/client/tutorial/local_sessions.h"
#include "tests/local_session/live_client.h"
#include "tests/server/enet_ready.h"

namespace {

using namespace zm_session_test;
using application::client::internal::StartLocalSession;

using zm_test::kEnetReady;
constexpr application::client::MenuPage kLocalSetupPage = 1;

struct LocalGame {
    zm_test::TempDir dir;
    zm_client_test::ManualClock handClock;  // outlives the client's adapter
    std::optional<WorkingFolder> folder;
    LocalClient client;

    LocalGame() {
        EXPECT_TRUE(zm_test::WriteSmallTileMap(dir.path() / "maps" / "arena.zmmap", true));
        folder.emplace(dir.path());
        ClientContext& ctx = client.Context();
        ctx.menu.currentPage = kLocalSetupPage;
        ctx.menu.serverAddress = "example.org:4000";
        ctx.setup.config.serverName = "Ma partie";
        ctx.setup.config.mapPath = "maps/arena.zmmap";
        ctx.setup.config.maxPlayers = 4;
    }
    // Starts the game from the setup page in the first frame.
    void StartInFirstFrame(std::function<void(ClientContext&, int)> then = {}) {
        client.eachFrame = [this, then](ClientContext& ctx, int frame) {
            if (frame == 1) started = StartLocalSession(ctx);
            if (ctx.screen == 4) ++framesInPlay;
            if (then) then(ctx, frame);
        };
    }
    bool started = false;
    int framesInPlay = 0;
};

TEST(LocalSessionFlow, APrivateGameStartsItsServerConnectsPlaysAndStopsIt) {
    ASSERT_EQ(kEnetReady, 0);
    LocalGame game;
    game.client.MakeAdapter(game.dir.path() / "config" / "local_session.cfg");
    int serverPid = 0;
    fs::path sessionFolder;
    game.StartInFirstFrame([&](ClientContext&, int) {
        if (serverPid == 0) serverPid = game.client.adapter->ServerProcess();
        if (sessionFolder.empty()) sessionFolder = game.client.adapter->SessionFolder();
    });
    game.client.done = [&](const ClientContext& ctx) {
        return game.framesInPlay > 30 && ctx.setup.isHost && ctx.session.stats.snapshotsReceived > 10;
    };
    game.client.Run();

    ClientContext& ctx = game.client.Context();
    ASSERT_TRUE(game.started) << ctx.setup.statusText;
    ASSERT_GT(game.framesInPlay, 30) << "status: " << ctx.statusMessage;
    EXPECT_TRUE(ctx.session.joined);
    EXPECT_NE(ctx.setup.localPort, 0);
    // The client connected on loopback, and the setup still shows what the player typed.
    EXPECT_EQ(ctx.menu.serverAddress, "example.org:4000");
    EXPECT_EQ(ctx.activeLocalSession.serverName, "Ma partie");
    EXPECT_EQ(ctx.activeLocalSession.mapPath, "maps/arena.zmmap");
    EXPECT_TRUE(fs::exists(game.client.adapter->PresetPath()));

    // The run's end stopped the session; the adapter's end waits for the server.
    EXPECT_FALSE(ctx.localSessionRunning);
    game.client.adapter.reset();
    EXPECT_NE(serverPid, 0);
    EXPECT_FALSE(ProcessExists(serverPid));
    EXPECT_FALSE(sessionFolder.empty());
    EXPECT_FALSE(fs::exists(sessionFolder));
}

TEST(LocalSessionFlow, AServerKilledMidGameSendsThePlayerBackToTheSetupWithTheReason) {
    ASSERT_EQ(kEnetReady, 0);
    LocalGame game;
    game.client.MakeAdapter(game.dir.path() / "local_session.cfg");
    bool killed = false;
    game.StartInFirstFrame([&](ClientContext&, int) {
        if (!killed && game.framesInPlay > 10) {
            killed = kill(game.client.adapter->ServerProcess(), SIGKILL) == 0;
        }
    });
    game.client.done = [&](const ClientContext& ctx) { return killed && ctx.screen == 0; };
    game.client.Run();

    ClientContext& ctx = game.client.Context();
    ASSERT_TRUE(killed) << "status: " << ctx.statusMessage;
    EXPECT_EQ(ctx.screen, 0);
    EXPECT_EQ(ctx.menu.currentPage, kLocalSetupPage);
    EXPECT_EQ(ctx.statusMessage, "Le serveur local s'est ferme pendant la session.");
    EXPECT_EQ(ctx.setup.statusText, ctx.statusMessage);
    EXPECT_FALSE(ctx.localSessionRunning);
    EXPECT_EQ(game.client.adapter->ServerProcess(), 0);
}

TEST(LocalSessionFlow, AServerThatNeverGetsReadyTimesOutWithItsText) {
    LocalGame game;
    zm_client_test::ManualClock& clock = game.handClock;
    game.client.clock = &clock;
    game.client.MakeAdapter(game.dir.path() / "local_session.cfg",
                            WriteScript(game.dir.path(), "server", kDeafServer));
    game.StartInFirstFrame([&](ClientContext&, int frame) {
        if (frame > 1) clock.now += 0.5;
    });
    game.client.done = [&](const ClientContext& ctx) { return game.started && ctx.screen == 0; };
    game.client.Run();

    ClientContext& ctx = game.client.Context();
    ASSERT_TRUE(game.started) << ctx.setup.statusText;
    EXPECT_EQ(ctx.screen, 0);
    EXPECT_EQ(ctx.menu.currentPage, kLocalSetupPage);
    EXPECT_EQ(ctx.statusMessage, "Le serveur local n'a pas termine son demarrage.");
    EXPECT_EQ(ctx.setup.statusText, ctx.statusMessage);
}

}  // namespace
