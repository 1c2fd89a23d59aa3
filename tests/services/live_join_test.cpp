// The whole authenticated join for real: the client signed in with the
// service joins the real zelmoran_server, which requires accounts and admits
// the player by redeeming the client's proof with the same service.

#include <enet/enet.h>

#include <fstream>
#include <thread>

#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "application/client/session/client_flows.h"
#include "application/client/tutorial/local_sessions.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/client/client_fakes.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/server_process.h"
#include "tests/server/test_maps.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

using application::client::internal::CanPlayPublic;
using application::client::internal::ClientContext;
using application::client::internal::ClientController;

// The most frames the client may run if it never gets into play. With the 5 ms slept at the start
// of each, that is at least 30 seconds.
constexpr int kMaxFrames = 6000;

using LiveJoinTest = ServicesTest;

// The account and the server are registered before the service starts. One adapter signs in and
// leaves its sign-in in the vault directory, then a second adapter on the same directory carries
// the client through the join.
TEST_P(LiveJoinTest, SignedInPlayerIsAdmittedByARealServerUnderTheAccountName) {
  // Static, so ENet is initialised once per process even if the test runs for several engines.
  static const int enetReady = enet_initialize();
  ASSERT_EQ(enetReady, 0);
  AddPlayer("Alice");
  // Chosen first because the same port goes into the service's record of the server, the server's
  // config and the address the client joins.
  const uint16_t port = zm_test::FreeUdpPort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const std::string secret = AddServer(kServerId, address);
  Start();
  // The map and the config must be on disk before the server process starts, since it is launched
  // with them.
  ASSERT_TRUE(zm_test::WriteSmallTileMap(temp_.path() / "arena.zmmap", true));
  std::ofstream(temp_.path() / "c.json") << "{\"port\": " << port << ", \"map\": \"arena.zmmap\"}";
  zm_test::ServerProcess server(temp_.path(), {"c.json"},
                                {{"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                 {"ZELMORAN_GAME_SERVER_ID", kServerId},
                                 {"ZELMORAN_GAME_SERVER_SECRET", secret},
                                 {"ZELMORAN_API_ORIGIN", origin_},
                                 {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"}});
  // The client joins only once the server reports that it runs; if it does not, its output
  // explains the failure.
  ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Out() << server.Err();

  infra::adapters::AccountAdapterOptions options;
  options.accountOrigin = origin_;
  options.websiteOrigin = origin_;
  options.playerWebsiteOrigin = "";
  // Both adapters below are given this directory, which is how the second one finds the sign-in of
  // the first.
  options.vaultDirectory = (temp_.path() / "client" / "accounts").string();
  options.clientVersion = "0.4.302";
  options.allowLoopback = true;
  {
    // Signed in once, as the sign-in screen would; the game starts from the stored sign-in.
    infra::adapters::AccountAdapter signIn(options);
    signIn.BeginPasswordLogin("Alice", kPassword);
    bool signedIn = false;
    // At most 10000 rounds of 2 ms, so some 20 seconds or a little more. Each round empties the
    // event queue, and signedIn stays true once a SignedIn status was seen.
    for (int i = 0; i < 10000 && !signedIn; ++i) {
      while (auto event = signIn.Poll()) {
        const auto* status = std::get_if<application::client::AccountStatus>(&*event);
        signedIn = signedIn || (status && status->phase == application::client::AccountPhase::SignedIn);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(signedIn);
  }

  // Declared outside the block because the controller and the application are gone by the time the
  // results are checked.
  bool joinStarted = false;
  int framesInPlay = 0;
  std::string name;
  int screen = -1;
  std::string status;
  {
    infra::adapters::AccountAdapter account(options);
    infra::adapters::SteadyClockAdapter clock;
    zm_client_test::FakePorts ports;
    ClientController controller{nullptr, nullptr};
    ports.runtime.frameCap = kMaxFrames;
    // Falls back to an empty string, which quitWhen takes as the name not being there yet.
    const auto localName = [](const ClientContext& ctx) {
      return std::string(
          application::client::IdentityName(ctx.session.identities.table, ctx.session.localPlayerSlot, ""));
    };
    // Ends the run on the fourth frame that has both screen 4 and a name, so reaching play for a
    // single frame is not enough.
    ports.runtime.quitWhen = [&] {
      const ClientContext& ctx = controller.Context();
      if (ctx.screen == 4 && !localName(ctx).empty()) {
        name = localName(ctx);
        return ++framesInPlay > 3;
      }
      return false;
    };
    ports.runtime.onBeginFrame = [&](int) {
      ClientContext& ctx = controller.Context();
      // The stored sign-in is restored while frames run, so the join waits for it. A join that
      // returns false is tried again on the next frame; one that started is not repeated.
      if (!joinStarted && CanPlayPublic(ctx.accountState)) {
        ctx.menu.serverAddress = address;
        joinStarted = application::client::internal::JoinRemoteSession(ctx);
      }
      // The server and the service work in real time; without the pause the frame cap could run
      // out before they answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // The fakes fill the bundle first, then the real clock and account replace theirs. The bundle
    // only points at them, so they are declared before the application and outlive it.
    application::client::ClientPorts bundle = ports.Bundle();
    bundle.clock = &clock;
    bundle.account = &account;
    auto network = std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
    application::client::ClientApplication app(bundle, controller, std::move(network));
    app.Run();
    screen = controller.Context().screen;
    status = controller.Context().statusMessage;
  }
  EXPECT_TRUE(joinStarted);
  EXPECT_EQ(screen, 4) << status << "\n" << server.Err() << service_->Errors();
  EXPECT_EQ(name, "Alice");
  // Exactly one proof was redeemed, so the player came in through the service and did not need a
  // second try.
  EXPECT_EQ(Rows()["tickets_redeemed"], 1);
  const std::string logs = server.Out() + server.Err() + service_->Errors();
  // An empty secret would be found at position 0 and fail here too.
  EXPECT_EQ(logs.find(secret), std::string::npos) << "the server's secret is never written out";
}

INSTANTIATE_TEST_SUITE_P(Engines, LiveJoinTest, ::testing::Values("sqlite"), EngineName);

}  // namespace
}  // namespace zm_services_test
