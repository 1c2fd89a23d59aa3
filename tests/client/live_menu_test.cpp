// The menu-like screens and the chat of the real controller, over the real
// network adapter, against the real server program.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "application/client/session/client_application.h"
#include "application/client/session/client_connection.h"
#include "bench/bots/server_runner.h"
#include "core/game_world.h"
#include "infra/adapters/client_network_adapter.h"
#include "tests/build_paths.h"
#include "tests/client/client_fakes.h"
#include "tests/client/screen_fakes.h"

namespace {

namespace fs = std::filesystem;
using namespace zm_client_test;
using application::client::internal::ClientController;

// Holds ENet's result until a test can assert it, since no test is running yet when this is set.
const int kMenuEnetReady = enet_initialize();

constexpr int kMenuMaxFrames = 6000;
// At least five real milliseconds pass per frame while the client's clock moves sixteen, so 60
// frames are 0.96 s for the client but may be little more than 0.3 s for the server.
constexpr auto kMenuFramePause = std::chrono::milliseconds(5);
// The client's clock moves by one frame time per frame, whatever the machine's speed.
constexpr double kFrameSeconds = 0.016;

struct MenuServer {
    bots::ServerRunner runner;
    fs::path folder;
    bool started = false;
    MenuServer() {
        started = bots::StartInTemporaryFolder(runner, fs::path(ZM_BINARY_DIR) / "server" / "zelmoran_server",
                                               "client-menu-live", 4, folder);
    }
    ~MenuServer() {
        runner.Stop(5.0);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// The real controller on scripted input and rendering; `eachFrame` sets the
// frame's presses before the client reads them.
struct MenuLiveClient {
    FakePorts ports;
    ScreenInput input;
    ScreenRender render;
    ClientController controller{nullptr, nullptr};
    std::function<bool(const ClientContext&)> done;
    std::function<void(ClientContext&, ScreenInput&)> eachFrame;
    int frames = 0;

    // Installs the hooks, then runs the client until done agrees or the frame cap is met. The
    // hooks hold a pointer to this object, so it has to stay in place while the client runs.
    void Run(uint16_t port) {
        ports.runtime.frameCap = kMenuMaxFrames;
        ports.runtime.quitWhen = [this] { return done && done(controller.Context()); };
        ports.runtime.onBeginFrame = [this, port](int frame) {
            frames = frame;
            ClientContext& ctx = controller.Context();
            ports.clock.now += kFrameSeconds;
            // The new input frame is opened before eachFrame, so that the presses made by the
            // script belong to this frame.
            input.NextFrame();
            if (frame == 1) application::client::internal::StartClientConnection(ctx, port);
            if (eachFrame) eachFrame(ctx, input);
            std::this_thread::sleep_for(kMenuFramePause);
        };
        auto network = std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
        application::client::ClientPorts bundle = ports.Bundle();
        // Scripted input and rendering take the place of the fakes in the bundle; the fake clock
        // stays, and the hook above moves it.
        bundle.input = &input;
        bundle.render = &render;
        application::client::ClientApplication app(bundle, controller, std::move(network));
        app.Run();
    }
    const ClientContext& Context() { return controller.Context(); }
};

TEST(ClientMenuLive, EscapeOnTheConnectingScreenReturnsToTheMenu) {
    ASSERT_EQ(kMenuEnetReady, 0);
    MenuServer server;
    ASSERT_TRUE(server.started);
    MenuLiveClient client;
    bool pressed = false;
    client.eachFrame = [&](ClientContext& ctx, ScreenInput& input) {
        // One press is enough, and the flag lets done tell a return to the menu from a menu seen
        // before connecting.
        if (ctx.screen == 2 && !pressed) {
            input.Press(UiKey::Escape);
            pressed = true;
        }
    };
    client.done = [&](const ClientContext& ctx) { return pressed && ctx.screen == 0; };
    client.Run(server.runner.Port());

    ASSERT_TRUE(pressed);
    EXPECT_EQ(client.Context().screen, 0);
    EXPECT_EQ(client.Context().statusMessage, "Connexion interrompue.");
    EXPECT_FALSE(client.Context().session.joined);
}

// What the match script does, in order.
enum class Step { Joining, Chatting, Watching, Paused, Leaving, Left };

TEST(ClientMenuLive, ChatsPausesAndLeavesAMatchBackToTheHomePage) {
    ASSERT_EQ(kMenuEnetReady, 0);
    MenuServer server;
    ASSERT_TRUE(server.started);
    MenuLiveClient client;
    Step step = Step::Joining;
    int sent = 0;
    // Raised before the switch, so the first frame after a reset to 0 reads 1. It is reset on
    // entering Watching and Paused, the two steps that read it.
    int stepFrames = 0;
    double chatStart = 0.0;
    double chatEnd = 0.0;
    bool refusedWhileConnected = false;
    uint32_t ackAtPause = 0;
    uint32_t ackBeforeLeaving = 0;
    // The server's acknowledgement of the local player's inputs, as the last snapshot says.
    const auto acked = [](const ClientContext& ctx) -> uint32_t {
        const auto* state = ctx.session.authoritative.world->TryGetPlayerState(ctx.session.localPlayerSlot);
        // A player absent from the snapshot's world counts as acknowledgement 0.
        return state != nullptr ? static_cast<uint32_t>(state->inputSequence) : 0;
    };
    bool pausedAndJoined = false;
    client.eachFrame = [&](ClientContext& ctx, ScreenInput& input) {
        ++stepFrames;
        switch (step) {
            case Step::Joining:
                // Screen 4 is not enough: while playEntryPending is set, the entry into play is
                // not finished, so chatting waits for both.
                if (ctx.screen == 4 && !ctx.playEntryPending) {
                    step = Step::Chatting;
                    chatStart = client.ports.clock.now;
                }
                break;
            case Step::Chatting:
                // One frame opens the line, the next types and sends.
                input.Press(UiKey::Enter);
                // Enter is pressed in each frame of this step, but text is typed only on an open
                // line. At two frames per message the ninth is typed 18 frames in: 18 x 0.016 =
                // 0.288 s on the client's clock, well under the second checked at the end.
                if (ctx.hud.chat.open) input.typed = "salut " + std::to_string(++sent);
                if (sent == 9 && ctx.hud.chat.open) {
                    chatEnd = client.ports.clock.now;
                    step = Step::Watching;
                    stepFrames = 0;
                }
                break;
            case Step::Watching:
                // Two frames after the ninth message the notice must be showing with the client
                // still in play: sending too fast is refused, not answered by a disconnection.
                if (stepFrames == 2) {
                    refusedWhileConnected =
                        ctx.hud.chat.notice == "Tu envoies trop vite. Patiente un instant." && ctx.screen == 4;
                }
                // A frame without a press lies between the two Escapes, at 60 and 62, so the
                // second is a press of its own.
                if (stepFrames == 60) {
                    input.Press(UiKey::Escape);  // closes the chat line
                } else if (stepFrames == 62) {
                    input.Press(UiKey::Escape);  // pauses
                    step = Step::Paused;
                    stepFrames = 0;
                }
                break;
            case Step::Paused:
                // The acknowledgement is read at frames 2 and 149. The 147 frames between them
                // take at least 735 ms of real time, which leaves the server room to take in more
                // inputs.
                if (stepFrames == 2) ackAtPause = acked(ctx);
                if (stepFrames == 149) {
                    ackBeforeLeaving = acked(ctx);
                    pausedAndJoined = ctx.screen == 3 && ctx.session.joined;
                }
                if (stepFrames == 150) {
                    step = Step::Leaving;
                    // Asks to leave through the overlay's own actions instead of changing the
                    // screen by hand. Installed after both readings, since leaving ends the
                    // session they look at.
                    client.render.onPause = [](MenuViewState&, int, PauseOverlayActions& actions) {
                        actions.leave = true;
                    };
                }
                break;
            case Step::Leaving:
                if (ctx.screen == 0) step = Step::Left;
                break;
            case Step::Left:
                break;
        }
    };
    client.done = [&](const ClientContext&) { return step == Step::Left; };
    client.Run(server.runner.Port());

    const ClientContext& ctx = client.Context();
    ASSERT_EQ(step, Step::Left) << "status: " << ctx.statusMessage;
    // The messages must fall within one second of the client's clock, or the refusal would say
    // little about sending too fast.
    EXPECT_LT(chatEnd - chatStart, 1.0);
    EXPECT_TRUE(refusedWhileConnected);
    EXPECT_TRUE(pausedAndJoined);
    // The idle input of the overlay keeps reaching the server.
    EXPECT_GT(ackBeforeLeaving, ackAtPause);
    // Leaving on purpose brings no message, unlike a connection broken off with Escape.
    EXPECT_TRUE(ctx.statusMessage.empty()) << ctx.statusMessage;
    EXPECT_EQ(ctx.screen, 0);
    EXPECT_EQ(ctx.menu.currentPage, 0);
    EXPECT_FALSE(ctx.session.joined);
    EXPECT_NE(std::find(client.render.draws.begin(), client.render.draws.end(), "pause"), client.render.draws.end());
}

}  // namespace
