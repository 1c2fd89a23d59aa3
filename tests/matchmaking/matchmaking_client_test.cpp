// The matchmaking flow inside the client: the frame step with the screen and
// the page, the menu's intents, the admission into an assigned match, the
// highest ranked tier, and the texts the menu and the HUD show.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/client/online/matchmaking_flow.h"
#include "application/client/online/online_steps.h"
#include "application/client/online/profile_frame_history.h"
#include "application/client/session/client_flows.h"
#include "tests/account_flow/scripted_account.h"
#include "tests/client/client_fakes.h"
#include "tests/matchmaking/matchmaking_fixtures.h"

namespace {

using namespace application::client::internal;
using namespace zm_matchmaking_test;

// Steps the client's matchmaking by hand, with no network and a clock the tests move. A frame
// sends what is due to the recording port, an answer is queued for the pending request and applied
// by another frame, and menu intents go in between; the tests then read the client state, the
// port's calls and the joins prepared on the scripted account. The match-found hook is a free
// function, so it reports through file-level variables. The tier store is shared as well and
// outlives each client, so the test that uses it clears it.
constexpr int kMenuScreen = 0;
constexpr int kConnectingScreen = 2;

int matchFoundCalls = 0;
std::size_t preparesAtMatchFound = 0;
// Points into the client built last, so the hook may run only while that client is alive.
zm_account_flow_test::ScriptedAccount* watchedAccount = nullptr;

void CountMatchFound() {
    ++matchFoundCalls;
    // The number of joins prepared at the moment of the call shows the order: 0 means the hook ran
    // first.
    preparesAtMatchFound = watchedAccount->prepares.size();
}

// A signed-in client on the play page with both service ports recorded.
struct Client {
    zm_client_test::WiredContext wired;
    // Refers into wired, which therefore has to be declared before it.
    ClientContext& ctx = wired.ctx;
    RecordingPort port;
    zm_account_flow_test::ScriptedAccount account;

    Client() {
        // The context holds pointers to this object's own members, so a Client has to stay where
        // it was built.
        ctx.matchmaking = &port;
        ctx.account = &account;
        ctx.accountState.phase = AccountPhase::SignedIn;
        ctx.accountState.profile = application::accounts::Profile{kAccount, "Rin", false};
        ctx.menu.currentPage = 7;
        ctx.screen = kMenuScreen;
        matchFoundCalls = 0;
        watchedAccount = &account;
        ctx.matchFound = &CountMatchFound;
    }
    // Returned by reference so that a test can move time on, as in Now() += 5.0.
    double& Now() { return wired.ports.clock.now; }
    void Frame() { PollClientMatchmaking(ctx); }
    // Needs a request in flight, since the answer borrows its id. Kind 1 is a read, the only kind
    // answered with modes. The closing frame applies the answer before this returns.
    void Answer(std::optional<MatchmakingSnapshot> snapshot, std::string error = "") {
        MatchmakingEvent event;
        event.requestId = ctx.matchmakingState.pendingRequestId;
        if (ctx.matchmakingState.pendingKind == 1) event.modes = Modes();
        event.snapshot = std::move(snapshot);
        event.error = std::move(error);
        port.answers.push_back(std::move(event));
        Frame();
    }
    void Act(const MenuActions& actions) { HandleMatchmakingActions(ctx, actions); }
};

TEST(MatchmakingClient, AnAssignmentTheClientQueuedForIsJoinedWithoutAClickOnce) {
    Client c;
    // Sends the first read; without it there would be no pending id to answer.
    c.Frame();
    c.Answer(Situation());
    MenuActions search;
    search.joinMatchmaking = true;  // no queue picked: the selected one
    c.Act(search);
    ASSERT_EQ(c.port.calls.back().kind, 'j');
    EXPECT_EQ(c.port.calls.back().queue, "casual_classic");
    // This answers the join sent just above, which is what makes the client enter the match by
    // itself within the same frame.
    c.Answer(Assigned(kAllocation));
    EXPECT_EQ(c.ctx.screen, kConnectingScreen);
    EXPECT_EQ(c.ctx.menu.currentPage, 2);
    ASSERT_EQ(c.account.prepares.size(), 1u);
    EXPECT_EQ(c.account.prepares[0].first, "127.0.0.1:27015");
    EXPECT_EQ(matchFoundCalls, 1);
    EXPECT_EQ(preparesAtMatchFound, 0u) << "the match-found call comes before the join";

    // The connection fails back to the menu: its status becomes the error, once.
    c.Frame();
    // The frame on the connecting screen leaves joining set; the next one finds the menu back and
    // takes the status message as the reason of the failure.
    EXPECT_TRUE(c.ctx.matchmakingState.view.joining);
    c.ctx.screen = kMenuScreen;
    c.ctx.statusMessage = "Impossible de joindre le serveur.";
    c.Frame();
    EXPECT_EQ(c.ctx.matchmakingState.view.error, "Impossible de joindre le serveur.");
    EXPECT_TRUE(c.ctx.matchmakingState.errorSticky);
    EXPECT_EQ(c.ctx.matchmakingState.view.notice, "Impossible de joindre le serveur.");
    // The failure was already taken over, so a later status message must not replace its text.
    c.ctx.statusMessage = "Autre chose.";
    c.Frame();
    EXPECT_EQ(c.ctx.matchmakingState.view.error, "Impossible de joindre le serveur.");
    EXPECT_EQ(c.account.prepares.size(), 1u) << "the same allocation is not taken over again";

    // "REJOINDRE MA PARTIE" forces it, without the match-found call.
    MenuActions rejoin;
    rejoin.retryMatchmaking = true;
    c.Act(rejoin);
    EXPECT_EQ(c.account.prepares.size(), 2u);
    EXPECT_EQ(matchFoundCalls, 1);
}

TEST(MatchmakingClient, AnAssignmentNotQueuedForHereWaitsForTheClick) {
    Client c;
    c.Frame();
    // The same assignment as an answer to a read: this client sent no join, so it only offers the
    // match.
    c.Answer(Assigned(kAllocation));
    EXPECT_EQ(c.ctx.screen, kMenuScreen);
    EXPECT_TRUE(c.ctx.matchmakingState.view.canJoinAssignment);
    EXPECT_TRUE(c.account.prepares.empty());
    // Forced admission, as after a click: it prepares the join but leaves out the match-found
    // call.
    Admit(c.ctx, true);
    EXPECT_EQ(c.account.prepares.size(), 1u);
    EXPECT_EQ(matchFoundCalls, 0);
}

TEST(MatchmakingClient, TheHighestRankedTierIsRecordedFromRatingsWithGamesPlayed) {
    auto& store = frame_detail::Data();
    std::vector<std::pair<std::string, int>> recorded;
    bool keep = true;
    // The hook captures locals by reference, so it has to be removed before the test returns. Its
    // result says whether the tier was stored.
    store.recordTier = [&](const std::string& account, int32_t tier) {
        recorded.emplace_back(account, tier);
        return keep;
    };
    store.cache.clear();
    // Only ranked queues with games played count, and the best one wins: in the third row 1400 and
    // 1799 both qualify and give tier 3, while in the last a rating of 2000 without games records
    // nothing.
    const struct {
        std::vector<MatchmakingRating> ratings;
        int tier;  // -1: nothing recorded
    } cases[] = {
        {{{"ranked_duel", 2800.0, 4, 0}, {"casual_duel", 3000.0, 9, 0}, {"ranked_classic", 2900.0, 0, 0}}, 9},
        {{{"ranked_classic", 1199.9, 1, 0}}, 0},
        {{{"ranked_duel", 1400.0, 1, 0}, {"ranked_classic", 1799.0, 2, 3}}, 3},
        {{{"ranked_duel", 2000.0, 0, 0}}, -1},
    };
    for (const auto& k : cases) {
        // Every row uses the same account, so the tier 9 of the first row would otherwise still
        // stand when the second expects 0.
        store.cache.clear();
        recorded.clear();
        Client c;
        c.Frame();
        MatchmakingSnapshot snapshot = Situation();
        snapshot.ratings = k.ratings;
        c.Answer(snapshot);
        if (k.tier < 0) {
            EXPECT_TRUE(recorded.empty());
        } else {
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded[0], std::make_pair(std::string(kAccount), k.tier));
            EXPECT_EQ(frame_detail::Account(kAccount).highestTier, k.tier);
        }
    }
    // A hook that refuses leaves the tier to be recorded by the next snapshot.
    store.cache.clear();
    recorded.clear();
    keep = false;
    Client c;
    c.Frame();
    MatchmakingSnapshot snapshot = Situation();
    snapshot.ratings = {{"ranked_duel", 2800.0, 4, 0}};
    c.Answer(snapshot);
    EXPECT_EQ(frame_detail::Account(kAccount).highestTier, -1);
    // Time has to pass before the next read goes out, and the second answer needs that read.
    c.Now() += 5.0;
    c.Frame();
    keep = true;
    c.Answer(snapshot);
    // Counts calls of the hook, the refused one included: the same snapshot is offered again
    // because the refusal left the cached tier at -1.
    EXPECT_EQ(recorded.size(), 2u);
    EXPECT_EQ(frame_detail::Account(kAccount).highestTier, 9);
    store.recordTier = nullptr;
    store.cache.clear();
}

TEST(MatchmakingClient, TheMenuIntentsActOnlyWhereTheyBelong) {
    Client c;
    c.Frame();
    c.Answer(Situation());
    MenuActions pick;
    pick.matchmakingQueue = "ranked_duel";
    c.Act(pick);
    EXPECT_EQ(c.ctx.matchmakingState.view.selectedQueue, "ranked_duel");

    c.ctx.menu.currentPage = 0;
    MenuActions search;
    search.joinMatchmaking = true;
    const std::size_t calls = c.port.calls.size();
    c.Act(search);
    EXPECT_EQ(c.port.calls.size(), calls) << "not from another page";

    // "RÉESSAYER" while only a read is in flight asks for the next read at once.
    c.ctx.menu.currentPage = 2;
    c.Now() += 5.0;
    c.Frame();
    // The retry below is meant to meet a read in flight, not a join, so the test stops here if
    // none was sent.
    ASSERT_EQ(c.ctx.matchmakingState.pendingKind, 1u);
    c.ctx.matchmakingState.view.error = "x";
    MenuActions retry;
    retry.retryMatchmaking = true;
    c.Act(retry);
    EXPECT_EQ(c.ctx.matchmakingState.view.error, "");
    // Zero lies before any clock time used here, so the next read is due as soon as the pending
    // one is answered.
    EXPECT_EQ(c.ctx.matchmakingState.nextDispatchAt, 0.0);
    c.Answer(Situation());

    c.Act(search);
    ASSERT_EQ(c.port.calls.back().kind, 'j');
    EXPECT_EQ(c.port.calls.back().queue, "ranked_duel");
    // A planted error shows whether the retry did anything: with a join in flight it has to
    // survive.
    c.ctx.matchmakingState.view.error = "x";
    c.Act(retry);
    EXPECT_EQ(c.ctx.matchmakingState.view.error, "x") << "busy: nothing";

    // Signing out leaves the queue unrecorded and resets all but the selection.
    c.Answer(Queued("ranked_duel"));
    MenuActions signOut;
    signOut.signOut = true;
    c.Act(signOut);
    EXPECT_EQ(c.port.calls.back().kind, 'l');
    EXPECT_EQ(c.ctx.matchmakingState.pendingRequestId, 0u);
    EXPECT_FALSE(c.ctx.matchmakingState.view.snapshot.queue);
    EXPECT_EQ(c.ctx.matchmakingState.view.selectedQueue, "ranked_duel");
    // The counter has moved past the id of the leave, so that id is no longer the latest.
    EXPECT_GT(c.ctx.matchmakingState.lastRequestId, c.port.calls.back().id);
}

TEST(MatchmakingClient, TheTextsShownForFailuresLabelsAndTheFillDeadline) {
    EXPECT_EQ(MatchmakingErrorMessage("queue_full"), "La file d'attente est pleine. Réessaie dans quelques instants.");
    EXPECT_EQ(MatchmakingErrorMessage("request_timeout"),
              "Le serveur met trop de temps à répondre. Vérification de la recherche…");
    const std::string general = "La demande n'a pas pu aboutir. Vérification de ta recherche en cours…";
    // Codes match exactly, case included, so "Queue_full" gets the general text just as an empty
    // code does.
    for (const char* code : {"request_rejected", "forbidden", "", "Queue_full"}) {
        EXPECT_EQ(MatchmakingErrorMessage(code), general) << code;
    }

    MatchmakingView view;
    view.modes = {Mode("casual_zone")};
    view.modes[0].label = "Zone libre";
    view.snapshot = Assigned(kAllocation);
    view.snapshot.assignment->mode = "casual_classic";
    // This mode is not among the view's modes and still has a fixed text; casual_zone below takes
    // its mode's label, and casual_gone has neither and stays empty.
    EXPECT_EQ(MatchmakingHudLabel(view, kInstance), "FFA / NON CLASSÉ");
    EXPECT_EQ(MatchmakingHudLabel(view, "another-server"), "");
    EXPECT_EQ(MatchmakingHudLabel(view, ""), "");
    view.snapshot.assignment->mode = "casual_zone";
    EXPECT_EQ(MatchmakingHudLabel(view, kInstance), "Zone libre");
    view.snapshot.assignment->mode = "casual_gone";
    EXPECT_EQ(MatchmakingHudLabel(view, kInstance), "");
    // The result points into view.modes, and a mere prefix of an id finds nothing.
    EXPECT_EQ(FindPublicQueue(view, "casual_zone"), &view.modes[0]);
    EXPECT_EQ(FindPublicQueue(view, "casual_zon"), nullptr);

    // The second row has 60 seconds from joining to the end and 40 waited, leaving 20. In the
    // first, a wait of 0 still gives 30 and not 60, because the snapshot's own time counts too. An
    // end already reached gives 0, whereas a missing end, an unreadable join time or a join later
    // than the snapshot gives no value.
    const struct {
        const char* joinedAt;
        const char* fillEndsAt;
        double waitSeconds;
        std::optional<double> remaining;
    } fills[] = {
        {"2026-12-17T11:59:30.000Z", "2026-12-17T12:00:30.000Z", 0.0, 30.0},
        {"2026-12-17T11:59:30.000Z", "2026-12-17T12:00:30.000Z", 40.0, 20.0},
        {"2026-12-17T11:59:30.000Z", "2026-12-17T12:00:00.000Z", 0.0, 0.0},
        {"2026-12-17T11:59:30.000Z", "", 0.0, std::nullopt},
        {"soon", "2026-12-17T12:00:30.000Z", 0.0, std::nullopt},
        {"2026-12-17T12:00:10.000Z", "2026-12-17T12:00:30.000Z", 0.0, std::nullopt},
    };
    for (const auto& f : fills) {
        MatchmakingView queued;
        queued.snapshot = Queued("casual_duel");
        queued.snapshot.queue->joinedAt = f.joinedAt;
        queued.snapshot.queue->fillEndsAt = f.fillEndsAt;
        queued.waitSeconds = f.waitSeconds;
        EXPECT_EQ(MatchmakingFillRemaining(queued), f.remaining) << f.joinedAt << " " << f.fillEndsAt;
    }
}

}  // namespace
