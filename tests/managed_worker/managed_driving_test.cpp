/*
 * Drives a Worker through prepare, admission, readiness, start and play, then checks the match
 * state against the events its managed port was offered or accepted. PrepareAndSeat comes before
 * StartMatch, because readiness is sent by the peers seated there, numbered 10 plus their slot.
 * The two helpers use up command ids 1 and 2, so a later command in the same test takes 3. Rounds
 * are ended by writing to the game state directly, which lets the tests choose the exact step in
 * which a report becomes due.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/managed_worker/worker_fixture.h"

namespace managed_worker_test {
namespace {

using application::MsgManagedClientReady;
using application::server::internal::HandleManagedClientReady;
using application::server::internal::HandlePeerDisconnected;
using application::server::internal::ManagedLegacyInputReady;

// Expects a worker with no seats taken: for players = 3, peers 10, 11 and 12 must get slots 0, 1
// and 2. A failed ASSERT leaves only this helper, so the calling test still runs on.
void PrepareAndSeat(Worker& worker, const std::string& mode, int players) {
    worker.Run(Prepare(1, Allocation(mode, players)));
    ASSERT_TRUE(worker.state->managed_match.prepared);
    for (int i = 0; i < players; ++i) ASSERT_EQ(worker.Admit(10 + static_cast<uint32_t>(i), i), i);
}

// Takes the epoch the worker has at the moment of the call. A message kept across an epoch change
// would carry the previous generation, which the ready handler refuses.
MsgManagedClientReady ReadyMessage(const Worker& worker) {
    MsgManagedClientReady message;
    message.mapGeneration = worker.state->session_epoch;
    message.allocationId = kAllocationId;
    return message;
}

// Readies everyone by message, asks for the start, and runs until play.
void StartMatch(Worker& worker, int players) {
    for (int i = 0; i < players; ++i) {
        HandleManagedClientReady(*worker.state, 10 + static_cast<uint32_t>(i), ReadyMessage(worker));
    }
    worker.Run(Command(2, "start"));
    // 150 steps of countdown plus the one in which the start is acknowledged, so that event is
    // already behind the caller when play begins.
    worker.Step(151);
    ASSERT_TRUE(worker.state->managed_match.started);
}

// Returns events.size() when the kind is absent, so callers must compare with the size before they
// index.
size_t IndexOf(const std::vector<ManagedEvent>& events, const std::string& kind) {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == kind) return i;
    }
    return events.size();
}

TEST(ManagedDriving, StartIsAcknowledgedInTheStepAfterTheCountdownEnds) {
    Worker worker;
    PrepareAndSeat(worker, "casual_duel", 2);
    for (uint32_t peer : {10u, 11u}) HandleManagedClientReady(*worker.state, peer, ReadyMessage(worker));
    worker.Run(Command(2, "start"));
    const auto startAcks = [&] {
        int n = 0;
        // Counts offers rather than accepted events, so a repeated acknowledgement would show
        // whatever the port did with it.
        for (const ManagedEvent& e : worker.managed.offered) n += e.kind == "command_applied" && e.action == "start";
        return n;
    };
    worker.Step(150);
    EXPECT_TRUE(worker.state->managed_match.started) << "the countdown runs 150 steps";
    // The acknowledgement trails the start by one step: after step 150 the match has started with
    // nothing offered, and step 151 brings the event.
    EXPECT_EQ(startAcks(), 0);
    worker.Step();
    EXPECT_EQ(startAcks(), 1);
    const ManagedEvent& ack = worker.managed.accepted.back();
    EXPECT_EQ(ack.kind, "command_applied");
    EXPECT_EQ(ack.action, "start");
    EXPECT_EQ(ack.commandId, CommandId(2));
    EXPECT_EQ(ack.matchId, kMatchId);
    EXPECT_FALSE(worker.state->managed_worker.pendingStart);
    // Further steps show that the acknowledgement is not offered again while play goes on.
    worker.Step(10);
    EXPECT_EQ(startAcks(), 1);
}

TEST(ManagedDriving, HeartbeatsAreFiftyOneStepsApart) {
    Worker worker;
    std::vector<int> beats;
    for (int step = 1; step <= 160; ++step) {
        // The size is compared first because back() alone would still show the beat of step 51 at
        // step 52 and count it twice.
        const size_t before = worker.managed.accepted.size();
        worker.Step();
        if (worker.managed.accepted.size() > before && worker.managed.accepted.back().kind == "heartbeat") {
            beats.push_back(step);
        }
    }
    // The gap stays at 51 steps, so no remainder passes from one beat to the next; a carried part
    // of a step would shorten later gaps. No match is prepared here, so heartbeats do not depend
    // on one.
    EXPECT_EQ(beats, (std::vector<int>{51, 102, 153}));
}

TEST(ManagedDriving, RoundsThenTheResultAfterTheFinalStateReachedThePlayers) {
    Worker worker;
    PrepareAndSeat(worker, "casual_duel", 2);
    StartMatch(worker, 2);
    ServerRuntimeState& state = *worker.state;
    for (int round = 0; round < 2; ++round) {
        // The flag stays set through the whole intermission, yet the round list below is exactly
        // 1, 2: a round end that lasts many steps counts once.
        state.game.roundOver = true;
        state.game.winnerId = 1;
        worker.Step();
        // The first pass waits out the intermission and clears the flag so the second pass is a
        // new round end. The second pass finishes the match, so there is no intermission left to
        // wait for.
        if (!state.managed_match.finished) {
            worker.Step(260);  // the intermission
            state.game.roundOver = false;
        }
    }
    ASSERT_TRUE(state.managed_match.finished);
    // The result is not due in the finishing step itself: the final state has to go out to the
    // players first, and these steps leave room for both.
    worker.Step(3);

    const std::vector<ManagedEvent> reports = worker.managed.Reports();
    std::vector<int> rounds;
    for (const ManagedEvent& e : reports) {
        if (e.kind == "round_finished") rounds.push_back(e.round->round);
    }
    EXPECT_EQ(rounds, (std::vector<int>{1, 2}));
    const size_t result = IndexOf(reports, "match_finished");
    ASSERT_LT(result, reports.size());
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const ManagedEvent& e) { return e.kind == "match_finished"; }),
              1);
    EXPECT_EQ(reports[result].result->reason, "rounds");
    EXPECT_EQ(reports[result].matchId, kMatchId);
    EXPECT_TRUE(state.managed_worker.finalStatePublished);
    const std::vector<application::MsgManagedMatchState> states = worker.StatesTo(10);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().phase, application::kManagedPhaseFinished);
    // Player 1 was set as winner of both rounds and therefore takes first place.
    EXPECT_EQ(states.back().participants[1].placement, 1);
}

TEST(ManagedDriving, AForfeitMidRoundEndsTheDuelWithoutReportingTheOpenRound) {
    Worker worker;
    PrepareAndSeat(worker, "ranked_duel", 2);
    StartMatch(worker, 2);
    // Puts the forfeit inside an open round, before any round end has been recorded.
    worker.Step(20);
    ManagedCommand forfeit = Command(3, "finish-forfeit");
    forfeit.playerId = PlayerId(0);
    worker.Run(forfeit);
    worker.Step(2);
    const std::vector<ManagedEvent> reports = worker.managed.Reports();
    // An index equal to the size means no such event: the round cut short by the forfeit leaves no
    // round report, only the match result.
    EXPECT_EQ(IndexOf(reports, "round_finished"), reports.size());
    const size_t result = IndexOf(reports, "match_finished");
    ASSERT_LT(result, reports.size());
    EXPECT_EQ(reports[result].result->reason, "forfeit");
}

TEST(ManagedDriving, CasualClassicRoundsAreReportedOnceAndReleased) {
    Worker worker(16);
    PrepareAndSeat(worker, "casual_classic", 3);
    StartMatch(worker, 3);
    ServerRuntimeState& state = *worker.state;
    for (int round = 0; round < 2; ++round) {
        state.game.roundOver = true;
        worker.Step();
        // Checked in the same step that ended the round. The stored round is dropped once reported
        // and the counter returns to zero with it, so the counter never points past the emptied
        // list and the second round is reported like the first.
        EXPECT_EQ(state.managed_worker.reportedRounds, 0u);
        EXPECT_TRUE(state.managed_match.rounds.empty());
        state.game.roundOver = false;
        worker.Step(260);
    }
    int reported = 0;
    // Two round ends must give two reports; a third would mean that a released round was reported
    // again.
    for (const ManagedEvent& e : worker.managed.Reports()) reported += e.kind == "round_finished";
    EXPECT_EQ(reported, 2);
}

TEST(ManagedDriving, APortThatRefusesEverythingHoldsTheMatchStill) {
    Worker worker;
    PrepareAndSeat(worker, "casual_duel", 2);
    StartMatch(worker, 2);
    ServerRuntimeState& state = *worker.state;
    worker.managed.accepting = false;
    // The refused event is kept for a later try, and while it waits the steps below must not
    // advance the match.
    application::server::internal::EmitManaged(state, "player_connected", 0);  // now retained
    const double elapsed = state.managed_match.matchElapsed;
    state.game.roundOver = true;
    worker.Step(300);
    // Exact comparison of doubles is intended: the clock must not be advanced at all, even over
    // 300 steps with a round end pending.
    EXPECT_EQ(state.managed_match.matchElapsed, elapsed);
    EXPECT_TRUE(state.managed_match.rounds.empty());
    EXPECT_FALSE(state.managed_worker.resultReported);

    // A finished match whose result the port will not take offers it every step.
    worker.managed.accepting = true;
    // With the port accepting again, this poll hands over the kept event. Left waiting, it would
    // go on holding the match and the steps below would not get as far as the result.
    application::server::internal::PollManaged(state);
    state.managed_match.Forfeit(PlayerId(0));
    worker.managed.accepting = false;
    const size_t offered = worker.managed.offered.size();
    worker.Step(3);
    int results = 0;
    for (size_t i = offered; i < worker.managed.offered.size(); ++i) {
        results += worker.managed.offered[i].kind == "match_finished";
    }
    // One offer for each of the three steps. The result counts as reported only once the port
    // accepts it, so a refusal leads to a new offer in the next step.
    EXPECT_EQ(results, 3);
    EXPECT_FALSE(state.managed_worker.resultReported);
}

TEST(ManagedDriving, ALeavingPlayerKeepsItsRobotOnlyDuringADuelInPlay) {
    struct Case {
        const char* mode;
        int players;
        bool start;
        bool kept;
    };
    const Case cases[] = {
        {"ranked_duel", 2, true, true},
        {"ranked_duel", 2, false, false},
        {"casual_classic", 2, true, false},
    };
    // The rows separate the two conditions: a started duel keeps the robot, while a duel still
    // waiting and a started classic match both lose it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.start ? " started" : " waiting"));
        Worker worker(16);
        PrepareAndSeat(worker, c.mode, c.players);
        if (c.start) StartMatch(worker, c.players);
        // Drops the events from joining and starting, so the report checked below can only come
        // from the disconnect.
        worker.managed.accepted.clear();
        HandlePeerDisconnected(*worker.state, 10);
        EXPECT_EQ(worker.state->game.world->HasPlayer(0), c.kept);
        EXPECT_FALSE(worker.state->managed_match.participants[0].connected);
        ASSERT_FALSE(worker.managed.Reports().empty());
        EXPECT_EQ(worker.managed.Reports().back().kind, "player_disconnected");
        EXPECT_EQ(worker.managed.Reports().back().playerId, PlayerId(0));
    }

    // The kept robot is taken back by the returning player.
    Worker worker;
    PrepareAndSeat(worker, "ranked_duel", 2);
    StartMatch(worker, 2);
    HandlePeerDisconnected(*worker.state, 10);
    // The player returns under a new peer number, 20 instead of 10, but gets slot 0 back because
    // the seat belongs to the player and not to the connection.
    ASSERT_EQ(worker.Admit(20, 0), 0);
    EXPECT_EQ(worker.managed.Reports().back().kind, "player_reconnected");
}

TEST(ManagedDriving, ReadyMessagesCountOnlyFromAdmittedManagedClientsOfThisSessionAndMatch) {
    struct Case {
        const char* name;
        bool managedSupport;
        bool identity;
        int generationOffset;
        const char* allocationId;
        bool counted;
    };
    const Case cases[] = {
        {"valid", true, true, 0, kAllocationId, true},
        {"no managed support", false, true, 0, kAllocationId, false},
        {"no account identity", true, false, 0, kAllocationId, false},
        {"previous generation", true, true, -1, kAllocationId, false},
        {"other allocation", true, true, 0, "22222222-2222-4222-8222-222222222223", false},
    };
    // Each refused row differs from the valid one in a single field, so a failure points at the
    // one check that went wrong.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Worker worker;
        worker.Run(Prepare(1, Allocation("casual_duel", 2)));
        ASSERT_EQ(worker.Admit(10, 0, c.managedSupport), 0);
        // Removed after admission, so the peer still holds its seat and only the account identity
        // is missing.
        if (!c.identity) worker.state->identities[0].reset();
        MsgManagedClientReady message = ReadyMessage(worker);
        // The sum is done in signed arithmetic so that an offset of -1 works: an epoch of 3 gives
        // generation 2.
        message.mapGeneration = static_cast<uint32_t>(static_cast<int>(message.mapGeneration) + c.generationOffset);
        message.allocationId = c.allocationId;
        // Read before the message is handled, since admission may already have sent states to this
        // peer.
        const size_t sent = worker.StatesTo(10).size();
        HandleManagedClientReady(*worker.state, 10, message);
        EXPECT_EQ(worker.state->managed_match.participants[0].ready, c.counted);
        // A refused message leaves the player unready and raises the counter by exactly one.
        EXPECT_EQ(worker.state->managed_worker.rejectedClientMessages, c.counted ? 0u : 1u);
        if (c.counted) {
            ASSERT_EQ(worker.StatesTo(10).size(), sent + 1) << "the change goes out at once";
            EXPECT_TRUE(worker.StatesTo(10).back().participants[0].ready);
        }
    }
}

TEST(ManagedDriving, InputsReadyOnlyClientsThatNeverAnnouncedManagedSupport) {
    Worker worker;
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    ASSERT_EQ(worker.Admit(10, 0, true), 0);
    ASSERT_EQ(worker.Admit(11, 1, false), 1);
    // The last argument is the consumed input: 0 means none yet and must not ready the player,
    // while 5 does so below.
    ManagedLegacyInputReady(*worker.state, 1, 0);
    EXPECT_FALSE(worker.state->managed_match.participants[1].ready) << "no input consumed yet";
    ManagedLegacyInputReady(*worker.state, 0, 5);
    ManagedLegacyInputReady(*worker.state, 1, 5);
    // Player 0 announced managed support, so input alone is not enough and readiness has to come
    // from its own ready message.
    EXPECT_FALSE(worker.state->managed_match.participants[0].ready);
    EXPECT_TRUE(worker.state->managed_match.participants[1].ready);
}

}  // namespace
}  // namespace managed_worker_test
