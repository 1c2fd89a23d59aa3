// The development server page's flow over a scripted account, a recording
// probe and a hand-moved clock.

#include <gtest/gtest.h>

#include <deque>

#include "application/client/online/online_steps.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/server_probe_port.h"
#include "tests/account_flow/scripted_account.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_account_flow_test;
using namespace application::client::internal;
using zm_client_test::WiredContext;

constexpr const char* kTimedOut = "La liste met trop de temps à répondre. Tu peux réessayer.";

// Stands in for the network probe: it contacts no address, records each round it is asked to begin
// and returns the results a test has queued.
class RecordingProbe final : public ServerProbePort {
public:
    std::vector<std::pair<uint64_t, std::vector<std::string>>> begun;
    int cancels = 0;
    std::deque<ServerProbeResult> results;
    void Begin(uint64_t requestId, const std::vector<std::string>& addresses) override {
        begun.emplace_back(requestId, addresses);
    }
    void Cancel() override { ++cancels; }
    // Gives one result per call, oldest first, and nullopt once the queue is empty, so a caller
    // that wants several has to ask repeatedly.
    std::optional<ServerProbeResult> Poll() override {
        if (results.empty()) return std::nullopt;
        ServerProbeResult next = results.front();
        results.pop_front();
        return next;
    }
};

DevelopmentServer Dev(const std::string& id, const std::string& address) { return {id, "Serveur " + id, "", address}; }

// An administrator p-1 on page 14 with a scripted account and a recording probe. No list has been
// requested yet; that happens in the first Frame().
struct DevPage : WiredContext {
    ScriptedAccount account;
    RecordingProbe probe;
    DevPage() {
        ctx.account = &account;
        ctx.serverProbe = &probe;
        SignIn("p-1");
        ctx.menu.currentPage = 14;
    }
    // Runs the account step only, so the page reacts to a new account in the Frame() that follows.
    void SignIn(const std::string& id) {
        account.Queue(Status(AccountPhase::SignedIn, id, "Ann", true));
        PollClientAccounts(ctx);
    }
    // The account step runs first, so a reply queued before the frame is already in the state when
    // the page's step looks for it.
    void Frame() {
        PollClientAccounts(ctx);
        PollClientDevelopmentServers(ctx);
    }
    // Answers the last request with `servers` and runs the frame that takes them.
    void Answer(std::vector<DevelopmentServer> servers) {
        // Needs at least one request to have been made. It answers the latest one even if the page
        // has given up on it, which the test of the timeout relies on.
        account.Queue(DevelopmentServersReady{account.developmentReads.back(), std::move(servers)});
        Frame();
    }
    // Only moves the clock; nothing that has become due happens before the next Frame().
    void Advance(double seconds) { ports.clock.now += seconds; }
    const DevelopmentServersView& View() const { return ctx.developmentServers.view; }
};

TEST(DevelopmentServersFlow, AnEmptyListStartsNoProbeAndIsAskedAgainThirtySecondsLater) {
    DevPage p;
    p.Frame();
    ASSERT_EQ(p.account.developmentReads.size(), 1u);
    // A set `state` means loading, and the answer clears it even when the list is empty.
    EXPECT_TRUE(p.View().state) << "loading while no servers are shown";
    p.Answer({});
    EXPECT_FALSE(p.View().state);
    EXPECT_TRUE(p.View().servers.empty());
    EXPECT_EQ(p.View().selectedIndex, -1);
    EXPECT_TRUE(p.probe.begun.empty());
    // The 30 seconds are counted from the answer: at 29.9 no request goes out, and the remaining
    // 0.1 brings the second one.
    p.Advance(29.9);
    p.Frame();
    EXPECT_EQ(p.account.developmentReads.size(), 1u);
    p.Advance(0.1);
    p.Frame();
    EXPECT_EQ(p.account.developmentReads.size(), 2u);
}

TEST(DevelopmentServersFlow, TheSelectionFollowsItsServerAcrossRefreshesAndFallsToTheFirst) {
    DevPage p;
    p.Frame();
    p.Answer({Dev("a", "a:1"), Dev("b", "b:2"), Dev("c", "c:3")});
    ASSERT_EQ(p.probe.begun.size(), 1u);
    EXPECT_EQ(p.probe.begun[0].second, (std::vector<std::string>{"a:1", "b:2", "c:3"}));
    EXPECT_EQ(p.View().selectedIndex, 0);
    MenuActions pick;
    // Chooses server c by its place in the list. What is remembered is the server's id, so the
    // choice survives a reordered list.
    pick.developmentServerIndex = 2;
    HandleDevelopmentServerActions(p.ctx, pick);
    p.Advance(30.0);
    p.Frame();
    ASSERT_EQ(p.account.developmentReads.size(), 2u);
    EXPECT_EQ(p.View().servers.size(), 3u) << "the timed refresh keeps the shown list";
    // Server c moves from index 2 to index 0, and the selected index moves with it. Keeping the
    // old index would point past the end of this list of two.
    p.Answer({Dev("c", "c:3"), Dev("a", "a:1")});
    EXPECT_EQ(p.View().selectedIndex, 0);
    EXPECT_EQ(p.View().servers[0].id, "c");
    p.Advance(30.0);
    p.Frame();
    // The chosen server is missing now, so the selection and the remembered id both fall back to
    // the first entry, a.
    p.Answer({Dev("a", "a:1"), Dev("b", "b:2")});
    EXPECT_EQ(p.View().selectedIndex, 0) << "server c is gone";
    EXPECT_EQ(p.ctx.developmentServers.selectedServerId, "a");
}

TEST(DevelopmentServersFlow, AFailureKeepsTheServersShownAndRetriesTenSecondsLater) {
    DevPage p;
    p.Frame();
    p.Answer({Dev("a", "a:1")});
    p.Advance(30.0);
    p.Frame();
    // The refresh 30 seconds after the first answer fails. The servers already shown stay next to
    // the message, and the next request follows after 10 seconds instead of 30.
    p.account.Queue(DevelopmentServersFailed{p.account.developmentReads.back(), "The development server list is unavailable."});
    p.Frame();
    EXPECT_EQ(p.View().message, "The development server list is unavailable.");
    EXPECT_EQ(p.View().servers.size(), 1u);
    p.Advance(10.0);
    p.Frame();
    EXPECT_EQ(p.account.developmentReads.size(), 3u);
    // Unanswered for 30 s: the request is abandoned and its late answer ignored.
    p.Advance(30.5);
    p.Frame();
    EXPECT_EQ(p.View().message, kTimedOut);
    const uint64_t abandoned = p.account.developmentReads.back();
    p.Answer({});
    // No new request has gone out in the meantime, so the answer above carried the abandoned
    // number. It was an empty list, and the one server still shown proves that it was ignored.
    EXPECT_EQ(p.account.developmentReads.back(), abandoned);
    EXPECT_EQ(p.View().servers.size(), 1u) << "the answer to the abandoned request is dropped";
}

TEST(DevelopmentServersFlow, AnotherAccountReopensTheListWithANewRequest) {
    DevPage p;
    p.Frame();
    p.Answer({Dev("a", "a:1")});
    // The list on screen was loaded for p-1. The page compares the account it was opened for with
    // the current one, so it empties the view and asks again without waiting for the 30 seconds.
    p.SignIn("p-2");
    p.Frame();
    ASSERT_EQ(p.account.developmentReads.size(), 2u);
    EXPECT_NE(p.account.developmentReads[1], p.account.developmentReads[0]);
    EXPECT_EQ(p.ctx.developmentServers.openedFor, "p-2");
    EXPECT_TRUE(p.View().servers.empty()) << "the other account's list is not shown";
    EXPECT_TRUE(p.View().state);
}

TEST(DevelopmentServersFlow, ANonAdministratorOnThePageIsSentToThePlayPageAtOnce) {
    DevPage p;
    p.Frame();
    // The same account loses only its administrator flag while its list request is still
    // unanswered. One frame closes the page, and the request is dropped with it.
    p.account.Queue(Status(AccountPhase::SignedIn, "p-1", "Ann", false));
    p.Frame();
    EXPECT_EQ(p.ctx.menu.currentPage, 7);
    EXPECT_FALSE(p.ctx.developmentServers.open);
    EXPECT_EQ(p.ctx.accountState.pendingDevelopmentRequest, 0u);
}

TEST(DevelopmentServersFlow, ProbeResultsCountOnlyForTheirRoundAndTheRestIsUnreachableAfterTenSeconds) {
    DevPage p;
    p.Frame();
    std::vector<DevelopmentServer> many;
    for (int i = 0; i < 30; ++i) many.push_back(Dev("s" + std::to_string(i), "h:" + std::to_string(1000 + i)));
    p.Answer(many);
    const uint64_t round = p.probe.begun.back().first;
    p.probe.results.push_back({round - 1, 0, true, 5});  // an older round
    p.probe.results.push_back({round, 99, true, 5});     // outside the list
    // Servers 0 to 28 answer three times over, 87 results in all, to exceed what one frame takes.
    // Server 29 never answers. Even indexes are reachable, odd ones are not.
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (uint64_t i = 0; i < 29; ++i) p.probe.results.push_back({round, i, i % 2 == 0, 7});
    }
    p.Frame();
    // 87 + 2 = 89 results were queued and one frame takes 64, which leaves 25 for the second
    // frame.
    EXPECT_EQ(p.probe.results.size(), 3u * 29 + 2 - 64) << "64 results a frame";
    p.Frame();
    const auto& availability = p.View().availability;
    EXPECT_EQ(availability[0].state, 1);
    EXPECT_EQ(availability[0].roundTripMs, std::optional<uint32_t>(7));
    EXPECT_EQ(availability[1].state, 2);
    // State 0 is still undecided, 1 is reachable and 2 unreachable. A server without a result
    // stays at 0 while the round is running.
    EXPECT_EQ(availability[29].state, 0);
    EXPECT_EQ(p.probe.cancels, 0);
    // Past the 10 seconds a round may last: the open entry becomes unreachable, the probe is
    // cancelled once and the round is no longer pending.
    p.Advance(10.5);
    p.Frame();
    EXPECT_EQ(availability[29].state, 2);
    EXPECT_EQ(p.probe.cancels, 1);
    EXPECT_EQ(p.ctx.developmentServers.pendingProbe, 0u);
}

TEST(DevelopmentServersFlow, AJoinUsesTheChosenAddressAndLeavesTheTypedOneAlone) {
    DevPage p;
    p.ctx.menu.serverAddress = "my.own.server:9000";
    p.ctx.menu.currentPage = 7;
    p.ctx.statusMessage = "Connexion interrompue.";
    MenuActions open;
    // The request flags are read by position: 0 opens the page, 1 refreshes the list and 2 joins.
    open.developmentServerRequests[0] = true;
    HandleDevelopmentServerActions(p.ctx, open);
    EXPECT_EQ(p.ctx.menu.currentPage, 14);
    EXPECT_TRUE(p.ctx.statusMessage.empty()) << "the play page's notice is not carried onto the list";
    p.Frame();
    p.Answer({Dev("a", "alpha.test:8303"), Dev("b", "beta.test:8304")});
    MenuActions join;
    // The choice and the join arrive in one action, and the choice is applied first: the join goes
    // to server b and not to a, which the answer had selected.
    join.developmentServerIndex = 1;
    join.developmentServerRequests[2] = true;
    HandleDevelopmentServerActions(p.ctx, join);
    ASSERT_EQ(p.account.prepares.size(), 1u);
    EXPECT_EQ(p.account.prepares[0].first, "beta.test:8304");
    // The chosen address is used for this join only; the address the player typed is still in the
    // field afterwards.
    EXPECT_EQ(p.ctx.menu.serverAddress, "my.own.server:9000");
    // A user refresh empties the view and asks again.
    MenuActions refresh;
    refresh.developmentServerRequests[1] = true;
    HandleDevelopmentServerActions(p.ctx, refresh);
    // The second request is sent by the action itself, with no Frame() in between.
    EXPECT_EQ(p.account.developmentReads.size(), 2u);
    EXPECT_TRUE(p.View().servers.empty());
}

}  // namespace
