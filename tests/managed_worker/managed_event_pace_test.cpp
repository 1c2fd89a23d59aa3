// The real managed adapter over the stand-in backend: reports of players
// coming and going are persisted behind the game, which keeps running.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "application/server/message_dispatch.h"
#include "infra/adapters/managed/managed_server_adapter.h"
#include "tests/managed/managed_fixture.h"
#include "tests/managed_worker/worker_fixture.h"

namespace managed_worker_test {
namespace {

using application::server::internal::HandleManagedClientReady;
using application::server::internal::HandlePeerDisconnected;
using application::server::internal::PollManaged;
using nlohmann::json;

// Builds the prepare command in the JSON form the backend answers with. The roster names three
// players, the same three the test admits, while the capacity of 16 matches the size of the Worker
// used with it.
json PrepareClassic() {
    json roster = json::array();
    for (int i = 0; i < 3; ++i) roster.push_back(json{{"playerId", PlayerId(i)}});
    return json{{"commandId", CommandId(1)},
                {"action", "prepare"},
                {"allocationId", kAllocationId},
                {"allocation",
                 {{"instanceId", zm_test::kInstanceId},
                  {"matchId", kMatchId},
                  {"allocationId", kAllocationId},
                  {"mode", "casual_classic"},
                  {"capacity", 16},
                  {"roster", roster},
                  {"rules",
                   {{"rounds", 1},
                    {"roundSeconds", 600},
                    {"killLimit", 50},
                    {"matchSeconds", 600},
                    {"reconnectSeconds", 30},
                    {"pauseOnDisconnect", false}}}}}};
}

TEST(ManagedEventPace, JoinsAndLeavesDoNotStopTheMatchClock) {
    TempFolder folder;
    zm_test::StandInGameBackend backend(zm_test::kInstanceId);
    // Atomic because the script below reads it while answering the adapter, which need not happen
    // on the thread of the test.
    std::atomic<bool> startNow{false};
    backend.SetAssignmentScript([&](const zm_test::AssignmentRequest&, size_t) {
        // Each answer repeats the prepare command under the same id, and the start joins it once
        // the flag is set. The worker therefore meets commands it has already carried out on later
        // polls.
        json commands = json::array({PrepareClassic()});
        if (startNow) {
            commands.push_back(json{{"commandId", CommandId(2)}, {"action", "start"}, {"allocationId", kAllocationId}});
        }
        return zm_test::ScriptedAnswer{200, json{{"commands", commands}}.dump(), 0};
    });
    infra::adapters::ManagedServerAdapter adapter(zm_test::ManagedOptions(backend.origin(), folder.path()));
    // The worker holds a pointer to the adapter, so it is declared after it and destroyed before
    // it.
    Worker worker(16, &adapter);
    worker.state->options.server_id = zm_test::kInstanceId;
    ServerRuntimeState& state = *worker.state;

    // Commands come through the adapter from a real exchange with the backend, so the test polls
    // until the prepare has taken effect instead of counting steps.
    ASSERT_TRUE(zm_test::WaitUntil([&] {
        PollManaged(state);
        return state.managed_match.prepared;
    }));
    for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(worker.Admit(10 + i, static_cast<int>(i)), static_cast<int>(i));
    for (uint32_t peer : {10u, 11u, 12u}) {
        application::MsgManagedClientReady ready;
        ready.mapGeneration = state.session_epoch;
        ready.allocationId = kAllocationId;
        HandleManagedClientReady(state, peer, ready);
    }
    // Set only after all three players are ready, so the start request meets a complete match.
    startNow = true;
    ASSERT_TRUE(zm_test::WaitUntil([&] {
        PollManaged(state);
        return state.managed_match.startRequested;
    }));

    // Each step as the server takes it: commands and refused events first,
    // then the match. A join or a leave every tenth step.
    int due = 0;
    int run = 0;
    // The countdown counts down to play, then the match clock runs.
    const auto matchClock = [&] {
        const application::server::ManagedMatch& match = state.managed_match;
        // Negating the countdown gives one value that rises in both phases: a countdown going from
        // 2 to 1 reads as -2, then -1, and play continues upward from zero.
        return match.started ? match.matchElapsed : -match.countdown;
    };
    const auto step = [&] {
        PollManaged(state);
        const double before = matchClock();
        worker.Step();
        ++due;
        // A step held back by a waiting event leaves the clock unchanged and is missing from run,
        // so run equals due only if no step was lost.
        if (matchClock() > before) ++run;
    };
    for (int i = 0; i < 151; ++i) step();
    ASSERT_TRUE(state.managed_match.started) << "the countdown ran in its 150 steps: " << run << " of " << due;
    for (int i = 0; i < 200; ++i) {
        // Over 200 steps peer 12 leaves at 5, 25, up to 185 and returns at 15, 35, up to 195: ten
        // leaves, ten returns, and it is seated at the end.
        if (i % 20 == 5) HandlePeerDisconnected(state, 12);
        if (i % 20 == 15) worker.Admit(12, 2);
        step();
    }
    EXPECT_EQ(run, due);
    // An event left here would hold the match, so the list has to be empty even right after a run
    // of joins and leaves.
    EXPECT_TRUE(state.retained_managed_events.empty());

    // Every report still reaches the backend, each join and leave once.
    const auto posted = [&](const std::string& kind) {
        size_t n = 0;
        for (const zm_test::PostedEvent& event : backend.Events()) n += event.envelope.value("kind", "") == kind;
        return n;
    };
    // Delivery runs behind the game, so the counts are awaited. The 13 are three first joins plus
    // ten returns, added up because a return may be reported under either kind.
    EXPECT_TRUE(zm_test::WaitUntil([&] {
        return posted("player_disconnected") == 10 && posted("player_connected") + posted("player_reconnected") == 13;
    })) << posted("player_disconnected") << " leaves, " << posted("player_connected") << " joins and "
        << posted("player_reconnected") << " returns";
}

}  // namespace
}  // namespace managed_worker_test
