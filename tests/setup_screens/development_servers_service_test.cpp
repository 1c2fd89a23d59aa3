// The development servers page over the real parts behind it: an
// administrator signed in through the real account adapter against the
// HTTPS stand-in of the account service, the list taken by the client's
// development-server flow, every server probed by the real probe adapter (a
// running server program and a closed port on loopback), and the page drawn
// from the view the client builds, in a window under the private Xvfb.

#include <enet/enet.h>

#include <fstream>

#include "application/client/menus/menu_view_state.h"
#include "application/client/session/client_flows.h"
#include "infra/adapters/server_probe_adapter.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_shaders.h"
#include "infra/ui/menus/menu_pages.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/accounts/account_service_fixture.h"
#include "tests/client/client_fakes.h"
#include "tests/raylib/display.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/server_process.h"
#include "tests/server/test_maps.h"
#include "tests/ui_batch/shared_ui_window.h"

namespace {

namespace ui = infra::ui;
using namespace application::client::internal;

const int kEnetReady = enet_initialize();

class DevServersService : public zm_account_test::AccountServiceTest {
protected:
    void SetUp() override {
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ASSERT_TRUE(zm_test::OpenSharedUiWindow(1280, 720, "development servers"));
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        ui::SetUiDrawRecorder(nullptr);
        ui::EndHudBatch();  // the shared window and its shaders stay for the next test
        ui::GetFrameContext() = ui::FrameContext{};
        ui::MenuInteractionState() = ui::MenuInteraction{};
    }
    bool Frames(const std::function<bool()>& done) {
        return zm_account_test::Eventually([&] {
            PollClientAccounts(wired.ctx);
            PollClientDevelopmentServers(wired.ctx);
            return done();
        });
    }
    // One frame of page 14 from the view the client builds.
    void Draw() {
        application::client::MenuViewState view = BuildMenuViewState(wired.ctx, false);
        recorder = ui::UiDrawRecorder{};
        application::client::MenuActions actions;
        ui::DrawDevelopmentServersScreen(view, actions);
    }

    zm_client_test::WiredContext wired;
    ui::UiDrawRecorder recorder;
};

TEST_F(DevServersService, TheListedServersShowOnlineForARunningServerAndOfflineForAClosedPort) {
    ASSERT_EQ(kEnetReady, 0);
    zm_test::TempDir folder;
    const uint16_t port = zm_test::FreeUdpPort();
    zm_test::WriteSmallTileMap(folder.path() / "arena.zmmap", true);
    std::ofstream(folder.path() / "c.json") << "{\"port\": " << port << ", \"map\": \"arena.zmmap\"}";
    zm_test::ServerProcess server(folder.path(), std::vector<std::string>{"c.json"});
    ASSERT_TRUE(server.WaitForOutput("[Server] Running at 50 Hz")) << server.Err();
    const uint16_t closed = zm_test::FreeUdpPort();

    service_.SetDevelopmentServers(nlohmann::json::array(
        {{{"serverId", "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f"},
          {"name", "Essais nocturnes"},
          {"description", "Carte en cours"},
          {"address", "127.0.0.1:" + std::to_string(port)}},
         {{"serverId", "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f"},
          {"name", "Fermé"},
          {"description", "Personne n'écoute"},
          {"address", "127.0.0.1:" + std::to_string(closed)}}}));
    service_.SetRole("admin");
    StoreSignIn();
    infra::adapters::ServerProbeAdapter probe(&infra::adapters::ProbeServersWithEnet);
    wired.ctx.account = &Open();
    wired.ctx.serverProbe = &probe;
    ASSERT_TRUE(Frames([&] { return IsAdministrator(wired.ctx.accountState); }));
    wired.ctx.menu.currentPage = 14;

    const auto& availability = wired.ctx.developmentServers.view.availability;
    ASSERT_TRUE(Frames([&] { return availability.size() == 2 && availability[0].state != 0; }));
    Draw();
    EXPECT_NE(recorder.FindText("Essais nocturnes"), nullptr);
    EXPECT_NE(recorder.FindText("Carte en cours"), nullptr);
    // The running server answers with the round trip of its handshake.
    ASSERT_TRUE(availability[0].roundTripMs.has_value());
    const uint32_t ms = *availability[0].roundTripMs;
    EXPECT_NE(recorder.FindText("EN LIGNE · " + std::to_string(ms) + " ms"), nullptr);
    // However the closed port's silence ends, ten seconds on the page's clock settle it.
    wired.ports.clock.now += 10.5;
    PollClientDevelopmentServers(wired.ctx);
    Draw();
    EXPECT_NE(recorder.FindText("HORS LIGNE"), nullptr);
    EXPECT_EQ(recorder.FindText("VÉRIFICATION..."), nullptr);
}

}  // namespace
