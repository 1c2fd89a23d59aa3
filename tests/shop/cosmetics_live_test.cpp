// The worn cosmetics on loopback: the real client controller with the real
// account and network adapters signs in at the account service's stand-in,
// joins the real zelmoran_server requiring accounts (whose redeem answer
// lists "calame" as owned), buys "calame" in the shop and the server
// publishes it for the player's slot.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "application/client/session/client_flows.h"
#include "application/client/tutorial/local_sessions.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/account_flow/live_server_fixture.h"
#include "tests/client/client_fakes.h"

namespace zm_cosmetics_live_test {

using application::CosmeticLoadout;
using application::MsgCosmeticRequest;
using application::client::internal::CanPlayPublic;
using application::client::internal::ClientContext;
using application::client::internal::ClientController;
using nlohmann::json;

// Bounds a run that never reaches its goal: 6000 frames with a 5 ms pause each give at least 30
// seconds before the client stops by itself.
constexpr int kMaxFrames = 6000;
constexpr auto kFramePause = std::chrono::milliseconds(5);
// The character colourway that opens at ten wins, and below it the robot appearance number that
// belongs to the item "calame".
constexpr int kSapphire = 12;
constexpr uint8_t kCalame = 7;

// The real connection, with a record of the cosmetics the client asked for.
class RecordingNetwork final : public application::ClientNetworkPort {
public:
    // Keeps a reference to the caller's list, so the list must outlive this object. The fixture
    // owns it, which lets a test read the requests after the client and its network are gone.
    explicit RecordingNetwork(std::vector<MsgCosmeticRequest>& sent)
        : inner_(infra::content::ClientOptions{}), sent_(sent) {}
    bool InitClient(const std::string& host, uint16_t port) override { return inner_.InitClient(host, port); }
    std::optional<uint32_t> RoundTripTimeMs() const override { return inner_.RoundTripTimeMs(); }
    application::MapTransferProgress LoadingProgress() const override { return inner_.LoadingProgress(); }
    void Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) override { inner_.Poll(timeoutMs, callbacks); }
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override {
        return inner_.Send(peer, message, reliable);
    }
    // Sends first and records after, since the byte count decides: a request that returned zero
    // bytes never left and is not listed. Only this path records; Send passes its messages on
    // without looking at them.
    uint64_t SendToServer(const application::NetworkMessage& message, bool reliable) override {
        const uint64_t bytes = inner_.SendToServer(message, reliable);
        if (const auto* request = std::get_if<MsgCosmeticRequest>(&message); request && bytes > 0) {
            sent_.push_back(*request);
        }
        return bytes;
    }
    void Flush() override { inner_.Flush(); }
    void Shutdown() override { inner_.Shutdown(); }

private:
    infra::adapters::ClientNetworkAdapter inner_;
    std::vector<MsgCosmeticRequest>& sent_;
};

// A braced list made of pairs that begin with a string becomes a JSON object, while json::array
// makes "items" a list holding one such object. The offer and the item inside it share the id
// "calame", and it is the item that gives the robot appearance.
json CalameOffer() {
    return {{"id", "calame"},
            {"name", "Calame"},
            {"description", "Une silhouette fine."},
            {"price", 300},
            {"items", json::array({{{"id", "calame"}, {"kind", "robot"}, {"name", "Calame"},
                                    {"description", "Une apparence du robot."}}})}};
}

// Exactly the number of wins the sapphire colourway asks for. The test puts this summary into the
// client context by hand, so the colourway unlocks at a moment it controls.
application::client::PlayerProfileSummary TenWins() {
    application::client::PlayerProfileSummary summary;
    summary.id = zm_account_test::kStandInPlayerId;
    application::client::PlayerLifetimeStatistics statistics;
    statistics.completed = 10;
    statistics.wins = 10;
    summary.statistics = statistics;
    return summary;
}

class ClientCosmeticsLive : public zm_account_test::LiveServerTest {
protected:
    void SetUp() override {
        LiveServerTest::SetUp();
        // The service tells the server which items the account owns.
        admission_.SetRedeemScript([this](const zm_test::ServiceRequest&, std::size_t) {
            zm_test::StandInTicket ticket;
            ticket.playerId = zm_account_test::kStandInPlayerId;
            ticket.displayName = zm_account_test::kStandInDisplayName;
            ticket.secret = service_.ticketSecret();
            ticket.extra = {{"cosmeticItems", json::array({"calame"})}};
            admission_.AddTicket(service_.ticketId(), ticket);
            return std::optional<zm_test::ServiceAnswer>();
        });
        // A balance of 1000 and one offer at 300, which leaves the 700 checked at the end.
        service_.SetShop(1000, json::array({CalameOffer()}));
    }

    // Runs the client, joined to the server as soon as it may play online,
    // until `done`.
    void RunClient(const std::function<bool(ClientContext&)>& done,
                   const std::function<void(ClientContext&)>& eachFrame) {
        // The adapters, fake ports and controller are locals declared before the application that
        // uses them, so they are destroyed after it. The callbacks capture them by reference and
        // must not be kept beyond this call.
        infra::adapters::AccountAdapterOptions options = Options();
        options.allowLoopback = true;
        infra::adapters::AccountAdapter account(options);
        infra::adapters::SteadyClockAdapter clock;
        zm_client_test::FakePorts ports;
        ClientController controller{nullptr, nullptr};
        bool joinStarted = false;
        // The run ends on either the frame cap or the condition, and nothing is returned to tell
        // which. The caller has to check for itself that its goal was reached.
        ports.runtime.frameCap = kMaxFrames;
        ports.runtime.quitWhen = [&] { return done(controller.Context()); };
        ports.runtime.onBeginFrame = [&](int) {
            ClientContext& ctx = controller.Context();
            // The choices are set before the join, so the first request already has to filter
            // them. The flag takes the result of the join, so an attempt that could not start is
            // made again on the next frame, and one that did is not repeated.
            if (!joinStarted && CanPlayPublic(ctx.accountState)) {
                ctx.menu.cosmetics.characterSkin = kSapphire;
                ctx.menu.cosmetics.robotAppearance = kCalame;
                ctx.menu.serverAddress = "127.0.0.1:" + std::to_string(port_);
                joinStarted = application::client::internal::JoinRemoteSession(ctx);
            }
            // Runs on frames before the join too, so the callback must test the client's state
            // before relying on a session.
            eachFrame(ctx);
            std::this_thread::sleep_for(kFramePause);
        };
        // The bundle starts with fakes; the clock, account and shop are then replaced by real
        // adapters, with one account adapter serving as both account and shop. The network is
        // handed over separately, and the application owns it.
        application::client::ClientPorts bundle = ports.Bundle();
        bundle.clock = &clock;
        bundle.account = &account;
        bundle.shop = &account;
        application::client::ClientApplication app(bundle, controller, std::make_unique<RecordingNetwork>(sent_));
        app.Run();
    }

    std::vector<MsgCosmeticRequest> sent_;
};

TEST_F(ClientCosmeticsLive, ABoughtAppearanceAndAnEarnedColourwayReachTheServerAndComeBackForTheSlot) {
    // The callback runs once per frame and cannot wait, so the scenario is a small state machine:
    // each step looks for its condition, saves what the checks need and moves on.
    enum class Step { Negotiating, Buying, AwaitingServer, Done };
    Step step = Step::Negotiating;
    std::vector<MsgCosmeticRequest> beforeUnlock;
    std::string purchaseMessage;
    int shownBalance = -1;
    bool shownOwned = false;
    CosmeticLoadout published;
    RunClient([&](ClientContext&) { return step == Step::Done; },
              [&](ClientContext& ctx) {
                  const application::client::ShopView& shop = ctx.shopState.view;
                  switch (step) {
                      case Step::Negotiating:
                          // Waiting for at least one sent request makes sure the locked state was
                          // really told to the server. The shop must also be loaded and idle
                          // before a purchase starts.
                          if (ctx.screen == 4 && ctx.session.cosmeticCapability == 5 && !sent_.empty() &&
                              shop.loaded && !shop.busy) {
                              // The copy is taken before anything unlocks, so later requests
                              // cannot mix with it. The ten wins are set before the purchase, so
                              // the request that follows it can carry both the colourway and the
                              // appearance.
                              beforeUnlock = sent_;
                              ctx.profileState.summary = TenWins();
                              application::client::MenuActions buy;
                              buy.shopOfferId = "calame";
                              buy.shopAmount = 300;
                              ctx.menu.currentPage = 15;
                              application::client::internal::HandleShopActions(ctx, buy);
                              step = Step::Buying;
                          }
                          break;
                      case Step::Buying:
                          // The purchase has been answered once the shop is no longer busy. Its
                          // message, balance and ownership are copied here because later shop
                          // reads may replace the view.
                          if (!shop.busy) {
                              purchaseMessage = shop.message;
                              shownBalance = shop.balance;
                              shownOwned = !shop.offers.empty() && shop.offers[0].owned;
                              step = Step::AwaitingServer;
                          }
                          break;
                      case Step::AwaitingServer: {
                          // The slot is tested for a negative value before the cast, which would
                          // otherwise turn it into a huge index. Waiting for appearance 7 passes
                          // over loadouts published earlier with appearance 0.
                          const int slot = ctx.session.localPlayerSlot;
                          if (slot >= 0 && ctx.hud.loadouts[static_cast<size_t>(slot)].robotAppearance == kCalame) {
                              published = ctx.hud.loadouts[static_cast<size_t>(slot)];
                              step = Step::Done;
                          }
                          break;
                      }
                      case Step::Done: break;
                  }
              });
    // Checked first because the run may have ended on the frame cap, which would leave the saved
    // values at their defaults. The server's error output goes with the failure.
    ASSERT_EQ(step, Step::Done) << server_->Err();
    ASSERT_FALSE(beforeUnlock.empty());
    // The menu already held colourway 12 and appearance 7 when these were sent, so the zeros show
    // the client filtering its own choice.
    for (const MsgCosmeticRequest& request : beforeUnlock) {
        EXPECT_EQ(request.version, 5);
        EXPECT_EQ(request.loadout.characterSkin, 0);  // no tenth win yet
        EXPECT_EQ(request.loadout.robotAppearance, 0);  // not owned in the shop yet
    }
    EXPECT_EQ(purchaseMessage, "Achat confirmé · Calame est dans ta collection.");
    // 1000 minus 300, seen both in the client's view and in the service's own account, so the
    // purchase was charged exactly once.
    EXPECT_EQ(shownBalance, 700);
    EXPECT_TRUE(shownOwned);
    EXPECT_EQ(service_.shopBalance(), 700);
    EXPECT_EQ(service_.shopOwned(), std::vector<std::string>{"calame"});
    // The purchase must cause at least one more request. The last one is read because it is the
    // client's final word, whatever was sent in between.
    ASSERT_GT(sent_.size(), beforeUnlock.size());
    EXPECT_EQ(sent_.back().loadout.characterSkin, kSapphire);
    EXPECT_EQ(sent_.back().loadout.robotAppearance, kCalame);
    // These values come from the loadout the server published for the slot, not from the menu, so
    // they prove the full round trip.
    EXPECT_EQ(published.characterSkin, kSapphire);
    EXPECT_EQ(published.robotAppearance, kCalame);
}

}  // namespace zm_cosmetics_live_test
