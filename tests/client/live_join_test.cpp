/*
 * Runs the real client controller and network adapter against a real server process to check
 * joining, refusal by a full server and loss of the server. Server starts the program in a folder
 * of its own and cleans up when it goes out of scope. LiveClient drives ClientApplication through
 * hooks on the fake runtime: onBeginFrame connects in frame 1 and runs the test's eachFrame, while
 * quitWhen asks the test's done whether to stop. Results are then read from the client's context
 * and the fake ports.
 */
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "application/client/session/client_application.h"
#include "application/client/session/client_connection.h"
#include "application/client/session/client_session.h"
#include "bench/bots/server_runner.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/build_paths.h"
#include "tests/client/client_fakes.h"

namespace {

namespace fs = std::filesystem;
using namespace zm_client_test;
using application::client::internal::ClientController;
using application::client::internal::IsValidSlot;

// Initialised at program start; ENet returns 0 on success, and each test asserts that before it
// starts a server.
const int kEnetReady = enet_initialize();

// Generous: a loaded CI machine may take seconds for the first snapshots.
constexpr int kMaxFrames = 6000;
// Over 6000 frames this pause alone gives a client at least 30 seconds before the frame cap.
constexpr auto kFramePause = std::chrono::milliseconds(5);
constexpr const char* kCommandSynchronisation = "Synchronisation des commandes…";

// The real zelmoran_server in a temporary folder of its own.
struct Server {
    bots::ServerRunner runner;
    fs::path folder;
    explicit Server(int maxPlayers) {
        started = bots::StartInTemporaryFolder(runner, fs::path(ZM_BINARY_DIR) / "server" / "zelmoran_server",
                                               "client-live", maxPlayers, folder);
    }
    ~Server() {
        // The process is stopped before its folder goes, so it no longer writes there. With an
        // error_code, remove_all reports file system errors without throwing them out of the
        // destructor.
        runner.Stop(5.0);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    bool started = false;
};

// One client: the real controller and network adapter over fake platform
// ports, joining the server in its first frame and pausing briefly each
// frame so the server can run.
struct LiveClient {
    FakePorts ports;
    infra::adapters::SteadyClockAdapter clock;
    ClientController controller{nullptr, nullptr};
    infra::adapters::ClientNetworkAdapter* adapter = nullptr;
    std::function<bool(const ClientContext&)> done;
    std::function<void(const ClientContext&)> eachFrame;
    bool sawPlay = false;

    int Run(uint16_t port) {
        ports.runtime.frameCap = kMaxFrames;
        // done may be left empty; this hook then does not end the run.
        ports.runtime.quitWhen = [this] { return done && done(controller.Context()); };
        ports.runtime.onBeginFrame = [this, port](int frame) {
            ClientContext& ctx = controller.Context();
            if (frame == 1) application::client::internal::StartClientConnection(ctx, port);
            // A server that stops answering is given up on within a second.
            adapter->TuneServerPeer([](ENetPeer* peer) { enet_peer_timeout(peer, 2, 300, 800); });
            if (ctx.screen == 4) sawPlay = true;
            if (eachFrame) eachFrame(ctx);
            std::this_thread::sleep_for(kFramePause);
        };
        auto network = std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
        // Kept before the move below, which leaves network empty; the frame hook needs the adapter
        // to set the peer's timeouts.
        adapter = network.get();
        application::client::ClientPorts bundle = ports.Bundle();
        // A real clock replaces the fake one, because the server process runs in real time.
        bundle.clock = &clock;
        application::client::ClientApplication app(bundle, controller, std::move(network));
        return app.Run();
    }
    const ClientContext& Context() const { return controller.Context(); }
};

bool InPlay(const ClientContext& ctx) { return ctx.screen == 4; }

TEST(ClientLive, JoinsTheRealServerAndEntersPlayAfterThePrimingInputIsTaken) {
    ASSERT_EQ(kEnetReady, 0);
    Server server(4);
    ASSERT_TRUE(server.started);
    LiveClient client;
    client.ports.settings.stored = ClientSettings{};
    // Stay a few frames in play so the first in-game frames are drawn too.
    int framesInPlay = 0;
    // The map generation is read in play: quitting ends the session and clears it.
    uint32_t generationInPlay = 0;
    client.done = [&](const ClientContext& ctx) {
        if (InPlay(ctx)) generationInPlay = ctx.sessionGeneration;
        // The count rises only while in play, so the run ends the sixth time this is asked there.
        return InPlay(ctx) && ++framesInPlay > 5;
    };
    EXPECT_EQ(client.Run(server.runner.Port()), 0);

    const ClientContext& ctx = client.Context();
    ASSERT_EQ(ctx.screen, 4) << "status: " << ctx.statusMessage;
    const auto& session = ctx.session;
    EXPECT_TRUE(session.joined);
    EXPECT_TRUE(IsValidSlot(session.localPlayerSlot));
    EXPECT_TRUE(session.mapReady);
    EXPECT_GE(session.stats.snapshotsReceived, 4u);
    EXPECT_NE(generationInPlay, 0u);
    EXPECT_EQ(ctx.sessionGeneration, 0u);
    EXPECT_EQ(client.ports.render.prepares, 1);
    ASSERT_EQ(client.ports.runtime.loadingReports.size(), 1u);
    EXPECT_GT(client.ports.runtime.loadingReports[0].total_ms, 0.0);
    // The first frame of play draws only the command synchronisation, then the game.
    const auto& draws = client.ports.render.draws;
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(client.ports.render.connectingTexts.back(), kCommandSynchronisation);
    const auto firstGame = std::find(draws.begin(), draws.end(), "game");
    ASSERT_NE(firstGame, draws.end());
    // The check below reads the entry before firstGame, which exists only if the game was not the
    // first thing drawn.
    ASSERT_NE(firstGame, draws.begin());
    EXPECT_EQ(*(firstGame - 1), "connecting");
    EXPECT_EQ(session.stats.invalidPackets, 0u);
}

TEST(ClientLive, ASecondClientOnAFullServerIsToldSo) {
    ASSERT_EQ(kEnetReady, 0);
    Server server(1);
    ASSERT_TRUE(server.started);
    const uint16_t port = server.runner.Port();

    std::atomic<bool> firstInPlay{false};
    std::atomic<bool> release{false};
    LiveClient first;
    first.eachFrame = [&](const ClientContext& ctx) {
        if (InPlay(ctx)) firstInPlay = true;
    };
    // Keeps the server's single place taken until released. The second condition ends the thread
    // early if the client falls back to the menu after playing.
    first.done = [&](const ClientContext& ctx) { return release.load() || (ctx.screen == 0 && firstInPlay); };
    std::thread firstThread([&] { first.Run(port); });
    for (int i = 0; i < kMaxFrames && !firstInPlay; ++i) std::this_thread::sleep_for(kFramePause);

    LiveClient second;
    // Screen 0 alone does not show a refusal; the status text must be there as well.
    second.done = [](const ClientContext& ctx) { return ctx.screen == 0 && !ctx.statusMessage.empty(); };
    second.Run(port);
    // Set before join, or the join could wait until the first client reaches its frame cap. The
    // assertion on firstInPlay comes after the join, because an ASSERT returns from the test and
    // destroying a thread not yet joined ends the program.
    release = true;
    firstThread.join();

    ASSERT_TRUE(firstInPlay.load());
    EXPECT_EQ(second.Context().screen, 0);
    EXPECT_EQ(second.Context().statusMessage, "Server is full.");
    EXPECT_FALSE(second.sawPlay);
}

TEST(ClientLive, AServerKilledDuringPlayEndsOnTheMenuWithTheLossText) {
    ASSERT_EQ(kEnetReady, 0);
    Server server(2);
    ASSERT_TRUE(server.started);
    LiveClient client;
    bool killed = false;
    client.eachFrame = [&](const ClientContext& ctx) {
        if (InPlay(ctx) && !killed) {
            // Stopped from inside the client's own frame, so the loss falls in play, and once
            // thanks to killed. The Server destructor calls Stop again on this same runner.
            server.runner.Stop(0.0);
            killed = true;
        }
    };
    client.done = [&](const ClientContext& ctx) { return killed && ctx.screen == 0; };
    client.Run(server.runner.Port());

    ASSERT_TRUE(killed);
    EXPECT_EQ(client.Context().screen, 0);
    EXPECT_EQ(client.Context().statusMessage, "La connexion avec le serveur a été interrompue.");
    EXPECT_EQ(client.Context().session.localPlayerSlot, -1);
}

}  // namespace
