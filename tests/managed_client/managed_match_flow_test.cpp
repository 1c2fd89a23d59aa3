// The client's side of a service-run match: which states are taken, the
// local outcome, the projected timers, the one ready answer and blocked play,
// then the result page with its profile refreshes, its exits and a lost
// connection.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "application/client/online/managed_match_flow.h"
#include "application/client/online/profile_flow.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/client_session.h"
#include "tests/client/client_fakes.h"
#include "tests/matchmaking/matchmaking_fixtures.h"
#include "tests/shop/shop_fixture.h"

namespace {

using namespace application::client;
using namespace application::client::internal;
using application::MsgManagedClientReady;
using application::MsgManagedMatchState;

// The local account in these tests. State() seats it in entry 1 and kRival in entry 0, so asking
// for slot 0 with this id, or receiving as kRival in slot 0, gives a mismatch on purpose.
constexpr char kPlayer[] = "2f9d3c41-7a6b-4e58-9c0d-1e2f3a4b5c6d";
constexpr char kRival[] = "0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d";
constexpr char kMatch[] = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
constexpr char kAllocation[] = "6b7c8d9e-0f1a-4b2c-9d3e-4f5a6b7c8d9e";
constexpr uint32_t kGeneration = 3;
constexpr int kSlot = 1;

// Builds a two-player state that kPlayer in slot 1 accepts as it stands; the tests then spoil
// single fields of it. The default phase 2 is a running round, in which play is not blocked and
// the match clock runs.
MsgManagedMatchState State(uint32_t revision, uint8_t phase = 2) {
    MsgManagedMatchState msg;
    msg.mapGeneration = kGeneration;
    msg.revision = revision;
    msg.matchId = kMatch;
    msg.allocationId = kAllocation;
    msg.mode = "ranked_duel";
    msg.phase = phase;
    msg.participantCount = 2;
    msg.participants[0].slot = 0;
    msg.participants[0].playerId = kRival;
    msg.participants[1].slot = kSlot;
    msg.participants[1].playerId = kPlayer;
    return msg;
}

// The arguments name the local place first, but the roster holds the rival first: Finished(7, 1,
// 2) stores 2 in entry 0 and 1 in entry 1. The forfeit flag goes to the local entry only.
MsgManagedMatchState Finished(uint32_t revision, uint8_t localPlace, uint8_t rivalPlace, bool forfeited = false) {
    MsgManagedMatchState msg = State(revision, application::kManagedPhaseFinished);
    msg.participants[0].placement = rivalPlace;
    msg.participants[1].placement = localPlace;
    msg.participants[1].forfeited = forfeited;
    return msg;
}

// Receives as the expected player, generation and slot, so that a refusal comes from the message
// or from the held state. `now` is the receipt time from which projected timers count.
bool Receive(ClientManagedMatchState& state, const MsgManagedMatchState& msg, double now = 10.0) {
    return ReceiveManagedMatch(state, msg, kPlayer, kGeneration, kSlot, now);
}

TEST(ManagedMatchFlow, OnlyNewerRevisionsOfTheSameMatchAreTakenAcrossTheWrap) {
    ClientManagedMatchState state;
    EXPECT_TRUE(Receive(state, State(5)));
    // The revision already held is refused just like an older one, so a repeated message changes
    // nothing.
    EXPECT_FALSE(Receive(state, State(5)));
    EXPECT_FALSE(Receive(state, State(4)));
    EXPECT_TRUE(Receive(state, State(6)));
    EXPECT_EQ(state.view.state->revision, 6u);
    EXPECT_EQ(state.view.localEntry, kSlot);
    EXPECT_EQ(state.playerId, kPlayer);

    // 1 is numerically below 4294967295 but follows it in 32-bit arithmetic: 1 - 4294967295 wraps
    // to 2, a small step forward. A plain greater-than comparison would refuse every state after
    // the wrap.
    ClientManagedMatchState wrapped;
    ASSERT_TRUE(Receive(wrapped, State(4294967295u)));
    EXPECT_TRUE(Receive(wrapped, State(1)));
    EXPECT_EQ(wrapped.view.state->revision, 1u);
}

TEST(ManagedMatchFlow, StatesForAnotherMatchPlayerOrGenerationAreDropped) {
    // The defaults are the identity that would be accepted, so a row spells out only what differs
    // from it.
    struct Case {
        const char* name;
        MsgManagedMatchState msg;
        std::string player = kPlayer;
        uint32_t generation = kGeneration;
        int slot = kSlot;
    };
    MsgManagedMatchState noRevision = State(0);
    // Revision 9 is newer than the 8 held in the loop below, so the rows built on it are refused
    // for their one wrong field and not for their age.
    MsgManagedMatchState tooMany = State(9);
    tooMany.participantCount = 17;
    MsgManagedMatchState empty = State(9);
    empty.participantCount = 0;
    MsgManagedMatchState otherAllocation = State(9);
    otherAllocation.allocationId = "7c8d9e0f-1a2b-4c3d-8e4f-5a6b7c8d9e0f";
    MsgManagedMatchState otherGeneration = State(9);
    // Only the message moves to generation 4 here; its row still passes the client's own
    // generation 3, so the two disagree.
    otherGeneration.mapGeneration = kGeneration + 1;
    const std::vector<Case> cases = {
        {"no account", State(9), ""},
        {"message of another generation", otherGeneration, kPlayer, kGeneration},
        {"revision 0", noRevision},
        {"17 participants", tooMany},
        {"no participant", empty},
        {"not in the roster at that slot", State(9), kPlayer, kGeneration, 0},
        {"another account", State(9), kRival, kGeneration, 0},
        {"another allocation", otherAllocation},
    };
    for (const Case& c : cases) {
        ClientManagedMatchState state;
        // Each row starts from a fresh state that holds revision 8. A refused message must also
        // leave that state as it was, which the revision check after it shows.
        ASSERT_TRUE(Receive(state, State(8)));
        EXPECT_FALSE(ReceiveManagedMatch(state, c.msg, c.player, c.generation, c.slot, 11.0)) << c.name;
        EXPECT_EQ(state.view.state->revision, 8u) << c.name;
    }
    // A new generation of the same server is not this match any more.
    ClientManagedMatchState state;
    // Message and client agree on generation 4 this time, unlike in the table. The refusal
    // therefore has to come from comparing with the held state, which is of generation 3.
    ASSERT_TRUE(Receive(state, State(8)));
    MsgManagedMatchState next = State(9);
    next.mapGeneration = kGeneration + 1;
    EXPECT_FALSE(ReceiveManagedMatch(state, next, kPlayer, kGeneration + 1, kSlot, 11.0));
}

TEST(ManagedMatchFlow, AFinalStateGivesTheLocalOutcomeAndIsNeverReplaced) {
    struct Case {
        MsgManagedMatchState msg;
        MatchOutcome outcome;
    };
    // The outcome comes from comparing the local place with the rival's: 1 against 2 wins, 2
    // against 1 loses, and a shared 1 is a draw. The forfeit flag goes before the places, as the
    // last row has place 1 and still counts as a forfeit.
    const std::vector<Case> cases = {
        {Finished(7, 1, 2), MatchOutcome::Victory},
        {Finished(7, 2, 1), MatchOutcome::Defeat},
        {Finished(7, 1, 1), MatchOutcome::Draw},
        {Finished(7, 1, 2, true), MatchOutcome::Forfeit},
    };
    for (const Case& c : cases) {
        ClientManagedMatchState state;
        ASSERT_TRUE(Receive(state, State(6)));
        EXPECT_EQ(state.view.outcome, MatchOutcome::None);
        ASSERT_TRUE(Receive(state, c.msg));
        EXPECT_EQ(state.view.outcome, c.outcome);
        EXPECT_TRUE(HasManagedResult(state));
        // Revision 8 is newer than the held 7 and would be taken during play. A finished state is
        // final, so a later running state cannot take the result away.
        EXPECT_FALSE(Receive(state, State(8)));
        EXPECT_EQ(state.view.state->phase, application::kManagedPhaseFinished);
    }
}

TEST(ManagedMatchFlow, TimersRunOnBetweenStatesForAtMostTwoSeconds) {
    ClientManagedMatchState playing;
    MsgManagedMatchState round = State(1, 2);
    round.matchTimeMs = 30'000;
    round.roundRemainingMs = 1'500;
    round.countdownMs = 700;
    ASSERT_TRUE(Receive(playing, round, 10.0));
    struct Case {
        double now;
        uint64_t clock;
        uint64_t remaining;
    };
    // The state arrived at 10.0. At 10.25 the clock gains 250 ms and the round loses 250, from
    // 1500 to 1250. At 20.0 the ten seconds are cut to two: the clock stops at 32000, and 1500 -
    // 2000 is held at 0. A time before the receipt, or one that is not a number, counts as no time
    // passed.
    for (const Case& c : std::vector<Case>{{10.0, 30'000, 1'500},
                                           {10.25, 30'250, 1'250},
                                           {20.0, 32'000, 0},
                                           {9.0, 30'000, 1'500},
                                           {std::nan(""), 30'000, 1'500}}) {
        const ManagedMatchView view = ProjectManagedMatch(playing, c.now);
        EXPECT_EQ(view.elapsedMs, c.clock) << c.now;
        EXPECT_EQ(view.roundRemainingMs, c.remaining) << c.now;
        // The countdown does not run during a round; it keeps the 700 ms it was sent with,
        // whatever the time.
        EXPECT_EQ(view.countdownMs, 700u) << c.now;
    }
    // The stored view keeps the state's own values.
    EXPECT_EQ(playing.view.elapsedMs, 0u);

    ClientManagedMatchState between;
    // In phase 4 the roles are swapped: the countdown runs and the match clock stands still. After
    // two seconds 1500 ms has reached 0 and does not go below it, while the clock still shows
    // 30000.
    MsgManagedMatchState pause = State(1, 4);
    pause.matchTimeMs = 30'000;
    pause.countdownMs = 1'500;
    ASSERT_TRUE(Receive(between, pause, 10.0));
    const ManagedMatchView counted = ProjectManagedMatch(between, 12.0);
    EXPECT_EQ(counted.countdownMs, 0u);
    EXPECT_EQ(counted.elapsedMs, 30'000u);

    MsgManagedMatchState late = State(2, 2);
    // Adding one second to a clock 5 ms below the largest value would wrap to a small number. The
    // sum has to stop at the largest value instead.
    late.matchTimeMs = std::numeric_limits<uint64_t>::max() - 5;
    ASSERT_TRUE(Receive(playing, late, 10.0));
    EXPECT_EQ(ProjectManagedMatch(playing, 11.0).elapsedMs, std::numeric_limits<uint64_t>::max());
}

TEST(ManagedMatchFlow, PlayIsBlockedOutsideRoundsAndTheReadyAnswerGoesOutOnce) {
    ClientManagedMatchState state;
    // Without a state and without a request this is an ordinary game, which must stay playable.
    // Once a managed match has been requested, play is blocked even before its first state
    // arrives.
    EXPECT_FALSE(ManagedGameplayBlocked(state));
    state.readyRequested = true;
    EXPECT_TRUE(ManagedGameplayBlocked(state));
    // The client may be ready, but until a state has been taken there is no match to answer, so
    // nothing goes out.
    EXPECT_FALSE(TakeManagedReady(state, true));

    ASSERT_TRUE(Receive(state, State(1, 0)));
    EXPECT_TRUE(ManagedGameplayBlocked(state));
    // Asking while the client is not ready must not use up the answer: the next call, with true,
    // still gets it, and the one after that gets nothing.
    EXPECT_FALSE(TakeManagedReady(state, false));
    const std::optional<MsgManagedClientReady> ready = TakeManagedReady(state, true);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->mapGeneration, kGeneration);
    EXPECT_EQ(ready->allocationId, kAllocation);
    EXPECT_FALSE(TakeManagedReady(state, true));

    ASSERT_TRUE(Receive(state, State(2, 2)));
    EXPECT_FALSE(ManagedGameplayBlocked(state));
    // Phase 3 follows a running round and blocks play again, so the block is decided anew from the
    // phase of the newest state and is not lifted for good by the first round.
    ASSERT_TRUE(Receive(state, State(3, 3)));
    EXPECT_TRUE(ManagedGameplayBlocked(state));

    // When the first state received is already the final one, the ready answer is dropped although
    // it was requested and never sent.
    ClientManagedMatchState finished;
    finished.readyRequested = true;
    ASSERT_TRUE(Receive(finished, Finished(1, 1, 2)));
    EXPECT_FALSE(TakeManagedReady(finished, true));
}

// The client connected to a managed server, in play, signed in with public play.
// A service that answers every profile read at once, without any history.
class AnsweringProfilePort final : public PlayerProfilePort {
public:
    std::deque<PlayerProfileEvent> answers;
    // Echoes the serial and the player, so the client can pair the answer with its own request.
    // The answer waits in the queue until the next poll instead of arriving inside this call.
    void ReadPlayerProfile(uint64_t serial, const std::string& player, const std::string&) override {
        PlayerProfileEvent event;
        event.requestId = serial;
        event.playerId = player;
        answers.push_back(event);
    }
    std::optional<PlayerProfileEvent> PollPlayerProfile() override {
        if (answers.empty()) return std::nullopt;
        PlayerProfileEvent event = answers.front();
        answers.pop_front();
        return event;
    }
};

// A client in play as kPlayer, with the slot and generation that State() expects. `w` must stay
// declared above `ctx`, which refers into it. The context also points at the two ports held here,
// so a copy of this object would still work on the original's context.
struct ManagedClient {
    zm_client_test::WiredContext w;
    AnsweringProfilePort profile;
    zm_matchmaking_test::RecordingPort matchmaking;
    ClientContext& ctx = w.ctx;

    ManagedClient() {
        ctx.playerProfile = &profile;
        ctx.matchmaking = &matchmaking;
        ctx.accountState.phase = AccountPhase::SignedIn;
        ctx.accountState.profile = application::accounts::Profile{kPlayer, "Rin", false};
        ctx.session.joined = true;
        ctx.session.mapReady = true;
        ctx.session.localPlayerSlot = kSlot;
        ctx.sessionGeneration = kGeneration;
        ctx.screen = 4;
        ctx.managedMatch.readyRequested = true;
        ctx.matchmakingState.accountId = kPlayer;
        w.ports.clock.now = 100.0;
        // Runs after the clock is set to 100, so the times that the profile step keeps are counted
        // from there and match the ones the tests compare with.
        PollClientProfile(ctx);
    }
    void At(double now) { w.ports.clock.now = now; }
    size_t Readies() const { return w.network->SentOf<MsgManagedClientReady>().size(); }
};

TEST(ManagedMatchFlow, TheReadyAnswerWaitsForPlayAndStatesFromALocalGameAreIgnored) {
    ManagedClient c;
    // Everything but the arena is in place, so a state is taken without an answer going out. Once
    // the arena is there, a separate call has to send it, as no new state is needed for that.
    c.ctx.session.awaitingArena = true;
    ReceiveClientManagedMatch(c.ctx, State(1, 0));
    EXPECT_EQ(c.Readies(), 0u);
    c.ctx.session.awaitingArena = false;
    SendClientManagedReady(c.ctx);
    // A newer state and a further call must not send a second answer; the count stays at one.
    ReceiveClientManagedMatch(c.ctx, State(2, 1));
    SendClientManagedReady(c.ctx);
    EXPECT_EQ(c.Readies(), 1u);

    ManagedClient local;
    // Slot, generation and account all still fit, so the local game's flag alone makes the client
    // ignore the state.
    local.ctx.localSessionRunning = true;
    ReceiveClientManagedMatch(local.ctx, State(1, 0));
    EXPECT_FALSE(local.ctx.managedMatch.view.state);
}

TEST(ManagedMatchFlow, ARankedResultOpensItsPageAndRefreshesTheProfileUntilTheMatchIsListed) {
    ManagedClient c;
    c.ctx.matchmakingState.autoAdmit = true;
    ReceiveClientManagedMatch(c.ctx, State(1));
    c.At(100.0);
    ReceiveClientManagedMatch(c.ctx, Finished(2, 1, 2));
    EXPECT_EQ(c.ctx.screen, 0);
    EXPECT_EQ(c.ctx.menu.currentPage, 13);
    EXPECT_FALSE(c.ctx.matchmakingState.autoAdmit);
    // The result itself schedules the first refresh, two seconds after its arrival at 100.
    EXPECT_EQ(c.ctx.profileState.refreshAt, 102.0);
    EXPECT_EQ(c.ctx.shopState.resultReadAt, 105.0);  // the credits, for the header's balance
    EXPECT_EQ(c.ctx.hud.managedMatch.outcome, MatchOutcome::None);  // published by the next poll
    PollClientManagedMatch(c.ctx);
    EXPECT_EQ(c.ctx.hud.managedMatch.outcome, MatchOutcome::Victory);

    // The frame's order: the profile step, then the managed-match step.
    std::vector<double> refreshes;
    for (double t = 100.0; t <= 130.0; t += 0.5) {
        c.At(t);
        PollClientProfile(c.ctx);
        // Read between the two steps, so that only a refresh scheduled by the managed-match step
        // is counted and not a change made by the profile step. A negative time means that none is
        // scheduled.
        const double scheduled = c.ctx.profileState.refreshAt;
        PollClientManagedMatch(c.ctx);
        if (c.ctx.profileState.refreshAt >= 0.0 && c.ctx.profileState.refreshAt != scheduled) refreshes.push_back(t);
    }
    // With the match never listed, the step asks again 5 and 11 seconds after the result and then
    // gives up: the loop runs on to 130 without another request.
    EXPECT_EQ(refreshes, (std::vector<double>{105.0, 111.0}));

    // Once the match is listed no further refresh is asked for.
    ManagedClient listed;
    ReceiveClientManagedMatch(listed.ctx, Finished(1, 2, 1));
    PlayerHistoryMatch entry;
    entry.id = kMatch;
    entry.mode = "ranked_duel";
    entry.state = "completed";
    listed.ctx.profileState.matches.push_back(entry);
    // Clears the refresh that the result has just scheduled. If the time is still negative after
    // the poll, the step has asked for nothing.
    listed.ctx.profileState.refreshAt = -1.0;
    listed.ctx.profileState.loading = false;
    // Past 105, when a match that is not listed gets its next refresh, so only the history entry
    // with the same id can hold it back.
    listed.At(106.0);
    PollClientManagedMatch(listed.ctx);
    EXPECT_LT(listed.ctx.profileState.refreshAt, 0.0);
    EXPECT_EQ(listed.ctx.managedMatch.profileRefreshes, 0);
}

// A player who left a match sees its end on the match tracking page, as
// the service stops assigning them to it: the balance in the header takes the
// match's credits, as after a match played to its end, on a page that reads
// no shop of its own.
TEST(ManagedMatchFlow, AMatchLeftEarlyEndsWithTheSameReadsAsOnePlayedToItsEnd) {
    // Runs client frames against a shop and a matchmaking service that answer within the frame,
    // and notes the times at which the client reads the shop. `matchOver` switches the service
    // from an assigned seat to none.
    struct Frames {
        ManagedClient c;
        zm_shop_test::RecordingShop shop;
        std::vector<double> shopReads;
        bool matchOver = false;  // from then on the service assigns nothing

        Frames() {
            c.ctx.shop = &shop;
            c.ctx.screen = 0;
            c.ctx.menu.currentPage = 2;
            // The first step lets the client start its read and the second takes the answer. Both
            // happen outside Run(), so this read is not in shopReads.
            PollClientShop(c.ctx);
            shop.Answer(zm_shop_test::Shop());  // 1000 credits before the match
            PollClientShop(c.ctx);
        }
        // The frame's order: the shop, the profile, matchmaking, the managed match.
        void Run(double from, double to) {
            for (double t = from; t <= to; t += 0.5) {
                c.At(t);
                const size_t reads = shop.Reads();
                PollClientShop(c.ctx);
                // A higher count means that this frame's shop step asked for a read. It is
                // answered with 1100 credits, so the balance checked at the end shows that the
                // late read was really taken over.
                if (shop.Reads() > reads) {
                    shopReads.push_back(t);
                    application::client::ShopView credited = zm_shop_test::Shop();
                    credited.balance = 1100;
                    shop.Answer(credited);
                }
                PollClientProfile(c.ctx);
                for (const auto& call : c.matchmaking.calls) {
                    // The recorded calls are not cleared between frames, so only a read that is
                    // still pending may be answered; otherwise old requests would be answered
                    // again every frame.
                    if (call.kind != 'r' || call.id != c.ctx.matchmakingState.pendingRequestId) continue;
                    MatchmakingEvent event;
                    event.requestId = call.id;
                    event.snapshot = matchOver ? zm_matchmaking_test::Situation()
                                               : zm_matchmaking_test::Assigned(kAllocation, 27015, "reconnecting");
                    c.matchmaking.answers.push_back(event);
                }
                PollClientMatchmaking(c.ctx);
                PollClientManagedMatch(c.ctx);
            }
        }
    };

    // Left in play: back in the menus on the tracking page, seat kept.
    Frames left;
    ReceiveClientManagedMatch(left.c.ctx, State(1));
    // Ends the session as leaving does, after a state was taken but without any result. The end of
    // this match can then be noticed only through matchmaking.
    ResetClientSession(left.c.ctx);
    left.c.ctx.screen = 0;
    left.c.ctx.menu.currentPage = 2;
    left.Run(100.0, 120.0);
    EXPECT_TRUE(left.shopReads.empty()) << "nothing to read while the match goes on";
    left.matchOver = true;
    left.Run(120.5, 160.0);
    ASSERT_EQ(left.shopReads.size(), 1u);
    const double seenOver = left.shopReads[0] - 5.0;  // the read that no longer found the seat, then 5 s
    // The seat cannot be missed before the first frame after the switch, at 120.5. The upper bound
    // leaves 5.5 seconds for the next matchmaking read to find it gone.
    EXPECT_GE(seenOver, 120.5);
    EXPECT_LE(seenOver, 126.0);
    EXPECT_EQ(left.c.ctx.shopState.view.balance, 1100);

    // Played to its end: the result asks for the reads, the seat's end adds none.
    Frames played;
    // Gives the client a seat before the result, so that its later disappearance is noticed as
    // well. A single read at 105 then shows that the two causes do not add up to two reads.
    played.c.ctx.matchmakingState.view.snapshot = zm_matchmaking_test::Assigned(kAllocation);
    played.c.ctx.screen = 4;
    ReceiveClientManagedMatch(played.c.ctx, State(1));
    played.c.At(100.0);
    ReceiveClientManagedMatch(played.c.ctx, Finished(2, 1, 2));
    played.matchOver = true;
    played.Run(100.0, 140.0);
    EXPECT_EQ(played.shopReads, (std::vector<double>{105.0}));
    EXPECT_EQ(played.c.ctx.shopState.view.balance, 1100);
}

TEST(ManagedMatchFlow, LeavingTheResultPageMarksItSeenAndPlayAgainArmsTheSameQueue) {
    struct Case {
        MenuPage page;
        bool queueAgain;
        bool armed;
    };
    // Only the first row asks to queue again; merely going to another page must not arm a queue.
    for (const Case& k : std::vector<Case>{{2, true, true}, {10, false, false}, {0, false, false}}) {
        ManagedClient c;
        ReceiveClientManagedMatch(c.ctx, Finished(1, 1, 2));
        MenuActions actions;
        actions.requestedPage = k.page;
        actions.queueAgain = k.queueAgain;
        HandleManagedResultNavigation(c.ctx, actions);
        EXPECT_TRUE(c.ctx.managedMatch.resultSeen) << k.page;
        // Leaving the page also gives up the connection to the match, whichever page comes next.
        EXPECT_FALSE(c.ctx.session.joined) << k.page;
        ASSERT_EQ(c.ctx.matchmakingState.replay.has_value(), k.armed) << k.page;
        if (k.armed) {
            // The queue is named after the mode of the finished match, and the selection in the
            // view is set to match it. The request also carries the allocation it came from.
            EXPECT_EQ(c.ctx.matchmakingState.replay->queue, "ranked_duel");
            EXPECT_EQ(c.ctx.matchmakingState.replay->allocationId, kAllocation);
            EXPECT_EQ(c.ctx.matchmakingState.view.selectedQueue, "ranked_duel");
        }
    }
}

TEST(ManagedMatchFlow, TheResultSurvivesALostConnectionUntilItWasSeen) {
    ManagedClient c;
    // With no result held there is nothing to keep, and false leaves the disconnect to its
    // ordinary handling.
    EXPECT_FALSE(PreserveManagedResultOnDisconnect(c.ctx));
    ReceiveClientManagedMatch(c.ctx, Finished(1, 2, 1));
    // Moves the client off the result page and sets a message, so the checks below show that the
    // call brings the page back and clears the text.
    c.ctx.menu.currentPage = 0;
    c.ctx.statusMessage = "x";
    EXPECT_TRUE(PreserveManagedResultOnDisconnect(c.ctx));
    EXPECT_EQ(c.ctx.menu.currentPage, 13);
    EXPECT_EQ(c.ctx.statusMessage, "");
    EXPECT_EQ(c.ctx.screen, 0);

    // A result that was seen is still held, so the call returns true, but it must not pull the
    // player back from the page chosen since.
    c.ctx.managedMatch.resultSeen = true;
    c.ctx.menu.currentPage = 2;
    EXPECT_TRUE(PreserveManagedResultOnDisconnect(c.ctx));
    EXPECT_EQ(c.ctx.menu.currentPage, 2);
}

TEST(ManagedMatchFlow, AnotherAccountDropsTheHeldMatchAndLeavesTheResultPage) {
    ManagedClient c;
    ReceiveClientManagedMatch(c.ctx, Finished(1, 1, 2));
    ASSERT_EQ(c.ctx.menu.currentPage, 13);
    // Only the account changes. The next poll has to drop the state, publish the empty view to the
    // HUD and move from page 13 to 10, since the result belongs to the other player.
    c.ctx.accountState.profile = application::accounts::Profile{kRival, "Kai", false};
    PollClientManagedMatch(c.ctx);
    EXPECT_FALSE(c.ctx.managedMatch.view.state);
    EXPECT_EQ(c.ctx.menu.currentPage, 10);
    EXPECT_FALSE(c.ctx.hud.managedMatch.state);
}

TEST(ManagedMatchFlow, TheRosterComesFromTheMatchingAssignment) {
    ManagedClient c;
    ReceiveClientManagedMatch(c.ctx, State(1));
    c.ctx.matchmakingState.accountId = kPlayer;
    MatchmakingAssignment assignment;
    assignment.matchId = kMatch;
    assignment.allocationId = kAllocation;
    assignment.mode = "ranked_duel";
    assignment.participants = {{kRival, "Kai", 1500.0, 3}, {kPlayer, "Rin", 1510.5, 12}};
    c.ctx.matchmakingState.view.snapshot.assignment = assignment;
    PollClientManagedMatch(c.ctx);
    ASSERT_EQ(c.ctx.hud.managedMatch.participants.size(), 2u);
    EXPECT_EQ(c.ctx.hud.managedMatch.participants[0].displayName, "Kai");

    // Only the mode differs now, and the roster published by the last poll disappears. It is
    // worked out again at each poll, so names from an assignment that no longer fits do not
    // linger.
    c.ctx.matchmakingState.view.snapshot.assignment->mode = "casual_duel";
    PollClientManagedMatch(c.ctx);
    EXPECT_TRUE(c.ctx.hud.managedMatch.participants.empty());
}

}  // namespace
