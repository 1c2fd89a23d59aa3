// The matchmaking flow over a port that records its calls and hands out the
// answers a test queued, on a clock the test moves by hand.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "application/client/online/matchmaking_flow.h"
#include "application/client/online/online_steps.h"
#include "tests/matchmaking/matchmaking_fixtures.h"

namespace {

using namespace application::client;
using namespace application::client::internal;

using namespace zm_matchmaking_test;

// One flow, polled on the play page by the test's hand.
struct Flow {
    ClientMatchmakingState state;
    RecordingPort port;
    // In seconds. It moves only when a test changes it, so deadlines can be hit exactly.
    double now = 100.0;

    // The defaults describe a player on the play page, outside a match, signed in as kAccount.
    // Passing another account makes the flow reset itself.
    void Poll(bool onPlayPage = true, bool inMatch = false, const std::string& account = kAccount) {
        PollMatchmakingFlow(state, port, account, now, onPlayPage, inMatch);
    }
    // Answers the request in flight and polls.
    void Answer(std::optional<MatchmakingSnapshot> snapshot, std::string error = "", bool modes = true) {
        MatchmakingEvent event;
        // Takes the id of the pending request, so a request must be in flight. To send a late
        // answer a test has to build the event by hand.
        event.requestId = state.pendingRequestId;
        // Kind 1 is a read, the only request whose answer carries the list of queues here.
        if (modes && state.pendingKind == 1) event.modes = Modes();
        event.snapshot = std::move(snapshot);
        event.error = std::move(error);
        port.answers.push_back(std::move(event));
        Poll();
    }
    // Reads once: the flow now knows the queues and the situation.
    void Load(MatchmakingSnapshot snapshot = Situation()) {
        // The first poll sends the read and Answer delivers its result in a second poll, both at
        // the same clock time.
        Poll();
        Answer(std::move(snapshot));
    }
    std::size_t Reads() const {
        std::size_t count = 0;
        for (const auto& call : port.calls) count += call.kind == 'r' ? 1 : 0;
        return count;
    }
};

TEST(MatchmakingFlow, TheFirstPollReadsAtOnceAndAJoinGoesOutWithTheQueue) {
    Flow flow;
    flow.Poll();
    ASSERT_EQ(flow.port.calls.size(), 1u);
    EXPECT_EQ(flow.port.calls[0].kind, 'r');
    flow.Answer(Situation());
    EXPECT_TRUE(flow.state.view.snapshotReceived);
    EXPECT_EQ(flow.state.view.modes.size(), 4u);

    EXPECT_TRUE(JoinMatchmakingFlow(flow.state, flow.port, "casual_duel", "", flow.now));
    ASSERT_EQ(flow.port.calls.size(), 2u);
    EXPECT_EQ(flow.port.calls[1].kind, 'j');
    EXPECT_EQ(flow.port.calls[1].queue, "casual_duel");
    EXPECT_TRUE(flow.state.view.busy);
    EXPECT_TRUE(flow.state.autoAdmit);
    // A second join while the first is in flight is refused.
    EXPECT_FALSE(JoinMatchmakingFlow(flow.state, flow.port, "casual_duel", "", flow.now));

    // The answer arrives at 101 and the next poll comes at 105. The wait is the 10 seconds between
    // joinedAt and the snapshot plus the 4 seconds since it arrived, so 14. The second spent
    // waiting for the answer is not counted.
    flow.now += 1.0;
    flow.Answer(Queued("casual_duel"));
    flow.now += 4.0;
    flow.Poll();
    EXPECT_FALSE(flow.state.view.busy);
    EXPECT_TRUE(flow.state.view.searching);
    // The service saw the player join 10 s before it made the snapshot.
    EXPECT_DOUBLE_EQ(flow.state.view.waitSeconds, 14.0);

    // A leave while a read is in flight waits for the read's answer.
    flow.now += 1.0;
    flow.Poll();
    ASSERT_EQ(flow.port.calls.back().kind, 'r');
    LeaveMatchmakingFlow(flow.state, flow.port, flow.now);
    EXPECT_EQ(flow.port.calls.back().kind, 'r');
    EXPECT_TRUE(flow.state.view.busy);
    // The answer still shows the player queued, yet the pending leave wins: it goes out in the
    // same poll and the view stops searching.
    flow.Answer(Queued("casual_duel"));
    EXPECT_EQ(flow.port.calls.back().kind, 'l');
    EXPECT_FALSE(flow.state.view.searching);
    EXPECT_FALSE(flow.state.autoAdmit);
}

// The wait doubles with each failure in a row. From 10 seconds it would reach 80 at the fourth,
// and is held at 60. From 3 seconds it stops at 48, which is 3 times 16, because the streak itself
// stops at 5 although six failures are played.
TEST(MatchmakingFlow, FailuresBackOffDoublingUpToTheCap) {
    const struct {
        const char* code;
        std::vector<double> waits;
    } cases[] = {
        {"queue_full", {10, 20, 40, 60, 60, 60}},
        {"multiplayer_unavailable", {3, 6, 12, 24, 48, 48}},
    };
    for (const auto& c : cases) {
        Flow flow;
        flow.Load();
        for (const double wait : c.waits) {
            // Lands exactly on the time of the next request: the first time because a read is due
            // 5 seconds after the load, later because the loop ends 5 seconds before
            // nextDispatchAt.
            flow.now += 5.0;
            flow.Poll();
            ASSERT_NE(flow.state.pendingRequestId, 0u);
            flow.Answer(std::nullopt, c.code);
            EXPECT_DOUBLE_EQ(flow.state.nextDispatchAt - flow.now, wait) << c.code;
            // A failed read keeps what is shown and says it in one line.
            EXPECT_TRUE(flow.state.view.snapshotReceived);
            EXPECT_FALSE(flow.state.errorSticky);
            EXPECT_EQ(flow.state.view.error, MatchmakingErrorMessage(c.code));
            EXPECT_EQ(flow.state.view.modes.size(), 4u);
            // After a 3 second wait this sets the clock back by 2 seconds. No poll happens at that
            // moment, so the flow does not see it.
            flow.now = flow.state.nextDispatchAt - 5.0;
        }
        EXPECT_EQ(flow.state.failureStreak, 5);
        flow.now += 5.0;
        flow.Poll();
        // One good answer clears both the streak and the error line, so the next failure starts
        // again from the shortest wait.
        flow.Answer(Situation());
        EXPECT_EQ(flow.state.failureStreak, 0);
        EXPECT_EQ(flow.state.view.error, "");
    }
}

TEST(MatchmakingFlow, ARequestTimesOutAfterMoreThanThirtySecondsAndItsLateAnswerIsDropped) {
    Flow flow;
    flow.Load();
    flow.now += 5.0;
    flow.Poll();
    // Kept because the timeout sets pendingRequestId to 0, and the late answer below needs the old
    // id.
    const uint64_t sent = flow.state.pendingRequestId;
    const double at = flow.now;
    flow.now = at + 30.0;
    flow.Poll();
    EXPECT_EQ(flow.state.pendingRequestId, sent) << "30 s exactly is not late";
    flow.now = at + 30.5;
    flow.Poll();
    EXPECT_EQ(flow.state.pendingRequestId, 0u);
    EXPECT_EQ(flow.state.view.error, MatchmakingErrorMessage("request_timeout"));
    // A timeout is followed by the same 3 second wait as a first multiplayer_unavailable.
    EXPECT_DOUBLE_EQ(flow.state.nextDispatchAt, flow.now + 3.0);

    MatchmakingEvent late;
    late.requestId = sent;
    // Shows a queue, so if the flow accepted this answer the check below would find one.
    late.snapshot = Queued("casual_duel");
    flow.port.answers.push_back(late);
    flow.Poll();
    EXPECT_FALSE(flow.state.view.snapshot.queue);
    flow.now += 3.0;
    flow.Poll();
    // Ids only grow, so an answer to the timed-out request cannot be taken for an answer to the
    // new one.
    EXPECT_GT(flow.state.pendingRequestId, sent);
}

TEST(MatchmakingFlow, AnotherAccountResetsAllButTheSelectionAndTheCounter) {
    Flow flow;
    flow.Load();
    flow.state.view.selectedQueue = "ranked_duel";
    // Leaves a join in flight when the account changes, so the reset has something to clear: the
    // automatic admission and the join flag must not carry over to the next player.
    JoinMatchmakingFlow(flow.state, flow.port, "ranked_duel", "", flow.now);
    const uint64_t last = flow.state.lastRequestId;
    flow.Poll(true, false, "another-account");
    EXPECT_EQ(flow.state.accountId, "another-account");
    EXPECT_EQ(flow.state.view.selectedQueue, "ranked_duel");
    EXPECT_FALSE(flow.state.autoAdmit);
    EXPECT_FALSE(flow.state.joinInFlight);
    EXPECT_TRUE(flow.state.view.modes.empty());
    // The first poll for the new account reads with an id above every old one.
    EXPECT_GT(flow.state.pendingRequestId, last + 1);
    EXPECT_EQ(flow.port.calls.back().kind, 'r');
}

TEST(MatchmakingFlow, AwayFromThePlayPagesWithNothingQueuedNoReadIsSent) {
    Flow flow;
    flow.Load();
    const std::size_t reads = flow.Reads();
    // A thousand seconds go by, far longer than the gap between reads, so any read that was only
    // delayed would show up.
    for (int i = 0; i < 10; ++i) {
        flow.now += 100.0;
        flow.Poll(false);
    }
    EXPECT_EQ(flow.Reads(), reads);
    flow.Poll(true, true);
    EXPECT_EQ(flow.Reads(), reads) << "no reads while a match is played";
    // The overdue read goes out on the first poll back on the page, without a further wait.
    flow.Poll(true);
    EXPECT_EQ(flow.Reads(), reads + 1);
}

TEST(MatchmakingFlow, AQueueAgainThatOnlySeesOlderSnapshotsFailsAfterTwentySeconds) {
    Flow flow;
    flow.Load(Assigned(kAllocation));
    flow.now += 5.0;
    flow.Poll();
    // The case needs a read that was sent before the request below, so the test stops if none is
    // in flight.
    ASSERT_EQ(flow.state.pendingKind, 1u);
    // Armed while a read asked before it is in flight.
    RequestMatchmakingReplay(flow.state, "casual_duel", kAllocation, flow.now);
    ASSERT_TRUE(flow.state.replay);
    const double armed = flow.now;
    // That read's answer no longer shows the match, but it is older than the
    // request; the fresh reads after it are never answered.
    flow.Answer(Situation());
    EXPECT_TRUE(flow.state.replay);
    // Steps of 0.5 are exact in a double, so the loop ends at precisely 19.5 seconds with the
    // request still armed, and the poll at 20.0 is the one that drops it. Reads sent after arming
    // are under 20 seconds old by then, short of the 30 second timeout, so the error is the
    // replay's own.
    while (flow.now < armed + 19.5) {
        flow.now += 0.5;
        flow.Poll();
        EXPECT_TRUE(flow.state.replay) << flow.now - armed;
    }
    flow.now = armed + 20.0;
    flow.Poll();
    EXPECT_FALSE(flow.state.replay);
    EXPECT_FALSE(flow.state.view.requeueing);
    EXPECT_TRUE(flow.state.errorSticky);
    EXPECT_EQ(flow.state.view.error,
              "Le serveur n’a pas confirmé la fin de la partie à temps. Réessaie depuis Jouer.");
    // Giving up must not queue the player: no join was sent at any point.
    for (const auto& call : flow.port.calls) EXPECT_NE(call.kind, 'j');
}

TEST(MatchmakingFlow, AQueueAgainJoinsOnceAFreshSnapshotNoLongerShowsTheEndedMatch) {
    Flow flow;
    flow.Load(Assigned(kAllocation));
    RequestMatchmakingReplay(flow.state, "casual_duel", kAllocation, flow.now);
    flow.Poll();
    ASSERT_EQ(flow.port.calls.back().kind, 'r');
    flow.Answer(Assigned(kAllocation));
    EXPECT_TRUE(flow.state.replay) << "the ended match is still assigned: keep waiting";
    // While the ended match is still assigned, the flow asks again after 2.5 seconds.
    EXPECT_DOUBLE_EQ(flow.state.nextDispatchAt, flow.now + 2.5);
    flow.now += 2.5;
    flow.Poll();
    // The read was sent after the replay was armed and shows no assignment, so the join leaves in
    // the same poll that takes this answer.
    flow.Answer(Situation());
    EXPECT_FALSE(flow.state.replay);
    EXPECT_EQ(flow.port.calls.back().kind, 'j');
    EXPECT_EQ(flow.port.calls.back().queue, "casual_duel");
    EXPECT_TRUE(flow.state.autoAdmit);

    // Ids the replay refuses: nothing after the prefix, a doubled underscore, a trailing
    // underscore, and one of 21 characters. Each leaves the replay unset.
    for (const char* id : {"ranked_", "ranked__duel", "ranked_duel_", "ranked_abcdefghijklmn", "casual__x"}) {
        Flow other;
        other.Load();
        RequestMatchmakingReplay(other.state, id, kAllocation, other.now);
        EXPECT_FALSE(other.state.replay) << id;
    }
}

TEST(MatchmakingFlow, AnAdmissionIsGivenOnceWithoutForceAndNeverWithoutAnAddress) {
    Flow flow;
    flow.Load();
    // Joining from here turns on autoAdmit, without which the unforced take below would give
    // nothing.
    JoinMatchmakingFlow(flow.state, flow.port, "casual_duel", "", flow.now);
    flow.Answer(Assigned(kAllocation));
    const auto first = TakeMatchmakingAdmission(flow.state, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->address, "127.0.0.1");
    EXPECT_EQ(first->port, 27015);
    // The same allocation is handed out once. Only force, in the next line, gives it again.
    EXPECT_FALSE(TakeMatchmakingAdmission(flow.state, false));
    EXPECT_TRUE(TakeMatchmakingAdmission(flow.state, true));

    // Both use new allocation ids, so the once-only rule cannot be what holds them back. The first
    // has no address or port. The second has both but is still preparing, and force does not
    // override either.
    for (const auto& snapshot : {Assigned("11111111-2222-4333-8444-555555555555", 0),
                                 Assigned("11111111-2222-4333-8444-555555555556", 27015, "preparing")}) {
        flow.now += 5.0;
        flow.Poll();
        flow.Answer(snapshot);
        EXPECT_FALSE(TakeMatchmakingAdmission(flow.state, false));
        EXPECT_FALSE(TakeMatchmakingAdmission(flow.state, true));
    }
    // Without having queued here nothing is taken over by itself.
    Flow idle;
    idle.Load(Assigned(kAllocation));
    EXPECT_FALSE(TakeMatchmakingAdmission(idle.state, false));
    // The match is still offered, so the player can enter it by choice.
    EXPECT_TRUE(idle.state.view.canJoinAssignment);
}

// The expiry is compared with the snapshot's generatedAt of 12:00:00, not with the flow's clock. A
// penalty ending at that very second no longer bars, one ending a second later does. Without an
// expiry only a permanent penalty bars.
TEST(MatchmakingFlow, ARankedQueueIsBarredByAPenaltyThatHasNotExpiredWhenTheSnapshotWasMade) {
    const struct {
        const char* expiresAt;
        bool permanent;
        bool joinable;
    } cases[] = {
        {"2026-12-17T12:00:00.000Z", false, true},
        {"2026-12-17T12:00:01.000Z", false, false},
        {"", false, true},
        {"", true, false},
    };
    for (const auto& c : cases) {
        Flow flow;
        MatchmakingSnapshot snapshot = Situation();
        snapshot.penalty = MatchmakingPenalty{"abandon", c.expiresAt, c.permanent, 0, 0};
        flow.Load(snapshot);
        EXPECT_EQ(JoinMatchmakingFlow(flow.state, flow.port, "ranked_duel", "", flow.now), c.joinable)
            << c.expiresAt << c.permanent;
        // The same penalty, even a permanent one, leaves casual queues open.
        Flow casual;
        casual.Load(snapshot);
        EXPECT_TRUE(JoinMatchmakingFlow(casual.state, casual.port, "casual_duel", "", casual.now));
    }
}

// Unlike a failed read, which keeps the loaded view, a failed join marks the snapshot as not
// received. Another join is refused until a new read has succeeded.
TEST(MatchmakingFlow, AFailedJoinUnloadsTheViewAndKeepsItsLine) {
    Flow flow;
    flow.Load();
    JoinMatchmakingFlow(flow.state, flow.port, "casual_duel", "", flow.now);
    flow.Answer(std::nullopt, "request_timeout");
    EXPECT_FALSE(flow.state.view.snapshotReceived);
    EXPECT_TRUE(flow.state.errorSticky);
    EXPECT_FALSE(JoinMatchmakingFlow(flow.state, flow.port, "casual_duel", "", flow.now));
    // The wait after a first failure, so this poll sends the read.
    flow.now += 3.0;
    flow.Poll();
    flow.Answer(Situation());
    EXPECT_EQ(flow.state.view.error, MatchmakingErrorMessage("request_timeout")) << "kept until the next action";
}

TEST(MatchmakingFlow, TheCatalogueGroupsQueuesByFamilyDuelThenClassic) {
    MatchmakingView view;
    // With no modes and no error, the catalogue falls back to the duel and classic families. Once
    // an error is set it stays empty.
    auto families = BuildMatchmakingCatalog(view);
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[0].casualQueue, "casual_duel");
    EXPECT_EQ(families[1].rankedQueue, "ranked_classic");
    view.error = "x";
    EXPECT_TRUE(BuildMatchmakingCatalog(view).empty());

    // A disabled mode gets no family, and a mode without a prefix is its own family, placed on the
    // ranked or casual side by its flag.
    MatchmakingMode off = Mode("casual_off");
    off.enabled = false;
    MatchmakingMode bare = Mode("arena");
    bare.ranked = true;
    // Eight modes give four families: casual_off is dropped and the second casual_duel adds
    // nothing. Zone comes first here yet third in the result, since duel and classic lead and the
    // rest keep their order.
    view.modes = {Mode("casual_zone"), Mode("ranked_duel"), Mode("casual_classic"), off,
                  Mode("casual_duel"), Mode("ranked_classic"), bare, Mode("casual_duel")};
    families = BuildMatchmakingCatalog(view);
    ASSERT_EQ(families.size(), 4u);
    EXPECT_EQ(families[0].key, "duel");
    EXPECT_EQ(families[0].casualQueue, "casual_duel");
    EXPECT_EQ(families[0].rankedQueue, "ranked_duel");
    EXPECT_EQ(families[1].key, "classic");
    EXPECT_EQ(families[2].key, "zone");
    EXPECT_EQ(families[3].key, "arena");
    EXPECT_EQ(families[3].rankedQueue, "arena");
}

TEST(MatchmakingFlow, TheFirstLoadSelectsAJoinableQueueOfTheSameFamily) {
    Flow flow;
    flow.Poll();
    // Built by hand because Answer sends the standard list, in which every queue is available.
    MatchmakingEvent event;
    event.requestId = flow.state.pendingRequestId;
    event.modes = {Mode("casual_duel"), Mode("casual_classic", false), Mode("ranked_classic")};
    event.snapshot = Situation();
    flow.port.answers.push_back(event);
    flow.Poll();
    // casual_duel comes first and is joinable too, so list order does not decide. The test sets no
    // selection before this load, so the result rests on the one the state starts with.
    EXPECT_EQ(flow.state.view.selectedQueue, "ranked_classic");

    flow.state.view.selectedQueue = "casual_classic";
    flow.now += 5.0;
    flow.Poll();
    // The earlier push stored a copy, so the event can be reused. Its id must be renewed, or the
    // flow would drop it as an answer to an old request.
    event.requestId = flow.state.pendingRequestId;
    flow.port.answers.push_back(event);
    flow.Poll();
    EXPECT_EQ(flow.state.view.selectedQueue, "casual_classic") << "still enabled: kept after the first load";
}

}  // namespace
