// Matchmaking end to end on loopback: the real client controller with the
// real account and network adapters queues through the stand-in account
// service, which then assigns it a match on the real zelmoran_server; the
// client joins it by itself from the matchmaking page.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "application/client/session/client_flows.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/account_flow/live_server_fixture.h"
#include "tests/client/client_fakes.h"

namespace {

using application::client::internal::CanPlayPublic;
using application::client::internal::ClientContext;
using application::client::internal::ClientController;

// With the 5 ms pause per frame, 8000 frames amount to at least 40 seconds of waiting before the
// run gives up.
constexpr int kMaxFrames = 8000;
constexpr int kFramesInPlay = 50;
constexpr auto kFramePause = std::chrono::milliseconds(5);
constexpr char kAllocation[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";

class MatchmakingClientLive : public zm_account_test::LiveServerTest {
protected:
    // The port is that of the running server from the fixture, so the client can really connect,
    // and the instance id is the one the join ticket request is checked against at the end.
    nlohmann::json Assignment() const {
        return {{"matchId", "3a2b1c0d-9e8f-4a7b-b6c5-d4e3f2a1b0c9"},
                {"instanceId", zm_account_test::kStandInGameServerId},
                {"allocationId", kAllocation},
                {"mode", "casual_duel"},
                {"state", "ready"},
                {"address", "127.0.0.1"},
                {"port", port_},
                {"reconnectUntil", nullptr}};
    }

};

TEST_F(MatchmakingClientLive, AQueuedPlayerJoinsTheAssignedServerOnceWithoutAClick) {
    infra::adapters::AccountAdapterOptions options = Options();
    options.allowLoopback = true;
    bool searched = false;
    bool assigned = false;
    int framesInPlay = 0;
    int screen = -1;
    std::string status;
    std::string error;
    {
        // The adapters, the controller and the application live in this inner scope, so they are
        // gone before the expectations run. The application is declared last and so destroyed
        // first, while the objects it was given still exist.
        infra::adapters::AccountAdapter account(options);
        infra::adapters::SteadyClockAdapter clock;
        zm_client_test::FakePorts ports;
        ClientController controller{nullptr, nullptr};
        ports.runtime.frameCap = kMaxFrames;
        // The comparison is strict, so the 51st frame on screen 4 ends the run. Staying that long
        // shows that the join holds for a while and isn't just a brief screen change.
        ports.runtime.quitWhen = [&] { return framesInPlay > kFramesInPlay; };
        // This hook plays both the player and the matchmaking service, one step per frame. The two
        // flags keep the steps in order and stop them from repeating.
        ports.runtime.onBeginFrame = [&](int) {
            ClientContext& ctx = controller.Context();
            if (ctx.screen == 0 && !searched) ctx.menu.currentPage = 2;
            if (!searched && CanPlayPublic(ctx.accountState) && ctx.matchmakingState.view.snapshotReceived) {
                application::client::MenuActions actions;
                actions.matchmakingQueue = "casual_duel";
                actions.joinMatchmaking = true;
                application::client::internal::HandleMatchmakingActions(ctx, actions);
                // The flag follows the busy state, not the attempt. If the request wasn't taken
                // up, the next frame tries again; once it was, no second queue request is sent
                // from here.
                searched = ctx.matchmakingState.view.busy;
            }
            if (searched && !assigned && ctx.matchmakingState.view.snapshot.queue) {
                // The player is queued: the service places them on the server.
                service_.Assign(Assignment());
                assigned = true;
            }
            if (ctx.screen == 4) ++framesInPlay;
            // Copied each frame because the controller no longer exists when the failure message
            // is built.
            error = ctx.matchmakingState.view.error;
            std::this_thread::sleep_for(kFramePause);
        };
        application::client::ClientPorts bundle = ports.Bundle();
        bundle.clock = &clock;
        bundle.account = &account;
        // One adapter serves both ports, so matchmaking runs on the same signed-in account object.
        bundle.matchmaking = &account;
        auto network = std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
        application::client::ClientApplication app(bundle, controller, std::move(network));
        app.Run();
        screen = controller.Context().screen;
        status = controller.Context().statusMessage;
    }
    EXPECT_TRUE(searched);
    EXPECT_TRUE(assigned);
    EXPECT_EQ(screen, 4) << status << " / " << error << "\n" << server_->Err();
    // Exact counts catch a repeated request as well as a missing one: one queue entry, one ticket,
    // one redemption.
    EXPECT_EQ(service_.CallsTo("/v1/multiplayer/queue"), 1u);
    EXPECT_EQ(service_.CallsTo("/v1/game/join-tickets"), 1u);
    EXPECT_EQ(admission_.RequestCount(kRedeemPath), 1u);
    for (const auto& call : service_.Calls()) {
        if (call.path == "/v1/game/join-tickets") {
            EXPECT_EQ(nlohmann::json::parse(call.body).value("serverId", ""), zm_account_test::kStandInGameServerId);
        }
    }
}

}  // namespace
