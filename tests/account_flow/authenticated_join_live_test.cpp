// The whole authenticated join on loopback: the real client controller with
// the real account and network adapters, the stand-in account service the
// client signs in with, and the real zelmoran_server requiring accounts,
// which redeems the client's proof with the stand-in of the service's server
// endpoints.

#include <enet/enet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "application/client/session/client_flows.h"
#include "application/client/tutorial/local_sessions.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/account_flow/live_server_fixture.h"
#include "tests/account_flow/status_texts.h"
#include "tests/client/client_fakes.h"
#include "tests/server/server_process.h"

namespace {

using application::client::internal::CanPlayPublic;
using application::client::internal::ClientContext;
using application::client::internal::ClientController;

// Bounds a run whose end condition never comes true: 6000 frames, each with a 5 ms pause, add up
// to at least 30 seconds of waiting.
constexpr int kMaxFrames = 6000;
constexpr auto kFramePause = std::chrono::milliseconds(5);
using zm_account_flow_test::kAccountChanged;
using zm_account_flow_test::kForeignServer;

// Everything the process writes to its standard output and error while it lives.
class CapturedOutput {
public:
    // Both streams are flushed before the descriptors are swapped, so text buffered earlier still
    // goes to the original output and not into the capture. The duplicates of descriptors 1 and 2
    // are what Finish() needs to put the streams back.
    explicit CapturedOutput(const std::filesystem::path& file) : file_(file) {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        // One open serves both streams, so they share a single file offset and their writes follow
        // one another instead of overwriting each other. Once 1 and 2 refer to the file, the extra
        // descriptor can be closed.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        ::close(fd);
    }
    // Restores the streams and gives what was written.
    std::string Finish() {
        // Text still in the stdio buffers has to reach the file before the descriptors are
        // switched back, or it would appear on the original streams and be missing from the
        // returned log. Call this once: it closes the saved descriptors.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        ::close(savedOut_);
        ::close(savedErr_);
        return zm_test::ReadText(file_);
    }

private:
    std::filesystem::path file_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Each test calls RunClient once and then checks the fields it fills in, because the controller,
// the application and the adapters are gone by the time it returns.
class AuthenticatedJoinLive : public zm_account_test::LiveServerTest {
protected:
    // Runs the client until `done`: signed in from the stored sign-in, it joins
    // the server by its typed address as soon as it may play online.
    void RunClient(const std::function<bool(ClientContext&)>& done,
                   const std::function<void(ClientContext&)>& eachFrame = nullptr) {
        infra::adapters::AccountAdapterOptions options = Options();
        options.allowLoopback = true;
        // The capture surrounds the inner block, so whatever the application and the adapters
        // print while being destroyed is also part of the log that is searched for secrets.
        CapturedOutput captured(temp_.path() / "client.log");
        {
            // Declared before the application, which works with pointers to the account and the
            // clock: locals are destroyed in reverse order, so both outlive it.
            infra::adapters::AccountAdapter account(options);
            infra::adapters::SteadyClockAdapter clock;
            zm_client_test::FakePorts ports;
            ClientController controller{nullptr, nullptr};
            ports.runtime.frameCap = kMaxFrames;
            ports.runtime.quitWhen = [&] { return done(controller.Context()); };
            ports.runtime.onBeginFrame = [&](int) {
                ClientContext& ctx = controller.Context();
                // The join is tried in every frame in which online play is allowed until
                // JoinRemoteSession returns true. From then on the flag blocks a second attempt,
                // so a client that falls back to the menu stays there.
                if (!joinStarted_ && CanPlayPublic(ctx.accountState)) {
                    ctx.menu.serverAddress = "127.0.0.1:" + std::to_string(port_);
                    joinStarted_ = application::client::internal::JoinRemoteSession(ctx);
                }
                // Latched, because screen_ only holds the last screen: this tells a match that was
                // entered and left from one that was never entered.
                if (ctx.screen == 4) sawPlay_ = true;
                // Runs after the join step and before `done` is asked about the state it leaves,
                // so a test can act on the context from inside the loop.
                if (eachFrame) eachFrame(ctx);
                std::this_thread::sleep_for(kFramePause);
            };
            // The bundle starts out as the fakes; only the clock and the account are replaced by
            // real adapters, and the real network adapter is passed to the application separately.
            application::client::ClientPorts bundle = ports.Bundle();
            bundle.clock = &clock;
            bundle.account = &account;
            auto network = std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
            application::client::ClientApplication app(bundle, controller, std::move(network));
            app.Run();
            // The screen and the status text are copied here, since the controller that owns the
            // context ends with this block.
            const ClientContext& ctx = controller.Context();
            screen_ = ctx.screen;
            status_ = ctx.statusMessage;
        }
        clientLog_ = captured.Finish();
    }

    // The client's, the server's and the log of the whole run: no secret the
    // service handed out may appear in any of them.
    void ExpectNoSecretInTheLogs() {
        const std::string logs = clientLog_ + server_->Out() + server_->Err();
        const std::vector<std::string> secrets = service_.Secrets();
        // Keeps the check from passing on nothing: with an empty list the loop below would compare
        // no secret at all.
        ASSERT_GE(secrets.size(), 2u);
        for (const std::string& secret : secrets) EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
        const std::string ticketHex = infra::adapters::accounts::Hex(service_.ticketSecret());
        EXPECT_EQ(logs.find(ticketHex), std::string::npos);
    }

    bool joinStarted_ = false;
    bool sawPlay_ = false;
    int screen_ = -1;
    std::string status_;
    std::string playName_;  // the local player's name as the server published it
    std::string clientLog_;
};

// The fallback is the empty string, so an empty result means that no name is known for the local
// slot yet.
std::string LocalName(const ClientContext& ctx) {
    return std::string(application::client::IdentityName(ctx.session.identities.table, ctx.session.localPlayerSlot, ""));
}

TEST_F(AuthenticatedJoinLive, ASignedInPlayerIsWelcomedUnderTheAccountsNameAfterOneRedeemedProof) {
    // Counts the frames in play that have a name. The run ends at the fourth one (4 > 3), so the
    // client has stayed in the match for a few frames and not just touched it.
    int framesInPlay = 0;
    RunClient([&](ClientContext& ctx) {
        // The screen alone is not enough: the run goes on until the identity table also holds a
        // name for the local slot, which is the value compared below.
        if (ctx.screen == 4 && !LocalName(ctx).empty()) {
            playName_ = LocalName(ctx);
            return ++framesInPlay > 3;
        }
        return false;
    });
    EXPECT_TRUE(joinStarted_);
    EXPECT_EQ(screen_, 4) << status_ << "\n" << clientLog_ << server_->Err();
    EXPECT_EQ(playName_, zm_account_test::kStandInDisplayName);
    EXPECT_EQ(service_.CallsTo("/v1/game/join-tickets"), 1u);
    // An assertion that stops the test, because the next line reads the first request.
    ASSERT_EQ(admission_.RequestCount(kRedeemPath), 1u);
    EXPECT_EQ(admission_.Requests().at(0).body.value("ticketId", ""), service_.ticketId());
    ExpectNoSecretInTheLogs();
}

TEST_F(AuthenticatedJoinLive, AServerThatIsNotTheOneTheTicketNamesIsRefused) {
    // The service's answer names a server id other than the running server's own, so the challenge
    // the client receives does not match the id it expects.
    const nlohmann::json other = {{"serverId", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}, {"managed", false}};
    service_.Script("GET /v1/game/servers/resolve", {{200, other.dump(), 0}});
    // The client is on screen 0 before it joins as well, so the end condition also needs a started
    // join and a status text.
    RunClient([&](ClientContext& ctx) { return joinStarted_ && ctx.screen == 0 && !ctx.statusMessage.empty(); });
    EXPECT_TRUE(joinStarted_);
    EXPECT_EQ(screen_, 0);
    EXPECT_EQ(status_, kForeignServer);
    EXPECT_FALSE(sawPlay_);
    // No redemption request at all: the client gave up before any proof reached the service's
    // server side.
    EXPECT_EQ(admission_.RequestCount(kRedeemPath), 0u);
    ExpectNoSecretInTheLogs();
}

TEST_F(AuthenticatedJoinLive, SigningOutDuringTheMatchEndsItWithTheAccountChangeText) {
    bool signedOut = false;
    // `signedOut` is part of the condition because screen 0 is also where the run begins; without
    // it the run could end before the match.
    RunClient([&](ClientContext& ctx) { return signedOut && ctx.screen == 0; },
              [&](ClientContext& ctx) {
                  // The flag makes the sign-out happen in the first frame in play only, which the
                  // single logout call expected below depends on.
                  if (ctx.screen == 4 && !signedOut) {
                      application::client::MenuActions actions;
                      actions.signOut = true;
                      application::client::internal::HandleAccountActions(ctx, actions);
                      signedOut = true;
                  }
              });
    // If the match was never reached, nobody signed out and the checks below would say nothing
    // about it, so the test stops here and prints the status and the log.
    ASSERT_TRUE(signedOut) << status_ << "\n" << clientLog_;
    EXPECT_EQ(screen_, 0);
    EXPECT_EQ(status_, kAccountChanged);
    EXPECT_EQ(service_.CallsTo("/v1/game/logout"), 1u);
    ExpectNoSecretInTheLogs();
}

}  // namespace
