// The development server page probing real game servers on loopback.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "application/client/session/client_flows.h"
#include "infra/adapters/server_probe_adapter.h"
#include "tests/account_flow/scripted_account.h"
#include "tests/accounts/account_worker_support.h"
#include "tests/client/client_fakes.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/server_process.h"
#include "tests/server/temp_dir.h"
#include "tests/server/test_maps.h"

namespace {

using namespace zm_account_flow_test;
using namespace application::client::internal;

// ENet is started once for the whole process, during static initialisation and before a test runs.
// The result is kept because a failure here could not be reported through gtest; the test asserts
// that it is zero.
const int kEnetStarted = enet_initialize();

// Members are built in declaration order, so the folder and port exist before the constructor body
// writes the map and configuration that the process reads. They are destroyed in reverse, so the
// process object goes before its folder does.
struct RunningServer {
    zm_test::TempDir folder;
    uint16_t port = zm_test::FreeUdpPort();
    std::unique_ptr<zm_test::ServerProcess> process;
    RunningServer() {
        zm_test::WriteSmallTileMap(folder.path() / "arena.zmmap", true);
        std::ofstream(folder.path() / "c.json") << "{\"port\": " << port << ", \"map\": \"arena.zmmap\"}";
        process = std::make_unique<zm_test::ServerProcess>(folder.path(), std::vector<std::string>{"c.json"});
    }
};

TEST(DevelopmentServersProbe, TwoRunningServersAnswerAndAClosedPortIsUnreachable) {
    ASSERT_EQ(kEnetStarted, 0);
    RunningServer first;
    RunningServer second;
    for (RunningServer* server : {&first, &second}) {
        ASSERT_TRUE(server->process->WaitForOutput("[Server] Running at 50 Hz")) << server->process->Err();
    }
    // Asked for only after both servers report that they are running, when their own ports are
    // already in use.
    const uint16_t closed = zm_test::FreeUdpPort();

    zm_client_test::WiredContext wired;
    ScriptedAccount account;
    infra::adapters::ServerProbeAdapter probe(&infra::adapters::ProbeServersWithEnet);
    ClientContext& ctx = wired.ctx;
    ctx.account = &account;
    ctx.serverProbe = &probe;
    account.Queue(Status(AccountPhase::SignedIn, "p-1", "Ann", true));
    ctx.menu.currentPage = 14;
    // One turn of the client loop. Account events are taken first, so the server step of the same
    // turn sees the account state they leave.
    auto frame = [&] {
        PollClientAccounts(ctx);
        PollClientDevelopmentServers(ctx);
    };
    // This frame takes the queued administrator status and must send exactly one list read, whose
    // request id the answer below has to carry.
    frame();
    ASSERT_EQ(account.developmentReads.size(), 1u);
    const std::vector<DevelopmentServer> servers = {
        {"0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f", "Un", "", "127.0.0.1:" + std::to_string(first.port)},
        {"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "Deux", "", "127.0.0.1:" + std::to_string(second.port)},
        {"2d3e4f5a-6b7c-4d8e-9f0a-1b2c3d4e5f6a", "Fermé", "", "127.0.0.1:" + std::to_string(closed)},
    };
    account.Queue(DevelopmentServersReady{account.developmentReads.back(), servers});
    const auto& availability = ctx.developmentServers.view.availability;
    // Only the two live servers are waited for; the third may still be at 0, undecided. The size
    // is tested first so that no index is read before the list has arrived.
    ASSERT_TRUE(zm_account_test::Eventually([&] {
        frame();
        return availability.size() == 3 && availability[0].state != 0 && availability[1].state != 0;
    }));
    // However the closed port's silence ends, ten seconds on the page's clock settle it.
    wired.ports.clock.now += 10.5;
    frame();
    // State 1 means the server answered, 2 that it is unreachable.
    EXPECT_EQ(availability[0].state, 1);
    EXPECT_EQ(availability[1].state, 1);
    EXPECT_EQ(availability[2].state, 2);
    EXPECT_FALSE(availability[2].roundTripMs.has_value());
    EXPECT_EQ(ctx.developmentServers.pendingProbe, 0u);
}

}  // namespace
