/*
 * Feeds Tick hand-picked elapsed times and checks what it leaves in ServerRuntimeState and in a
 * recording network port. The fixture's state, with its step accumulator, timers, tick counter and
 * replay ring, carries over from one Tick call to the next, so a test that needs a clean start
 * calls Fresh again. Messages pile up in the port, and the tests read them back by type with
 * SentOf. The last test builds its own state to add a managed port, and uses a round timer as the
 * sign that the match moved.
 */
#include "application/server/server_tick.h"

#include <gtest/gtest.h>

#include <chrono>

#include "application/server/managed_server_port.h"
#include "application/server/server_runtime_state.h"
#include "infra/adapters/filesystem_map_repository.h"
#include "tests/server/fake_clock.h"
#include "tests/server/recording_network_port.h"

namespace {

using application::MsgKillEvent;
using application::MsgServerTelemetry;
using application::MsgSnapshot;
using application::server::internal::ServerRuntimeState;
using application::server::internal::Tick;
using zm_test::RecordingNetworkPort;

class TickTest : public ::testing::Test {
protected:
    TickTest() { Fresh(); }

    // Replaces the state and the port together. The raw pointer is taken before ownership moves
    // into the state, so port is valid only as long as that state; a pointer copied before a
    // second Fresh dangles after it.
    void Fresh() {
        auto owned = std::make_unique<RecordingNetworkPort>();
        port = owned.get();
        state = std::make_unique<ServerRuntimeState>(std::move(owned), repository, clock, logger,
                                                     application::server::ServerOptions{}, std::filesystem::path());
        // The telemetry test reads this 1000 back as replayCapacity, and the ring test lowers it
        // to 3.
        state->replay_capacity = 1000;
        state->explosion_history_capacity = 16000;
    }

    // The two maps are inverses of each other and are filled together; a player present in just
    // one of them would be half connected.
    void AddPlayer(uint32_t peer, int slot) {
        state->players_by_peer[peer] = slot;
        state->peers_by_slot[slot] = peer;
    }

    infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
    zm_test::FakeClock clock;
    zm_test::RecordingLogger logger;
    RecordingNetworkPort* port = nullptr;
    // Declared after the repository, clock and logger it is built with, so it is destroyed before
    // them.
    std::unique_ptr<ServerRuntimeState> state;
};

TEST_F(TickTest, StepsFollowTheAccumulatedTimeWithTheStallCap) {
    struct Case {
        std::vector<float> calls;
        uint32_t ticks;
        size_t snapshots;
        int flushes;
    };
    // Snapshots and flushes count calls that stepped, not steps: the two 1.0 calls run 2 + 3 = 5
    // steps but send two snapshots, each after the last step of its call.
    const Case cases[] = {
        {{0.019f}, 0, 0, 0},          // not a whole step yet: nothing sent, nothing flushed
        {{0.019f, 0.001f}, 1, 1, 1},  // the remainder adds up
        {{1.0f}, 2, 1, 1},            // capped to 0.05: 0.05 -> 0.03 -> 0.01
        {{1.0f, 1.0f}, 5, 2, 2},      // 0.01 + 0.05 runs three
        {{0.02f, 0.02f, 0.02f}, 3, 3, 3},
    };
    for (const Case& c : cases) {
        // Without a new state the remainder, the tick counter and the recorded messages of one
        // case would leak into the next.
        Fresh();
        for (float elapsed : c.calls) Tick(*state, elapsed);
        EXPECT_EQ(state->server_tick, c.ticks) << c.calls.size() << " calls, first " << c.calls[0];
        EXPECT_EQ(port->SentOf<MsgSnapshot>().size(), c.snapshots) << c.calls[0];
        EXPECT_EQ(port->flushes, c.flushes) << c.calls[0];
        EXPECT_EQ(port->polls, std::vector<int>(c.calls.size(), 0)) << "one zero-wait poll per call";
        EXPECT_EQ(state->replay_frames.size(), c.snapshots);
        // Whatever the calls were, less than one 0.02 step may be left over.
        EXPECT_LT(state->step_accumulator, 0.02f);
    }
}

// Under the stepped clock a step whose input is on its way waits for it, so
// the game uses every input of the stream once, however the two race; a
// stream that stops is stepped without, after a bounded wait.
TEST_F(TickTest, AStepOfTheSteppedClockWaitsForTheInputDueAtIt) {
    state->options.stepped_clock = true;
    AddPlayer(2, 0);
    state->input_stream[0] = true;
    state->primed[0] = true;
    application::netcode::InputTimeline& timeline = state->input_timelines[0];
    // The timeline starts at 0, so input 1 is the one due at the first step. The second argument
    // of Receive follows server_tick: 0 here, 1 once the first step has run.
    timeline.Reset(0);
    const auto input = [](uint32_t sequence, signed char right) {
        application::MsgInput message;
        message.tick = sequence;
        message.input.right = right;
        return message;
    };
    ASSERT_TRUE(timeline.Receive(input(1, 1), 0));
    Tick(*state, 0.02f);
    EXPECT_EQ(state->server_tick, 1u);
    EXPECT_EQ(state->last_consumed_stream_inputs[0].tick, 1u);

    // The allowance came first: the step waits rather than repeat input 1.
    Tick(*state, 0.02f);
    EXPECT_EQ(state->server_tick, 1u) << "stepped before its input arrived";
    ASSERT_TRUE(timeline.Receive(input(2, 0), 1));
    // Zero elapsed time is enough, because the 0.02 of the call before is still in the
    // accumulator; only the input was lacking.
    Tick(*state, 0.0f);
    EXPECT_EQ(state->server_tick, 2u);
    EXPECT_EQ(state->last_consumed_stream_inputs[0].tick, 2u);
    EXPECT_EQ(state->last_consumed_stream_inputs[0].input.right, 0) << "the release is played at its own step";

    // Nothing more comes: after the wait the steps run on without waiting again.
    Tick(*state, 0.02f);
    EXPECT_EQ(state->server_tick, 2u);
    // The loop adds no elapsed time and leaves the fake clock alone. The 30 seconds of real time
    // turn a wait that never ends into a failure instead of a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state->server_tick == 2u && std::chrono::steady_clock::now() < limit) Tick(*state, 0.0f);
    EXPECT_EQ(state->server_tick, 3u) << "a stopped stream holds the game";
    Tick(*state, 0.02f);
    EXPECT_EQ(state->server_tick, 4u) << "a stopped stream is waited for once";

    // Without the stepped clock the step never waits.
    Fresh();
    AddPlayer(2, 0);
    state->input_stream[0] = true;
    state->primed[0] = true;
    state->input_timelines[0].Reset(0);
    ASSERT_TRUE(state->input_timelines[0].Receive(input(1, 1), 0));
    // Input 1 is the only one received, yet both steps run in this single call.
    Tick(*state, 0.04f);
    EXPECT_EQ(state->server_tick, 2u);
}

TEST_F(TickTest, LegacyPlayersGetOneUnreliableBroadcastOfTheTicksSnapshot) {
    AddPlayer(3, 0);
    // 0.05 runs steps 1 and 2 and leaves 0.01, so the one snapshot carries tick 2.
    Tick(*state, 0.05f);
    const auto snapshots = port->SentOf<MsgSnapshot>();
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_TRUE(snapshots[0].broadcast);
    EXPECT_FALSE(snapshots[0].reliable);
    const auto& snapshot = std::get<MsgSnapshot>(snapshots[0].message);
    EXPECT_EQ(snapshot.tick, 2u);
    EXPECT_EQ(snapshot.netcodeVersion, 0);
    ASSERT_EQ(state->replay_frames.size(), 1u);
    EXPECT_EQ(state->replay_frames.back().tick, 2u);
}

TEST_F(TickTest, StreamPlayersGetTheirGroupsCopyStampedWithTheSessionEpoch) {
    state->session_epoch = 7;
    AddPlayer(1, 0);  // legacy
    AddPlayer(2, 1);  // stream input only
    AddPlayer(4, 2);  // compact
    AddPlayer(6, 3);  // version 8 wins over version 5
    AddPlayer(8, 4);  // version 5
    state->input_stream[1] = true;
    state->capabilities.compact.insert(4);
    state->capabilities.version8.insert(6);
    state->capabilities.version5.insert(6);
    state->capabilities.version5.insert(8);
    state->capabilities.version7.insert(99);  // connected without a slot: no snapshot
    Tick(*state, 0.02f);
    const auto snapshots = port->SentOf<MsgSnapshot>();
    struct Group {
        std::vector<uint32_t> peers;
        uint16_t version;
    };
    // Listed in sending order, by rising version, which is why peer 8 comes before peer 6. Peer 99
    // must not appear at all.
    const Group expected[] = {{{1}, 0}, {{2}, 2}, {{4}, 3}, {{8}, 5}, {{6}, 8}};
    ASSERT_EQ(snapshots.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // With stream players present even legacy peer 1 gets an addressed copy, where a
        // legacy-only game gets a broadcast.
        EXPECT_FALSE(snapshots[i].broadcast);
        EXPECT_FALSE(snapshots[i].reliable);
        EXPECT_EQ(snapshots[i].peers, expected[i].peers) << i;
        const auto& copy = std::get<MsgSnapshot>(snapshots[i].message);
        EXPECT_EQ(copy.netcodeVersion, expected[i].version) << i;
        EXPECT_EQ(copy.mapGeneration, 7u) << i;
    }
    EXPECT_EQ(state->replay_frames.back().snapshot.netcodeVersion, 0) << "the replay keeps the unstamped snapshot";
}

TEST_F(TickTest, TelemetryGoesOutOnEveryThirteenthStepAtTheDefaultInterval) {
    AddPlayer(3, 0);
    std::vector<int> telemetryCalls;
    // Twelve calls add up to 0.24 and the thirteenth to 0.26, which passes the interval. The timer
    // then starts again from zero, so the next one is due at call 26.
    for (int call = 1; call <= 27; ++call) {
        const size_t before = port->SentOf<MsgServerTelemetry>().size();
        Tick(*state, 0.02f);
        if (port->SentOf<MsgServerTelemetry>().size() > before) telemetryCalls.push_back(call);
    }
    EXPECT_EQ(telemetryCalls, (std::vector<int>{13, 26}));
    const auto telemetry = port->SentOf<MsgServerTelemetry>();
    EXPECT_FALSE(telemetry[0].reliable);
    const auto& figures = std::get<MsgServerTelemetry>(telemetry[0].message);
    EXPECT_EQ(figures.players, 1);
    EXPECT_EQ(figures.serverTick, 13u);
    EXPECT_EQ(figures.replayFrames, 13u);
    EXPECT_EQ(figures.replayCapacity, 1000u);
}

TEST_F(TickTest, DueTelemetryWithoutPlayersOnlyResetsTheTimer) {
    // Already past the interval, while 0.01 is too short for a step: the timer is handled even in
    // a call that steps nothing.
    state->telemetry_timer = 0.3f;
    Tick(*state, 0.01f);
    EXPECT_EQ(state->telemetry_timer, 0.0f);
    EXPECT_TRUE(port->SentOf<MsgServerTelemetry>().empty());
    EXPECT_EQ(port->flushes, 0);
}

TEST_F(TickTest, ReplayFramesAreARingOfTheirCapacity) {
    // Five steps store ticks 1 to 5; the ring drops 1 and 2 from the front.
    state->replay_capacity = 3;
    for (int i = 0; i < 5; ++i) Tick(*state, 0.02f);
    ASSERT_EQ(state->replay_frames.size(), 3u);
    EXPECT_EQ(state->replay_frames.front().tick, 3u);
    EXPECT_EQ(state->replay_frames.back().tick, 5u);
}

TEST_F(TickTest, PausedStepsAdvanceTheTickButNotTheMatch) {
    // During a finished round each running step counts roundResetTimer down, so an unchanged 5.0
    // shows that the match stood still.
    state->game.roundOver = true;
    state->game.roundResetTimer = 5.0f;
    state->paused = true;
    Tick(*state, 0.04f);
    EXPECT_EQ(state->server_tick, 2u);
    EXPECT_EQ(state->game.roundResetTimer, 5.0f);
    EXPECT_EQ(port->SentOf<MsgSnapshot>().size(), 1u);
    state->paused = false;
    Tick(*state, 0.02f);
    EXPECT_LT(state->game.roundResetTimer, 5.0f);
}

TEST_F(TickTest, ATickThatWrappedToZeroSendsNoSnapshot) {
    // One step below the wrap: the next increment gives 0. The replay still stores that frame, but
    // no snapshot is sent and so nothing is flushed.
    state->server_tick = 0xFFFFFFFFu;
    Tick(*state, 0.02f);
    EXPECT_EQ(state->server_tick, 0u);
    EXPECT_TRUE(port->SentOf<MsgSnapshot>().empty());
    EXPECT_EQ(state->replay_frames.size(), 1u);
    EXPECT_EQ(port->flushes, 0);
}

}  // namespace

namespace {

// A managed port whose answers are set by two flags. Poll never has a command, so the match flags
// stay as the test sets them.
class FakeManagedPort : public application::server::ManagedServerPort {
public:
    std::optional<application::server::ManagedCommand> Poll() override { return std::nullopt; }
    bool Submit(const application::server::ManagedEvent&) override { return accepting; }
    bool Healthy() const override { return healthy; }
    bool healthy = true;
    bool accepting = true;
};

TEST(TickManagedGate, AManagedWorkerStepsOnlyWhileItsMatchIsInPlay) {
    struct Case {
        const char* name;
        bool healthy;
        bool started;
        bool finished;
        bool intermission;
        bool retainedEvent;
        bool physicsRuns;
    };
    // Every row after the first departs from "in play" in one condition, so each condition alone
    // must be enough to hold the match.
    const Case cases[] = {
        {"in play", true, true, false, false, false, true},
        {"unhealthy port", false, true, false, false, false, false},
        {"not started", true, false, false, false, false, false},
        {"finished", true, true, true, false, false, false},
        {"between rounds", true, true, false, true, false, false},
        {"event not yet taken", true, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        infra::adapters::FilesystemMapRepository repository{std::filesystem::path()};
        zm_test::FakeClock clock;
        zm_test::RecordingLogger logger;
        FakeManagedPort managed;
        managed.healthy = c.healthy;
        application::server::ServerOptions options;
        // The options keep a plain pointer, so managed has to outlive the state declared below it.
        options.managed = &managed;
        ServerRuntimeState state(std::make_unique<RecordingNetworkPort>(), repository, clock, logger, options, {});
        state.managed_match.started = c.started;
        state.managed_match.finished = c.finished;
        state.managed_match.intermission = c.intermission;
        if (c.retainedEvent) {
            // Refused again at this tick's resubmission, so it is still waiting at the step.
            managed.accepting = false;
            state.retained_managed_events.emplace_back();
        }
        state.game.roundOver = true;
        state.game.roundResetTimer = 5.0f;
        Tick(state, 0.02f);
        // The tick advances in every case; only the match is held back.
        EXPECT_EQ(state.server_tick, 1u) << c.name;
        EXPECT_EQ(state.game.roundResetTimer < 5.0f, c.physicsRuns) << c.name;
    }
}

}  // namespace
