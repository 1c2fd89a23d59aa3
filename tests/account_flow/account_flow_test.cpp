// The account flow over a scripted account port: events in their order and
// limit, what a status clears, the play session with its heartbeats, and the
// replies kept for the requests still pending.

#include <gtest/gtest.h>

#include "application/client/online/account_flow.h"
#include "application/client/session/client_flows.h"
#include "tests/account_flow/scripted_account.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_account_flow_test;
using namespace application::client::internal;
using zm_client_test::ManualClock;

// Joins the flow's state, the scripted port and a hand-driven clock. Tests queue events on the
// port first and then call Poll, since nothing reaches the state until PollAccountFlow runs. Each
// test or table row builds its own Flow, so no session, pending id or heartbeat count carries
// over.
struct Flow {
    ClientAccountState state;
    ScriptedAccount port;
    ManualClock clock;
    void Poll() { PollAccountFlow(state, port, clock); }
    // Signed in as p-1 with a play session and a pending join 7.
    void SignInWithSessionAndJoin() {
        // The order matters: a play session that arrives outside SignedIn is dropped, so the
        // status is applied in a poll of its own first. Likewise the join id is set before the
        // ticket is queued, because a reply whose id is not the pending one is not kept.
        port.Queue(Status(AccountPhase::SignedIn));
        Poll();
        port.Queue(PlaySessionReady{"session-1"});
        Poll();
        state.pendingJoinRequest = 7;
        state.joinRequestCounter = 7;
        port.Queue(JoinTicketReady{7, "server", "ticket"});
        Poll();
    }
};

TEST(AccountFlow, AtMostSixtyFourEventsAreAppliedPerPollAndStartIsIssuedOnce) {
    Flow f;
    // One event more than the limit. Each observation overwrites lastResponsePlayerId, so the
    // field shows how far the poll got: events 0 to 63 are applied and "p-63" remains, while
    // "p-64" waits in the queue for the next poll.
    for (int i = 0; i < 65; ++i) f.port.Queue(HubHttpObserved{"p-" + std::to_string(i), uint32_t(i), true});
    f.Poll();
    EXPECT_EQ(f.state.lastResponsePlayerId, "p-63");
    EXPECT_EQ(f.port.queued.size(), 1u);
    f.Poll();
    EXPECT_EQ(f.state.lastResponsePlayerId, "p-64");
    EXPECT_EQ(f.state.lastResponseMs, std::optional<uint32_t>(64));
    EXPECT_EQ(f.port.starts, 1);
}

TEST(AccountFlow, TheSessionUpkeepRunsInAPollThatHitTheLimit) {
    Flow f;
    f.port.Queue(Status(AccountPhase::SignedIn));
    // With the status this makes 71 events, so the first poll applies the status and 63 expiries
    // and leaves 7 queued. The request must still go out in that same poll; upkeep that waited for
    // an empty queue would leave the count at 0.
    for (int i = 0; i < 70; ++i) f.port.Queue(PlaySessionExpired{});
    f.Poll();
    EXPECT_EQ(f.port.sessionRequests, 1);
    EXPECT_TRUE(f.state.playSessionRequested);
}

TEST(AccountFlow, AStatusKeepsOrClearsTheSessionAndThePendingJoin) {
    struct Case {
        const char* name;
        AccountStatus status;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"signed in, same player", Status(AccountPhase::SignedIn), true},
        {"signed in, another player", Status(AccountPhase::SignedIn, "p-2", "Bea"), false},
        {"offline, same player", Status(AccountPhase::Offline), false},
        {"signed out", SignedOutStatus(), false},
        {"awaiting the device", Status(AccountPhase::AwaitingDevice, "", ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flow f;
        f.SignInWithSessionAndJoin();
        // Gives lastResponseMs a value, so that the check after the status tells a cleared field
        // from one that was never set.
        f.port.Queue(HubHttpObserved{"p-1", 80, true});
        f.Poll();
        ASSERT_TRUE(f.state.ticketReply.has_value());
        // Goes past the 30 second interval so that one heartbeat is sent and the sequence stands
        // at 1. Without it the kept and the cleared case would both read 0.
        f.clock.now += 31.0;
        f.Poll();
        ASSERT_EQ(f.port.heartbeats, std::vector<uint32_t>{1});

        // The clock stays still from here on, so the kept session sends no second heartbeat and
        // its sequence remains 1.
        f.port.Queue(c.status);
        f.Poll();
        EXPECT_EQ(f.state.playSessionId.empty(), !c.kept);
        EXPECT_EQ(f.state.heartbeatSequence, c.kept ? 1u : 0u);
        EXPECT_EQ(f.state.pendingJoinRequest, c.kept ? 7u : 0u);
        EXPECT_EQ(f.state.ticketReply.has_value(), c.kept);
        EXPECT_EQ(f.state.lastResponseMs.has_value(), c.kept);
        // Clearing the join also has to tell the port, once and with the old id 7, even though the
        // ticket for it had already arrived.
        EXPECT_EQ(f.port.cancels, c.kept ? std::vector<uint64_t>{} : std::vector<uint64_t>{7});
    }
}

TEST(AccountFlow, SigningInFromNoAccountIsNoChangeOfAccount) {
    Flow f;
    f.port.Queue(SignedOutStatus());
    f.Poll();
    f.state.pendingJoinRequest = 3;  // a join entry made while the status was on its way
    f.port.Queue(Status(AccountPhase::SignedIn));
    f.Poll();
    EXPECT_EQ(f.state.pendingJoinRequest, 3u);
    EXPECT_TRUE(f.port.cancels.empty());
}

// Local play needs SignedIn or Offline together with both a player id and a display name. Online
// play needs the same profile but only SignedIn, and administration needs online play plus the
// administrator flag, so an offline administrator has local play alone.
TEST(AccountFlow, WhatThePlayerMayDoFollowsPhaseAndProfile) {
    struct Case {
        const char* name;
        AccountStatus status;
        bool local, online, admin;
    };
    const std::vector<Case> cases = {
        {"signed in", Status(AccountPhase::SignedIn), true, true, false},
        {"signed in administrator", Status(AccountPhase::SignedIn, "p-1", "Ann", true), true, true, true},
        {"offline administrator", Status(AccountPhase::Offline, "p-1", "Ann", true), true, false, false},
        {"no display name", Status(AccountPhase::SignedIn, "p-1", "", true), false, false, false},
        {"no player id", Status(AccountPhase::SignedIn, "", "Ann", true), false, false, false},
        {"signed in without a profile", Status(AccountPhase::SignedIn, "", ""), false, false, false},
        {"blocked", Status(AccountPhase::Blocked), false, false, false},
        {"signing in", Status(AccountPhase::SigningIn), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flow f;
        f.port.Queue(c.status);
        f.Poll();
        EXPECT_EQ(CanPlayLocal(f.state), c.local);
        EXPECT_EQ(CanPlayPublic(f.state), c.online);
        EXPECT_EQ(IsAdministrator(f.state), c.admin);
        // Only a player signed in for play asks for a play session.
        EXPECT_EQ(f.port.sessionRequests, c.online ? 1 : 0);
    }
}

TEST(AccountFlow, HeartbeatsCountFromOneEveryThirtySecondsAndRestartWithANewSession) {
    Flow f;
    f.port.Queue(Status(AccountPhase::SignedIn));
    f.Poll();
    // A second poll with the request still unanswered must not ask again.
    f.Poll();
    EXPECT_EQ(f.port.sessionRequests, 1);
    f.port.Queue(PlaySessionReady{"session-1"});
    f.Poll();
    EXPECT_EQ(f.state.playSessionId, "session-1");
    EXPECT_FALSE(f.state.playSessionRequested);
    // The interval runs from the poll that took the session. At 29.9 seconds nothing is due; the
    // next 0.1 reaches the limit, and the extra poll at that same time must not send twice.
    f.clock.now += 29.9;
    f.Poll();
    EXPECT_TRUE(f.port.heartbeats.empty());
    f.clock.now += 0.1;
    f.Poll();
    f.Poll();
    EXPECT_EQ(f.port.heartbeats, std::vector<uint32_t>{1});
    f.clock.now += 30.0;
    f.Poll();
    EXPECT_EQ(f.port.heartbeats, (std::vector<uint32_t>{1, 2}));

    // The poll that applies the expiry also asks for the replacement, which raises the count from
    // 1 to 2 without a new status.
    f.port.Queue(PlaySessionExpired{});
    f.Poll();
    EXPECT_EQ(f.port.sessionRequests, 2);
    f.port.Queue(PlaySessionReady{"session-2"});
    f.Poll();
    f.clock.now += 30.0;
    f.Poll();
    // The last entry is 1 rather than 3, because the sequence belongs to the session and not to
    // the account.
    EXPECT_EQ(f.port.heartbeats, (std::vector<uint32_t>{1, 2, 1}));
}

TEST(AccountFlow, ASessionReadyWhileNotSignedInIsDroppedAndAsksForNoSecondOne) {
    Flow f;
    f.port.Queue(Status(AccountPhase::SignedIn));
    f.Poll();
    f.state.phase = AccountPhase::Offline;  // as if the status changed without the flow
    f.port.Queue(PlaySessionReady{"late"});
    f.Poll();
    f.state.phase = AccountPhase::SignedIn;
    f.Poll();
    EXPECT_TRUE(f.state.playSessionId.empty());
    EXPECT_EQ(f.port.sessionRequests, 1);
}

// A ticket or proof needs both the pending id and SignedIn, while a failure needs only the pending
// id, so a join can still learn that it failed after the phase has moved on.
TEST(AccountFlow, JoinRepliesAreKeptOnlyForThePendingRequest) {
    struct Case {
        const char* name;
        AccountPhase phase;
        uint64_t requestId;
        bool ticket, proof, failure;
    };
    const std::vector<Case> cases = {
        {"pending, signed in", AccountPhase::SignedIn, 5, true, true, true},
        {"another request", AccountPhase::SignedIn, 4, false, false, false},
        {"pending, offline", AccountPhase::Offline, 5, false, false, true},
        {"pending, signing in", AccountPhase::SigningIn, 5, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flow f;
        f.port.Queue(Status(AccountPhase::SignedIn));
        f.Poll();
        f.state.pendingJoinRequest = 5;
        // Set directly because a queued Offline status would itself clear the pending join, and
        // the row could then no longer show what the phase alone does to a reply.
        f.state.phase = c.phase;
        f.port.Queue(JoinTicketReady{c.requestId, "server", "ticket"});
        f.port.Queue(JoinProofReady{c.requestId, "ticket", {}});
        f.port.Queue(JoinFailed{c.requestId, "no"});
        f.Poll();
        EXPECT_EQ(f.state.ticketReply.has_value(), c.ticket);
        EXPECT_EQ(f.state.proofReply.has_value(), c.proof);
        EXPECT_EQ(f.state.joinFailure.has_value(), c.failure);
    }
}

TEST(AccountFlow, AFailureFollowedByAStatusOutsideSignedInIsDroppedWithItsRequest) {
    Flow f;
    f.port.Queue(Status(AccountPhase::SignedIn));
    f.Poll();
    f.state.pendingJoinRequest = 5;
    f.port.Queue(JoinFailed{5, "no"});
    f.port.Queue(Status(AccountPhase::AwaitingDevice, "", ""));
    // The first failure is stored and then cleared by the status along with the pending id. This
    // one finds 0 pending, so 5 no longer matches and it is dropped too, all within one poll.
    f.port.Queue(JoinFailed{5, "again"});
    f.Poll();
    EXPECT_FALSE(f.state.joinFailure.has_value());
    EXPECT_EQ(f.state.pendingJoinRequest, 0u);
    EXPECT_EQ(f.port.cancels, std::vector<uint64_t>{5});
}

TEST(AccountFlow, ObservationsAndDevelopmentRepliesAreStoredAsTheyCome) {
    Flow f;
    f.clock.now = 250.0;
    EXPECT_EQ(f.state.lastResponseAt, -1000.0);
    f.port.Queue(HubHttpObserved{"p-1", 120, true});
    f.Poll();
    EXPECT_EQ(f.state.lastResponseMs, std::optional<uint32_t>(120));
    EXPECT_EQ(f.state.lastResponseAt, 250.0);
    // A failed observation removes the earlier 120 ms but still records whose response it was.
    f.port.Queue(HubHttpObserved{"p-1", 0, false});
    f.Poll();
    EXPECT_FALSE(f.state.lastResponseMs.has_value());
    EXPECT_EQ(f.state.lastResponsePlayerId, "p-1");

    // No request pending: every list reply is dropped, even one for id 0.
    f.port.Queue(DevelopmentServersReady{0, {}});
    f.port.Queue(DevelopmentServersFailed{0, "no"});
    f.Poll();
    // Id 0 stands for no request, so equal ids are not enough: 0 would match the empty pending
    // field.
    EXPECT_FALSE(f.state.developmentReply || f.state.developmentFailure);
    f.state.pendingDevelopmentRequest = 2;
    // Id 1 does not match the pending 2 and is dropped, while the failure for 2 is kept.
    f.port.Queue(DevelopmentServersReady{1, {}});
    f.port.Queue(DevelopmentServersFailed{2, "no"});
    f.port.Queue(SignedOutStatus());  // leaves the list's request alone
    f.Poll();
    EXPECT_FALSE(f.state.developmentReply.has_value());
    ASSERT_TRUE(f.state.developmentFailure.has_value());
    EXPECT_EQ(f.state.developmentFailure->message, "no");
    // Neither the stored failure nor the signed-out status resets this id, unlike
    // pendingJoinRequest, which such a status clears.
    EXPECT_EQ(f.state.pendingDevelopmentRequest, 2u);
}

}  // namespace
