/*
 * Checks how a worker carries out backend commands and reports back through a fake managed port.
 * PollManaged first offers retained events again, then takes new commands, applies them to the
 * match and emits an event for the outcome. The ids of applied commands are remembered so that
 * repeats do nothing, while rejected ones are not, so that they can succeed later. The switches of
 * the fake port, accepting and healthy, bring about backlog and failure, and the events it
 * accepted or was offered are the main evidence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/managed_worker/worker_fixture.h"
#include "tests/server/temp_dir.h"

namespace managed_worker_test {
namespace {

using application::server::internal::EmitManaged;
using application::server::internal::ManagedReady;
using application::server::internal::PollManaged;

// Prepares the duel and seats both roster players on peers 10 and 11.
void PrepareDuel(Worker& worker, const std::string& mode = "casual_duel") {
    worker.Run(Prepare(1, Allocation(mode, 2)));
    // An ASSERT in a helper leaves only the helper, not the calling test, so a failed setup shows
    // up as further failures there.
    ASSERT_TRUE(worker.state->managed_match.prepared);
    ASSERT_EQ(worker.Admit(10, 0), 0);
    ASSERT_EQ(worker.Admit(11, 1), 1);
}

// Readies everyone, starts, and runs the countdown to play.
void StartDuel(Worker& worker) {
    for (int slot : {0, 1}) ASSERT_TRUE(worker.state->managed_match.Ready(slot));
    worker.Run(Command(2, "start"));
    // The three-second countdown takes 150 steps of 0.02 seconds; 152 goes just past it.
    worker.Step(152);
    ASSERT_TRUE(worker.state->managed_match.started);
}

// Preparation has to reach three places: the match, the session rules in the options and the
// running game. The kill limit of 4 is followed through the last two as their score limit.
TEST(ManagedCommands, ReadyOpensTheRunAndPrepareAllocatesUnderTheAllocationsRules) {
    Worker worker;
    ManagedReady(*worker.state);
    ManagedAllocation allocation = Allocation("casual_duel", 2);
    allocation.rules.killLimit = 4;
    worker.Run(Prepare(1, allocation));

    ASSERT_EQ(worker.managed.AcceptedKinds(), (std::vector<std::string>{"ready", "command_applied"}));
    EXPECT_EQ(worker.managed.accepted[0].state, "Ready");
    const ManagedEvent& applied = worker.managed.accepted[1];
    EXPECT_EQ(applied.commandId, CommandId(1));
    EXPECT_EQ(applied.action, "prepare");
    EXPECT_EQ(applied.allocationId, kAllocationId);
    EXPECT_EQ(applied.matchId, kMatchId);

    const ServerRuntimeState& state = *worker.state;
    EXPECT_EQ(state.options.max_players, 2);
    EXPECT_EQ(state.options.session_rules.mode, 2);
    EXPECT_EQ(state.options.session_rules.score_limit, 4);
    EXPECT_EQ(state.options.session_rules.time_limit_minutes, 3);
    EXPECT_EQ(state.game.matchMode, 2);
    EXPECT_EQ(state.game.scoreLimit, 4);
    EXPECT_TRUE(state.game.matchModeFixed);

    // The same call would have reported Ready before the preparation; the state in an event is
    // worked out when it is emitted.
    EmitManaged(*worker.state, "player_connected", -1);
    EXPECT_EQ(worker.managed.accepted.back().state, "Allocated");
    EXPECT_EQ(worker.managed.accepted.back().allocationId, kAllocationId);
}

TEST(ManagedCommands, ClassicModesPlayWithoutLimits) {
    Worker worker(16);
    worker.Run(Prepare(1, Allocation("ranked_classic", 5)));
    EXPECT_EQ(worker.state->options.max_players, 16);
    // Classic runs as mode 3 and a duel as mode 2. The time limit of ranked classic is kept by the
    // referee, which is why the game itself gets zero.
    EXPECT_EQ(worker.state->game.matchMode, 3);
    EXPECT_EQ(worker.state->game.scoreLimit, 0);
    EXPECT_EQ(worker.state->game.timeLimitMinutes, 0);
}

// The second prepare has a new command id, so it is not dropped as a repeat. It is carried out,
// finds the same allocation already in place and is acknowledged without setting up the game
// again.
TEST(ManagedCommands, ARepeatedPrepareIsAcknowledgedAndChangesNothing) {
    Worker worker;
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    // The clock and the score limit serve as marks that a real preparation would wipe out.
    worker.state->game.roundClock = 12.5f;
    worker.state->options.session_rules.score_limit = 99;  // would be overwritten by a new preparation
    worker.Run(Prepare(2, Allocation("casual_duel", 2)));
    EXPECT_EQ(worker.managed.AcceptedKinds(), (std::vector<std::string>{"command_applied", "command_applied"}));
    EXPECT_EQ(worker.state->options.session_rules.score_limit, 99);
    EXPECT_FLOAT_EQ(worker.state->game.roundClock, 12.5f);
}

// The same command id arrives twice, unlike the repeated prepare above. Four deliveries give two
// events, because the second of each pair is dropped silently.
TEST(ManagedCommands, ACommandDeliveredTwiceIsAppliedOnceWithoutASecondEvent) {
    Worker worker;
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    worker.Run(Command(5, "drain", ""));
    worker.Run(Command(5, "drain", ""));
    EXPECT_EQ(worker.managed.AcceptedKinds(), (std::vector<std::string>{"command_applied", "command_applied"}));
}

// A rejected command yields an unhealthy event in place of an acknowledgement, logs one error and
// leaves the match unprepared.
TEST(ManagedCommands, RejectedCommandsSayUnhealthyAndAreCarriedOutWhenTheyComeAgainInTime) {
    struct Case {
        const char* name;
        ManagedCommand command;
    };
    ManagedAllocation elsewhere = Allocation("casual_duel", 2);
    elsewhere.instanceId = "7d2f8a52-3b7e-4d2a-9f10-2a7c5e9d4b31";
    // A prepare that carries no allocation has nothing to set up and must be turned away before
    // its contents are read.
    ManagedCommand noAllocation = Command(4, "prepare");
    const std::vector<Case> cases = {
        {"another instance", Prepare(1, elsewhere)},
        {"prepare without allocation", noAllocation},
        {"start before prepare", Command(2, "start")},
        {"forfeit before prepare", Command(3, "finish-forfeit")},
        {"cancel before prepare", Command(6, "cancel")},
        {"unknown action", Command(7, "restart")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new worker for each row keeps the counts of events and errors at exactly one.
        Worker worker;
        worker.Run(c.command);
        EXPECT_EQ(worker.managed.AcceptedKinds(), std::vector<std::string>{"unhealthy"});
        EXPECT_EQ(worker.logger.errors, std::vector<std::string>{"[Managed] Invalid or stale command rejected."});
        EXPECT_FALSE(worker.state->managed_match.prepared);
    }

    // Not recorded, so the same start works once its match exists.
    Worker worker;
    // This start is rejected for want of a match. Had its id been recorded, the same command two
    // lines further down would be skipped as a repeat.
    worker.Run(Command(2, "start"));
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    worker.Run(Command(2, "start"));
    EXPECT_TRUE(worker.state->managed_match.startRequested);
    // The accepted start is kept as pending, together with its command id.
    ASSERT_TRUE(worker.state->managed_worker.pendingStart);
    EXPECT_EQ(worker.state->managed_worker.pendingStart->commandId, CommandId(2));
}

TEST(ManagedCommands, DrainAndResumeNeedNoMatchAndDrainingRefusesPreparation) {
    Worker worker;
    worker.Run(Command(1, "drain", ""));
    // Resume is accepted with an allocation id that matches nothing, as neither it nor drain
    // depends on a match.
    worker.Run(Command(2, "resume", "any-allocation"));
    worker.Run(Command(3, "drain", ""));
    worker.Run(Prepare(4, Allocation("casual_duel", 2)));
    EXPECT_EQ(worker.managed.AcceptedKinds(),
              (std::vector<std::string>{"command_applied", "command_applied", "command_applied", "unhealthy"}));
    EXPECT_EQ(worker.managed.accepted.back().state, "Draining");
    EXPECT_FALSE(worker.state->managed_match.prepared);

    worker.managed.healthy = false;
    EmitManaged(*worker.state, "heartbeat", -1);
    // The worker is also draining at this point, so an unhealthy port takes precedence in the
    // reported state.
    EXPECT_EQ(worker.managed.accepted.back().state, "Unhealthy");
    worker.Run(Command(5, "resume", ""));
    // The same id 4 is sent three times: refused while draining, refused while the port is
    // unhealthy, then accepted. That works only because refusals are not recorded.
    worker.Run(Prepare(4, Allocation("casual_duel", 2)));
    EXPECT_FALSE(worker.state->managed_match.prepared) << "an unhealthy port takes no match";
    worker.managed.healthy = true;
    worker.Run(Prepare(4, Allocation("casual_duel", 2)));
    // Success here also shows that the resume took effect although the port was unhealthy when it
    // came.
    EXPECT_TRUE(worker.state->managed_match.prepared);
}

TEST(ManagedCommands, StartIsNotAcknowledgedWhenItArrivesAndALaterStartReplacesIt) {
    Worker worker;
    PrepareDuel(worker);
    // Drops the events of the setup, so that the check for emptiness sees just what the two starts
    // cause.
    worker.managed.accepted.clear();
    worker.Run(Command(2, "start"));
    worker.Run(Command(3, "start"));
    EXPECT_TRUE(worker.managed.accepted.empty());
    ASSERT_TRUE(worker.state->managed_worker.pendingStart);
    EXPECT_EQ(worker.state->managed_worker.pendingStart->commandId, CommandId(3));
    // The replaced start stays recorded, so a late repeat of it cannot push out the newer one.
    EXPECT_TRUE(worker.state->managed_worker.applied.ids.count(CommandId(2)) != 0) << "start is recorded too";
}

// The robot may leave the world only if the match accepted the forfeit. Before the start the
// command is acknowledged but has no effect, and removing the robot then would leave a player in
// the match without a body.
TEST(ManagedCommands, ForfeitRemovesTheRobotOnlyWhenItTookEffect) {
    Worker worker;
    PrepareDuel(worker);
    ManagedCommand early = Command(3, "finish-forfeit");
    early.playerId = PlayerId(0);
    worker.Run(early);
    EXPECT_EQ(worker.managed.accepted.back().kind, "command_applied");
    EXPECT_TRUE(worker.state->game.world->HasPlayer(0));
    EXPECT_FALSE(worker.state->managed_match.participants[0].forfeit);

    StartDuel(worker);
    // Needs a new id, since the early forfeit was applied and recorded; under id 3 it would be
    // dropped.
    ManagedCommand late = Command(4, "finish-forfeit");
    late.playerId = PlayerId(0);
    worker.Run(late);
    EXPECT_TRUE(worker.state->managed_match.participants[0].forfeit);
    EXPECT_FALSE(worker.state->game.world->HasPlayer(0));
    EXPECT_TRUE(worker.state->game.world->HasPlayer(1));
}

// Reset is the careful way to clear a worker and cancel the forceful one. Each block builds its
// own worker and goes through one way a match can be cleared.
TEST(ManagedCommands, ResetIsRefusedDuringPlayUnlessTheMatchIsOverOrAnEmptyCasualClassic) {
    {
        Worker worker;
        PrepareDuel(worker, "ranked_duel");
        StartDuel(worker);
        worker.Run(Command(8, "reset"));
        EXPECT_TRUE(worker.state->managed_match.prepared);
        EXPECT_EQ(worker.managed.accepted.back().kind, "unhealthy");
        worker.state->managed_match.Forfeit(PlayerId(1));
        ASSERT_TRUE(worker.state->managed_match.finished);
        // The same id 8 works now, because the refusal before did not record it.
        worker.Run(Command(8, "reset"));
        EXPECT_FALSE(worker.state->managed_match.prepared);
    }
    {
        // Capacity 16 is needed for a classic allocation, which the fixture makes with 16 places.
        Worker worker(16);
        worker.Run(Prepare(1, Allocation("casual_classic", 2)));
        ASSERT_EQ(worker.Admit(10, 0), 0);
        ASSERT_EQ(worker.Admit(11, 1), 1);
        for (int slot : {0, 1}) worker.state->managed_match.Ready(slot);
        worker.Run(Command(2, "start"));
        worker.Step(152);
        ASSERT_TRUE(worker.state->managed_match.started);
        worker.Run(Command(8, "reset"));
        EXPECT_TRUE(worker.state->managed_match.prepared) << "players are still in the match";
        // Once both peers are gone the casual match is empty but not finished, and that is enough
        // for a reset.
        application::server::internal::HandlePeerDisconnected(*worker.state, 10);
        application::server::internal::HandlePeerDisconnected(*worker.state, 11);
        worker.Run(Command(8, "reset"));
        EXPECT_FALSE(worker.state->managed_match.prepared);
    }
    {
        Worker worker;
        PrepareDuel(worker, "ranked_duel");
        StartDuel(worker);
        worker.Run(Command(9, "cancel"));
        EXPECT_FALSE(worker.state->managed_match.prepared) << "cancel works in every phase";
    }
}

// Clearing a match must leave nothing of it behind for the next one: no peers, seats, names,
// capabilities or pending start. What has to stay is the map and the memory of applied commands.
TEST(ManagedCommands, AResetLeavesAnIdleWorkerOnTheSameMapAndReportsCleanedThenApplied) {
    Worker worker;
    PrepareDuel(worker);
    StartDuel(worker);
    ServerRuntimeState& state = *worker.state;
    // This peer has no seat, so cleaning up by seated players alone would miss it.
    state.capabilities.compact.insert(30);  // connected, never joined
    const uint32_t generation = state.session_epoch;
    const int width = state.game.map.width;
    worker.managed.accepted.clear();

    worker.Run(Command(9, "cancel"));

    // The session epoch goes up by exactly one, which tells the new session from the one that was
    // cancelled.
    EXPECT_EQ(state.session_epoch, generation + 1);
    EXPECT_TRUE(state.players_by_peer.empty());
    EXPECT_TRUE(state.peers_by_slot.empty());
    EXPECT_FALSE(state.game.world->HasPlayer(0));
    EXPECT_EQ(state.game.map.width, width);
    EXPECT_TRUE(state.capabilities.compact.empty());
    EXPECT_TRUE(state.capabilities.managed.empty());
    EXPECT_FALSE(state.identities[0].has_value());
    EXPECT_EQ(state.seat_names[0], "");
    EXPECT_FALSE(state.managed_worker.pendingStart);
    EXPECT_EQ(state.managed_worker.stateRevision, 0u);

    // Nobody's departure is reported: the reset sends everyone away silently.
    ASSERT_EQ(worker.managed.AcceptedKinds(), (std::vector<std::string>{"cleaned", "command_applied"}));
    // Both events still name the cancelled allocation and match, although the worker has let go of
    // them by the time the later heartbeat is sent.
    for (const ManagedEvent& event : worker.managed.accepted) {
        EXPECT_EQ(event.allocationId, kAllocationId);
        EXPECT_EQ(event.matchId, kMatchId);
    }
    EmitManaged(state, "heartbeat", -1);
    EXPECT_EQ(worker.managed.accepted.back().state, "Ready");
    EXPECT_EQ(worker.managed.accepted.back().allocationId, "");

    // The backend repeats a command until it hears of it, so the cancelled
    // allocation's own prepare may well come again after the cancel.
    EXPECT_EQ(state.managed_worker.applied.ids, (std::set<std::string>{CommandId(1), CommandId(2), CommandId(9)}));
    // Prepare is the critical repeat: with its id forgotten, it would find an idle worker and set
    // the cancelled match up again.
    for (const ManagedCommand& repeat : {Prepare(1, Allocation("casual_duel", 2)), Command(2, "start"),
                                         Command(9, "cancel")}) {
        worker.Run(repeat);
        // The heartbeat sent above stays the last event as long as the repeats emit nothing.
        EXPECT_EQ(worker.managed.accepted.back().kind, "heartbeat") << repeat.action << " produced an event";
    }
    EXPECT_FALSE(state.managed_match.prepared) << "the cancelled allocation came back to life";
    // The block is on the command id and not on the allocation, so the same allocation under id 10
    // is accepted.
    worker.Run(Prepare(10, Allocation("casual_duel", 2)));
    EXPECT_TRUE(state.managed_match.prepared) << "a new command may assign the same allocation again";
}

TEST(ManagedCommands, AppliedIdsForgetTheOldestOnceFullAndNeverDrainTheWorker) {
    Worker worker;
    // One more than the 4096 ids that are kept, so exactly one, the oldest, is pushed out.
    constexpr int kCount = 4097;
    // Queued in one go; at 32 commands a poll the loop below takes 129 polls.
    for (int i = 0; i < kCount; ++i) worker.managed.commands.push_back(Command(i, "resume", ""));
    while (!worker.managed.commands.empty()) PollManaged(*worker.state);
    const ServerRuntimeState& state = *worker.state;
    EXPECT_EQ(state.managed_worker.applied.ids.size(), 4096u);
    EXPECT_FALSE(state.managed_worker.draining);
    const std::vector<std::string> kinds = worker.managed.AcceptedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "unhealthy"), 0);

    const size_t before = worker.managed.accepted.size();
    // Id 4096 is the last one recorded, so its repeat is dropped. Id 0 was pushed out by it, so
    // its repeat counts as new and yields one more event.
    worker.Run(Command(kCount - 1, "resume", ""));
    EXPECT_EQ(worker.managed.accepted.size(), before) << "the newest id still de-duplicates";
    worker.Run(Command(0, "resume", ""));
    EXPECT_EQ(worker.managed.accepted.size(), before + 1) << "the oldest id was forgotten";
}

TEST(ManagedCommands, AtMostThirtyTwoCommandsAreTakenPerTick) {
    Worker worker;
    // Drain and resume work without a match and yield one event each, so the 32 events confirm the
    // 32 commands taken.
    for (int i = 0; i < 40; ++i) worker.managed.commands.push_back(Command(i, i % 2 == 0 ? "drain" : "resume", ""));
    PollManaged(*worker.state);
    EXPECT_EQ(worker.managed.commands.size(), 8u);
    EXPECT_EQ(worker.managed.accepted.size(), 32u);
}

// Events that the port refuses are kept and offered again in order. While 32 are waiting no
// further command is taken, so the backend cannot pile up more work than the worker can report.
TEST(ManagedCommands, RefusedEventsWaitInOrderAndABacklogOfThirtyTwoStopsTheCommands) {
    Worker worker;
    worker.managed.accepting = false;
    // The last command is still taken with 31 events waiting; its own event brings the backlog to
    // 32.
    for (int i = 0; i < 32; ++i) worker.Run(Command(i, "resume", ""));
    EXPECT_EQ(worker.state->retained_managed_events.size(), 32u);
    worker.managed.commands.push_back(Command(100, "drain", ""));
    const size_t offered = worker.managed.offered.size();
    PollManaged(*worker.state);
    // Only the first waiting event is offered. Going on to the next after a refusal could deliver
    // events out of order.
    EXPECT_EQ(worker.managed.offered.size(), offered + 1) << "resubmission stops at the first refusal";
    EXPECT_EQ(worker.managed.commands.size(), 1u) << "no command is taken behind the backlog";

    worker.managed.accepting = true;
    // One poll does both steps: it hands over the 32 waiting events, and with the backlog gone
    // takes command 100, whose event comes last.
    PollManaged(*worker.state);
    EXPECT_TRUE(worker.state->retained_managed_events.empty());
    ASSERT_EQ(worker.managed.accepted.size(), 33u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(worker.managed.accepted[static_cast<size_t>(i)].commandId, CommandId(i));
    EXPECT_EQ(worker.managed.accepted.back().commandId, CommandId(100));
}

// The size of the queue is a threshold and not a hard limit: going over it puts the worker into
// draining, but no event is lost.
TEST(ManagedCommands, AFullRetainedQueueKeepsEveryEventAndDrainsTheWorker) {
    Worker worker;
    worker.managed.accepting = false;
    for (int i = 0; i < 100; ++i) EmitManaged(*worker.state, "player_connected", -1);
    EXPECT_EQ(worker.state->retained_managed_events.size(), 100u);
    EXPECT_TRUE(worker.state->managed_worker.draining);
    // Four events go over the threshold, yet the error is logged once.
    EXPECT_EQ(worker.logger.errors, std::vector<std::string>{"[Managed] Critical event backlog exhausted."});
    EXPECT_EQ(worker.state->retained_managed_events[95].state, "Ready");
    // The first 96 events fill the queue. The 97th, at index 96, finds it full, so draining is
    // switched on before that event's state is written.
    EXPECT_EQ(worker.state->retained_managed_events[96].state, "Draining");

    worker.managed.accepting = true;
    // The limit of 32 a tick is for commands; all 100 events go out in a single poll.
    PollManaged(*worker.state);
    EXPECT_EQ(worker.managed.accepted.size(), 100u);
    EXPECT_TRUE(worker.state->retained_managed_events.empty());
}

TEST(ManagedCommands, ABacklogRefusesArrivingPlayers) {
    Worker worker;
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    worker.managed.accepting = false;
    for (int i = 0; i < 32; ++i) EmitManaged(*worker.state, "player_connected", -1);
    // With 32 events waiting, a player who is on the roster and has a free seat is still turned
    // away.
    EXPECT_EQ(worker.Admit(10, 0), -1);
    worker.managed.accepting = true;
    PollManaged(*worker.state);
    EXPECT_EQ(worker.Admit(12, 0), 0);
}

// Keeps apart the revision of the file on disk and that of the map being played. Events have to
// name the second, or the backend would believe a broken file is in use.
TEST(ManagedCommands, EventsNameTheRevisionOfTheMapRunningNotOfAFileThatWasRejected) {
    zm_test::TempDir folder;
    const std::filesystem::path path = folder.path() / "arena.zmmap";
    Worker worker;
    ServerRuntimeState& state = *worker.state;
    ASSERT_TRUE(worker.repository.Save(zm_test::SmallTileMap(true), path));
    const std::optional<std::string> running = worker.repository.FileRevision(path);
    ASSERT_TRUE(running);
    // Puts the worker in the state of having loaded this file, so that the next write counts as an
    // update.
    state.options.watch_map = true;
    state.current_map_path = path;
    state.loaded_file_revision = running;
    state.published_revision = running;

    // A newer file that does not load leaves the old map in play.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a map at all";
    // Makes sure the damaged file really has another revision; without that the last check would
    // prove nothing.
    ASSERT_NE(worker.repository.FileRevision(path), running);
    application::server::internal::PollPublishedMap(state, 0.25f);
    ASSERT_EQ(worker.logger.errors.back(), "[Server] Map update rejected; keeping the current round.");

    EmitManaged(state, "heartbeat", -1);
    EXPECT_EQ(worker.managed.accepted.back().mapFileRevision, *running);
}

TEST(ManagedCommands, WithoutAManagedPortNothingHappens) {
    Worker worker;
    // Takes the port out of the options while the fake itself lives on, so its counters would
    // still show a stray call.
    worker.state->options.managed = nullptr;
    worker.managed.commands.push_back(Command(1, "drain", ""));
    ManagedReady(*worker.state);
    PollManaged(*worker.state);
    // Ordinary ticks are included because the managed work is also reached from there, not just
    // through the two direct calls above.
    worker.Step(60);
    EXPECT_EQ(worker.managed.polls, 0);
    EXPECT_TRUE(worker.managed.offered.empty());
}

}  // namespace
}  // namespace managed_worker_test
