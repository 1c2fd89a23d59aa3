// A ranked duel the service runs, end to end on loopback: the real client
// controller with the real account and network adapters queues through the
// HTTPS stand-in of the account service, which assigns it a match on the
// real zelmoran_server running as a managed worker for the stand-in game
// backend; a scripted account client is the other duellist. The client gets
// ready once, plays only while the round runs, lands on the result page and
// finds the match in its history after the profile refresh, and keeps the
// page when the worker sends everyone away.

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <variant>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/client/online/managed_match_flow.h"
#include "application/client/online/managed_result_history.h"
#include "application/client/online/profile_flow.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_application.h"
#include "application/client/session/client_controller.h"
#include "application/client/session/client_flows.h"
#include "infra/adapters/accounts/client/account_adapter.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/accounts/account_service_fixture.h"
#include "tests/client/client_fakes.h"
#include "tests/server/free_udp_port.h"
#include "tests/server/live_game_client.h"
#include "tests/server/server_process.h"
#include "tests/server/test_maps.h"
#include "tests/support/stand_in_account_service.h"
#include "tests/support/stand_in_game_backend.h"

namespace {

using application::client::internal::CanPlayPublic;
using application::client::internal::ClientContext;
using application::client::internal::ClientController;
using nlohmann::json;

// With the pause below, 12000 frames of 5 ms sleep for at least 60 seconds, which bounds a run
// whose end condition never holds.
constexpr int kMaxFrames = 12000;
constexpr auto kFramePause = std::chrono::milliseconds(5);
// The allocation, both tickets, the client's assignment and the history item all name the match by
// this id, so they have to share the constant.
constexpr char kMatchId[] = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
constexpr char kAllocationId[] = "6b7c8d9e-0f1a-4b2c-9d3e-4f5a6b7c8d9e";
// The backend script builds its command list anew for each request, so a command is sent
// repeatedly under the same fixed id.
constexpr char kPrepareId[] = "7c8d9e0f-1a2b-4c3d-8e4f-5a6b7c8d9e0f";
constexpr char kStartId[] = "8d9e0f1a-2b3c-4d4e-9f5a-6b7c8d9e0f1a";
constexpr char kResetId[] = "9e0f1a2b-3c4d-4e5f-8a6b-7c8d9e0f1a2b";
constexpr char kRivalId[] = "1b2c3d4e-5f6a-4b7c-9d8e-9f0a1b2c3d4e";
constexpr char kRivalTicket[] = "3d4e5f6a-7b8c-4d9e-9f0a-1b2c3d4e5f6a";
constexpr char kMode[] = "ranked_duel";

size_t CountKind(const std::vector<zm_test::PostedEvent>& events, const std::string& kind) {
    size_t count = 0;
    // An envelope without a kind reads as an empty string and adds nothing to the count of a named
    // kind.
    for (const zm_test::PostedEvent& event : events) count += event.envelope.value("kind", "") == kind;
    return count;
}

// Holds the members that prepare, start and reset have in common; Prepare puts the allocation on
// top.
json Command(const char* id, const char* action) {
    return {{"commandId", id}, {"action", action}, {"allocationId", kAllocationId}};
}

// Rounds of two seconds between the signed-in player and the rival.
json Prepare(int rounds) {
    // Both duellists have to be listed here under the ids their tickets carry. The roster's two
    // entries match the capacity of 2 below and the one the worker is started with.
    json roster = json::array({json{{"playerId", zm_account_test::kStandInPlayerId}}, json{{"playerId", kRivalId}}});
    json command = Command(kPrepareId, "prepare");
    command["allocation"] = {{"instanceId", zm_test::kStandInServerId},
                             {"matchId", kMatchId},
                             {"allocationId", kAllocationId},
                             {"mode", kMode},
                             {"capacity", 2},
                             {"roster", roster},
                             {"rules",
                              {{"rounds", rounds},
                               {"roundSeconds", 2},
                               {"killLimit", 5},
                               {"matchSeconds", 600},
                               {"reconnectSeconds", 30},
                               {"pauseOnDisconnect", true}}}};
    return command;
}

// The ticket members that bind a join to this match on this worker.
json MatchScope() {
    // Used for the client's ticket and the rival's alike. The ids repeat those in Prepare, so a
    // change to one of the two has to be made in the other as well.
    return {{"serverId", zm_test::kStandInServerId},
            {"instanceId", zm_test::kStandInServerId},
            {"matchId", kMatchId},
            {"allocationId", kAllocationId},
            {"scope", "match:join"}};
}

json HistoryItem() {
    // Rank 1 gets the single round win and rank 2 none. These figures are fixed and not taken from
    // the match played; the test asks only whether the item is found.
    const auto participant = [](const std::string& id, int rank) {
        return json{{"playerId", id},    {"rank", rank},        {"eliminations", 0}, {"roundWins", rank == 1 ? 1 : 0},
                    {"forfeit", false}, {"ratingDelta", 11.5}, {"deaths", 0}};
    };
    return {{"id", kMatchId},
            {"mode", kMode},
            {"state", "completed"},
            {"createdAt", "2026-12-17T11:58:00.000Z"},
            {"startedAt", "2026-12-17T11:58:30.000Z"},
            {"endedAt", "2026-12-17T11:59:00.000Z"},
            {"reason", "rounds"},
            {"participants",
             json::array({participant(zm_account_test::kStandInPlayerId, 1), participant(kRivalId, 2)})}};
}

// The client's network adapter, watched: what it sends and in which state
// of the managed match.
class WatchedNetwork final : public application::ClientNetworkPort {
public:
    // Takes ownership of the inner adapter but only refers to the controller, which therefore has
    // to outlive this object. PlayMatch declares the controller before the network and the
    // application for that.
    WatchedNetwork(std::unique_ptr<application::ClientNetworkPort> inner, const ClientController& controller)
        : inner_(std::move(inner)), controller_(controller) {}

    bool InitClient(const std::string& host, uint16_t port) override { return inner_->InitClient(host, port); }
    std::optional<uint32_t> RoundTripTimeMs() const override { return inner_->RoundTripTimeMs(); }
    application::MapTransferProgress LoadingProgress() const override { return inner_->LoadingProgress(); }
    void Poll(int timeoutMs, const application::NetworkCallbacks& callbacks) override {
        inner_->Poll(timeoutMs, callbacks);
    }
    // Watching comes before forwarding, so what is recorded is the client's state at the moment it
    // decided to send.
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override {
        Watch(message);
        return inner_->Send(peer, message, reliable);
    }
    uint64_t SendToServer(const application::NetworkMessage& message, bool reliable) override {
        Watch(message);
        return inner_->SendToServer(message, reliable);
    }
    void Flush() override { inner_->Flush(); }
    void Shutdown() override { inner_->Shutdown(); }

    int readies = 0;
    int inputsInPlay = 0;     // sent while the round ran
    int inputsBlocked = 0;    // sent in play while the match was not in a round
    // Stays -1 if no ready was sent, or if the view held no match state when the first one went
    // out.
    int phaseOfFirstReady = -1;

private:
    void Watch(const application::NetworkMessage& message) {
        const ClientContext& ctx = controller_.Context();
        const auto& managed = ctx.managedMatch;
        if (std::holds_alternative<application::MsgManagedClientReady>(message)) {
            // The old count is compared, so only the first ready records a phase while later ones
            // still raise the count.
            if (readies++ == 0 && managed.view.state) phaseOfFirstReady = managed.view.state->phase;
        }
        // A batch counts as one send, however many inputs it holds.
        const bool input = std::holds_alternative<application::MsgInput>(message) ||
                           std::holds_alternative<application::MsgInputBatch>(message);
        // The priming input before play synchronises the arena; it is not play.
        if (!input || ctx.screen != 4) return;
        if (application::client::internal::ManagedGameplayBlocked(managed)) {
            ++inputsBlocked;
        } else {
            ++inputsInPlay;
        }
    }

    std::unique_ptr<application::ClientNetworkPort> inner_;
    const ClientController& controller_;
};

class ManagedDuelLive : public zm_account_test::AccountServiceTest {
protected:
    void SetUp() override {
        // The static makes ENet initialise once per process, although SetUp runs for every test;
        // the stored result is still checked each time.
        static const int enetReady = enet_initialize();
        ASSERT_EQ(enetReady, 0);
        ASSERT_TRUE(zm_test::WriteSmallTileMap(temp_.path() / "arena.zmmap", true));
        // The config file gets a port of its own. The client and the rival use gamePort_, which
        // the worker receives through its environment.
        const uint16_t configPort = zm_test::FreeUdpPort();
        gamePort_ = zm_test::FreeUdpPort();
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before the worker starts.
        std::ofstream(temp_.path() / "c.json") << "{\"port\": " << configPort << ", \"map\": \"arena.zmmap\"}";

        // The worker redeems the ticket the client was given for this match.
        admission_.SetRedeemScript([this](const zm_test::ServiceRequest&, std::size_t) {
            // Built when the worker redeems, so the id and secret are the ones the account service
            // holds at that moment.
            zm_test::StandInTicket ticket;
            ticket.playerId = zm_account_test::kStandInPlayerId;
            ticket.displayName = zm_account_test::kStandInDisplayName;
            ticket.secret = service_.ticketSecret();
            ticket.extra = MatchScope();
            admission_.AddTicket(service_.ticketId(), ticket);
            // The empty optional supplies no scripted answer; the ticket has already been added by
            // this point.
            return std::optional<zm_test::ServiceAnswer>();
        });
        // Kept as a member because StepRival computes its proof from this same secret. The fields
        // are filled in before AddTicket hands the ticket over.
        rivalTicket_.playerId = kRivalId;
        rivalTicket_.displayName = "Kai";
        rivalTicket_.secret.fill(9);
        rivalTicket_.extra = MatchScope();
        admission_.AddTicket(kRivalTicket, rivalTicket_);

        // The backend prepares the match, starts it once both are in and
        // resets the worker after the result.
        backend_.SetAssignmentScript([this](const zm_test::AssignmentRequest&, size_t) {
            // The script keeps no state and derives its answer from the events posted so far. With
            // none it sends prepare; after two player_connected events, prepare and start; after
            // match_finished, only reset.
            const std::vector<zm_test::PostedEvent> events = backend_.Events();
            json commands = json::array();
            if (CountKind(events, "match_finished") > 0) {
                commands.push_back(Command(kResetId, "reset"));
            } else {
                commands.push_back(Prepare(rounds_));
                if (CountKind(events, "player_connected") >= 2) commands.push_back(Command(kStartId, "start"));
            }
            return zm_test::ScriptedAnswer{200, json{{"commands", commands}}.dump(), 0};
        });

        server_ = std::make_unique<zm_test::ServerProcess>(
            temp_.path(), std::vector<std::string>{"c.json"},
            std::map<std::string, std::string>{{"ZELMORAN_MANAGED", "1"},
                                               {"ZELMORAN_REQUIRE_ACCOUNTS", "1"},
                                               {"ZELMORAN_DIAGNOSTIC_LOOPBACK", "1"},
                                               {"ZELMORAN_GAME_SERVER_ID", zm_test::kStandInServerId},
                                               {"ZELMORAN_GAME_SERVER_SECRET", zm_test::kStandInSecret},
                                               {"ZELMORAN_API_ORIGIN", admission_.origin()},
                                               {"ZELMORAN_GAME_BACKEND_ORIGIN", backend_.origin()},
                                               {"ZELMORAN_GAME_STATE_DIRECTORY", (temp_.path() / "state").string()},
                                               {"ZELMORAN_MANAGED_MODE", kMode},
                                               {"ZELMORAN_MANAGED_CAPACITY", "2"},
                                               {"ZELMORAN_GAME_PORT", std::to_string(gamePort_)}});
        // Waits until the worker reports that it runs, so no client connects too early. A fatal
        // failure in SetUp makes GoogleTest skip the test body, and the worker's output is then
        // printed as the clue.
        ASSERT_TRUE(server_->WaitForOutput("[Server] Running at 50 Hz")) << server_->Out() << server_->Err();
        StoreSignIn();
        // The match itself comes later: PlayMatch calls Assign once the client's queue entry
        // shows.
        service_.SetManaged(true, nullptr);
    }

    // Reads gamePort_, so it is only meaningful after SetUp has picked the port.
    json Assignment() const {
        return {{"matchId", kMatchId},
                {"instanceId", zm_account_test::kStandInGameServerId},
                {"allocationId", kAllocationId},
                {"mode", kMode},
                {"state", "ready"},
                {"address", "127.0.0.1"},
                {"port", gamePort_},
                {"reconnectUntil", nullptr}};
    }

    // The rival signs in with its ticket and answers the first state it sees.
    void StepRival() {
        // Called once per frame and moves the rival on as far as it can: connect, hello, proof,
        // ready. A failed connect returns early and is tried again on the next frame.
        if (!rivalConnected_) {
            rivalConnected_ = rival_.Connect(gamePort_);
            if (!rivalConnected_) return;
            rival_.Send(zm_test::Capability(3));
            rival_.Send(zm_test::Capability(4));
            rival_.Send(application::MsgAccountHello{});
        }
        // Has to run on every frame, even after the last step, to keep the rival's connection
        // served until the run ends.
        rival_.Service();
        if (!rivalProved_) {
            // Nothing happens until the challenge has come in. The flag limits the rival to one
            // proof, though this is reached on every frame.
            if (const auto challenge = rival_.Last<application::MsgAccountChallenge>()) {
                application::MsgAccountProof proof;
                proof.ticketId = kRivalTicket;
                proof.proof = zm_test::StandInProof(kRivalTicket, challenge->serverId, rivalTicket_.secret,
                                                    challenge->challenge);
                rival_.Send(proof);
                rivalProved_ = true;
            }
        }
        if (!rivalReady_) {
            if (const auto seen = rival_.Last<application::MsgManagedMatchState>()) {
                // Generation and allocation are echoed from the state received, so the ready
                // refers to the map the worker announced.
                rival_.Send(application::MsgManagedClientReady{seen->mapGeneration, seen->allocationId});
                rivalReady_ = true;
            }
        }
    }

    // One run of the real client controller: it signs in, searches the
    // duel, is assigned the match and plays it with the rival until `done`
    // holds (or the frame cap). `frame` runs at the start of every frame,
    // `network` may wrap the client's network adapter and `after` reads the
    // controller once the run is over.
    struct MatchRun {
        // The one member a run must set: it is called without a check, and an empty std::function
        // would throw. The others are tested before use and may stay empty.
        std::function<bool(const ClientContext&)> done;
        std::function<void(ClientController&)> frame;
        std::function<std::unique_ptr<application::ClientNetworkPort>(std::unique_ptr<application::ClientNetworkPort>,
                                                                        const ClientController&)>
            network;
        std::function<void(const ClientController&)> after;
    };
    // Puts the real account, profile, clock and network adapters into a bundle of fakes and drives
    // the client from the frame callback. Everything is local to this call, so a test that needs
    // the controller's final state has to copy it in `after`.
    void PlayMatch(const MatchRun& run) {
        infra::adapters::AccountAdapterOptions options = Options();
        options.allowLoopback = true;
        infra::adapters::AccountAdapter account(options);
        application::client::ProfileFrameHistoryPort profile(account);
        infra::adapters::SteadyClockAdapter clock;
        zm_client_test::FakePorts ports;
        ClientController controller{nullptr, nullptr};
        bool searched = false;
        bool assigned = false;
        bool sawPlay = false;
        ports.runtime.frameCap = kMaxFrames;
        ports.runtime.quitWhen = [&] { return run.done(controller.Context()); };
        ports.runtime.onBeginFrame = [&](int) {
            ClientContext& ctx = controller.Context();
            // The page is set again on every frame at screen 0 until a search has started.
            if (ctx.screen == 0 && !searched) ctx.menu.currentPage = 2;
            // A search needs both an account that may play publicly and a first matchmaking
            // snapshot; until then the frame passes without one.
            if (!searched && CanPlayPublic(ctx.accountState) && ctx.matchmakingState.view.snapshotReceived) {
                application::client::MenuActions actions;
                actions.matchmakingQueue = kMode;
                actions.joinMatchmaking = true;
                application::client::internal::HandleMatchmakingActions(ctx, actions);
                // Taken from the view rather than set to true, so a request that did not make
                // matchmaking busy is repeated on the next frame.
                searched = ctx.matchmakingState.view.busy;
            }
            // Waiting for the queue entry makes the client pass through the queued state before it
            // is given the match, and the flag assigns it only once.
            if (searched && !assigned && ctx.matchmakingState.view.snapshot.queue) {
                service_.Assign(Assignment());
                assigned = true;
            }
            // Latched, so the rival starts only after the client has reached the arena and is
            // still served after the client has left it. Since start needs two connected players,
            // the client waits alone for some frames, which the first test relies on.
            if (ctx.screen == 4) sawPlay = true;
            if (sawPlay) StepRival();
            if (run.frame) run.frame(controller);
            // Gives the worker process real time between frames; without it the frame cap could
            // run out before the rounds do.
            std::this_thread::sleep_for(kFramePause);
        };
        application::client::ClientPorts bundle = ports.Bundle();
        // The bundle takes plain pointers to these locals. They are declared before the
        // application and so are destroyed after it. One account adapter serves both sign-in and
        // matchmaking, and the profile port wraps the same adapter.
        bundle.clock = &clock;
        bundle.account = &account;
        bundle.matchmaking = &account;
        bundle.playerProfile = &profile;
        std::unique_ptr<application::ClientNetworkPort> network =
            std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
        // Wrapping has to happen here, before the application takes ownership of the adapter.
        if (run.network) network = run.network(std::move(network), controller);
        application::client::ClientApplication app(bundle, controller, std::move(network));
        // Returns when `done` holds or the frame cap is reached. The cap alone is no failure here,
        // so the tests check for themselves how far the run came.
        app.Run();
        EXPECT_TRUE(assigned) << controller.Context().statusMessage << " / "
                              << controller.Context().matchmakingState.view.error;
        // The application and its network adapter still exist at this point, so `after` may read a
        // wrapper through a plain pointer.
        if (run.after) run.after(controller);
    }

    int rounds_ = 1;
    // The worker redeems tickets here, while the client talks to the base fixture's service_. That
    // is why SetUp carries the client's ticket over from one to the other.
    zm_test::StandInAccountService admission_;
    zm_test::StandInGameBackend backend_{zm_test::kStandInServerId};
    std::unique_ptr<zm_test::ServerProcess> server_;
    uint16_t gamePort_ = 0;
    zm_test::StandInTicket rivalTicket_;
    zm_test::LiveGameClient rival_;
    bool rivalConnected_ = false;
    bool rivalProved_ = false;
    bool rivalReady_ = false;
};

TEST_F(ManagedDuelLive, TheDuelIsPlayedInItsRoundAndEndsOnTheResultPageWithTheMatchInTheHistory) {
    bool sawPlay = false;
    int framesWaitingInArena = 0;
    bool historyServed = false;
    bool sentAway = false;
    int screen = -1;
    int page = -1;
    std::string status;
    application::client::MatchOutcome outcome = application::client::MatchOutcome::None;
    std::optional<application::MsgManagedMatchState> finalState;
    bool foundInHistory = false;
    WatchedNetwork* watched = nullptr;
    // False while no match state has arrived. It serves both as part of the end condition and for
    // the final check.
    const auto listed = [&](const ClientContext& ctx) {
        const auto& state = ctx.managedMatch.view.state;
        return state && application::client::internal::FindManagedResultHistory(
                            *state, application::client::internal::BuildPlayerProfileView(ctx.profileState)) != nullptr;
    };
    MatchRun run;
    // All three are needed: the worker has been reset, the client has left the session, and the
    // match is in the refreshed history. Stopping at the result would miss whether the page
    // survives being sent away.
    run.done = [&](const ClientContext& ctx) { return sentAway && !ctx.session.joined && listed(ctx); };
    run.frame = [&](ClientController& controller) {
        const ClientContext& ctx = controller.Context();
        if (ctx.screen == 4) sawPlay = true;
        // In the arena before the round starts: the window the block covers.
        if (ctx.screen == 4 && application::client::internal::ManagedGameplayBlocked(ctx.managedMatch)) {
            ++framesWaitingInArena;
        }
        // The service records the match once its result is in.
        if (!historyServed && application::client::internal::HasManagedResult(ctx.managedMatch)) {
            // Served only once the result is in, so a profile loaded earlier cannot contain the
            // match and finding it takes a later refresh.
            service_.SetHistory(json::array({HistoryItem()}));
            historyServed = true;
        }
        // Prepare, start and reset make three, and reset is handed out only after match_finished.
        // This counts on one command_applied per command, however often the script repeats it.
        if (CountKind(backend_.Events(), "command_applied") >= 3) sentAway = true;
    };
    run.network = [&](std::unique_ptr<application::ClientNetworkPort> inner, const ClientController& controller) {
        auto network = std::make_unique<WatchedNetwork>(std::move(inner), controller);
        // Ownership moves on to the application. The pointer is good until PlayMatch returns, so
        // the counters are read in `after` and not below.
        watched = network.get();
        return std::unique_ptr<application::ClientNetworkPort>(std::move(network));
    };
    run.after = [&](const ClientController& controller) {
        const ClientContext& ctx = controller.Context();
        screen = ctx.screen;
        page = ctx.menu.currentPage;
        status = ctx.statusMessage;
        outcome = ctx.managedMatch.view.outcome;
        // Copied, because the controller is gone once PlayMatch returns.
        if (ctx.managedMatch.view.state) finalState = *ctx.managedMatch.view.state;
        foundInHistory = listed(ctx);
        // A fatal assertion leaves only this lambda, so the HasFailure check after PlayMatch is
        // what stops the test.
        ASSERT_NE(watched, nullptr);
        EXPECT_EQ(watched->readies, 1);
        EXPECT_NE(watched->phaseOfFirstReady, 2);
        EXPECT_GT(watched->inputsInPlay, 0);
        EXPECT_EQ(watched->inputsBlocked, 0);
    };
    PlayMatch(run);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(sawPlay) << status << "\n" << server_->Err();
    // Shows that there was a waiting window in the arena; without one, zero blocked inputs would
    // prove nothing.
    EXPECT_GT(framesWaitingInArena, 0);
    EXPECT_TRUE(sentAway) << server_->Err();
    EXPECT_EQ(screen, 0);
    EXPECT_EQ(page, 13);
    EXPECT_EQ(status, "");
    ASSERT_TRUE(finalState) << server_->Err();
    EXPECT_EQ(finalState->phase, application::kManagedPhaseFinished);
    EXPECT_EQ(finalState->allocationId, kAllocationId);
    // The outcome is the local participant's own placement.
    const application::NetManagedMatchParticipant* local = nullptr;
    // Only the first participantCount entries are looked at, not the whole array.
    for (size_t i = 0; i < finalState->participantCount; ++i) {
        if (finalState->participants[i].playerId == zm_account_test::kStandInPlayerId) local = &finalState->participants[i];
    }
    ASSERT_NE(local, nullptr);
    EXPECT_NE(outcome, application::client::MatchOutcome::None);
    // Both sides are booleans that must agree, so the test need not know who won. Placement 2
    // without a forfeit requires Defeat; placement 1, or a forfeit at any placement, requires some
    // other outcome.
    EXPECT_EQ(outcome == application::client::MatchOutcome::Defeat, local->placement != 1 && !local->forfeited);
    EXPECT_TRUE(foundInHistory);
    EXPECT_GE(service_.CallsTo("/v1/multiplayer/history"), 1u);
}

// Three rounds run out with nobody defeated: each ends in a draw, whose
// banner shows while its round is over and is gone once the next round has
// begun, however long the frames of the round's end were.
class ManagedDuelThreeRounds : public ManagedDuelLive {
protected:
    void SetUp() override {
        // Set before the base SetUp starts the worker, because the first prepare command may be
        // built from it as soon as the worker asks.
        rounds_ = 3;
        ManagedDuelLive::SetUp();
    }
};

TEST_F(ManagedDuelThreeRounds, ARoundsBannerEndsWhenTheNextRoundBegins) {
    int roundsEnded = 0;
    int drawBanners = 0;
    int framesInLaterRounds = 0;
    int bannerFramesInLaterRounds = 0;
    bool wasOver = false;
    std::optional<application::MsgManagedMatchState> last;
    MatchRun run;
    // Ends at the result, without waiting for the history or the reset.
    run.done = [](const ClientContext& ctx) { return application::client::internal::HasManagedResult(ctx.managedMatch); };
    run.frame = [&](ClientController& controller) {
        const ClientContext& ctx = controller.Context();
        // Frames outside the arena or without a world are skipped and leave wasOver as it was, so
        // a gap does not count as a change of round.
        if (ctx.screen != 4 || !ctx.session.authoritative.world) return;
        const bool over = ctx.session.authoritative.roundOver;
        const bool shown = ctx.hud.bannerSeconds > 0.0f && !ctx.hud.bannerText.empty();
        // Counts the change and not the frames: over read as false, true, true, false, true gives
        // 2.
        if (over && !wasOver) ++roundsEnded;
        // Counts frames that show the banner, not rounds. The comparison uses the displayed text,
        // so a new wording has to be changed here too.
        if (over && shown && ctx.hud.bannerText == "ÉGALITÉ") ++drawBanners;
        // The first round is left out, as no earlier banner could have stayed on into it.
        if (!over && roundsEnded > 0) {
            ++framesInLaterRounds;
            if (shown) ++bannerFramesInLaterRounds;
        }
        // Updated last, since the check for a newly ended round above needs the previous frame's
        // value.
        wasOver = over;
    };
    run.after = [&](const ClientController& controller) {
        if (const auto& state = controller.Context().managedMatch.view.state) last = *state;
    };
    PlayMatch(run);
    ASSERT_TRUE(last) << server_->Err();
    EXPECT_EQ(last->phase, application::kManagedPhaseFinished);
    EXPECT_EQ(last->endReason, "rounds");
    // The same number that the fixture put into rounds_, come back through the worker's final
    // state.
    EXPECT_EQ(last->rounds, 3u);
    // The last round's end may come with the result, which ends the run.
    EXPECT_GE(roundsEnded, 2) << server_->Err();
    EXPECT_GT(drawBanners, 0) << "no round ended in a draw's banner";
    // Guards the next check: zero banner frames mean something only if frames of later rounds were
    // seen.
    EXPECT_GT(framesInLaterRounds, 0) << "no frame of rounds 2 and 3 was seen";
    EXPECT_EQ(bannerFramesInLaterRounds, 0) << "of " << framesInLaterRounds << " frames of rounds 2 and 3";
}

}  // namespace
