/*
 * Checks when the match state is sent to managed clients, to whom, and what a failed send leaves
 * behind. A stored key of the last published state tells a change, sent at once, from an unchanged
 * state, repeated about once a second, and a revision number marks what was sent. Tests call
 * PublishManagedMatchState directly or let Worker::Step reach it, then compare the messages per
 * peer with the stored key. The last test also ties publication to the match result, which waits
 * for the final state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/managed_worker/worker_fixture.h"

namespace managed_worker_test {
namespace {

using application::server::internal::kAllPeers;
using application::server::internal::PublishManagedMatchState;

// A prepared duel with both players seated; peer 10 announced managed
// support, peer 11 did not.
void PrepareDuelForPublication(Worker& worker) {
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    ASSERT_EQ(worker.Admit(10, 0, true), 0);
    ASSERT_EQ(worker.Admit(11, 1, false), 1);
}

TEST(ManagedPublication, NothingIsPublishedWithoutAPreparedMatch) {
    Worker worker;
    EXPECT_FALSE(PublishManagedMatchState(*worker.state, true, kAllPeers));
    // Without a managed port the answer stays false, even though a prepare command is run.
    worker.state->options.managed = nullptr;
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    EXPECT_FALSE(PublishManagedMatchState(*worker.state, true, kAllPeers));
    EXPECT_TRUE(worker.network->SentOf<application::MsgManagedMatchState>().empty());
}

TEST(ManagedPublication, AnUnchangedStateGoesOutOnceASecondAndAChangeAtOnce) {
    Worker worker;
    PrepareDuelForPublication(worker);
    ServerRuntimeState& state = *worker.state;
    // Sends whatever change seating left pending, so the counts taken next start from a settled
    // state.
    PublishManagedMatchState(state, false, kAllPeers);
    const size_t first = worker.StatesTo(10).size();
    const int flushes = worker.network->flushes;

    // Fifty float steps of 0.02 s add up to just under a second.
    worker.Step(50);
    EXPECT_EQ(worker.StatesTo(10).size(), first);
    EXPECT_EQ(worker.network->flushes, flushes) << "nothing sent, nothing flushed";
    // The 51st step carries the sum past one second, and the unchanged state goes out again.
    worker.Step();
    ASSERT_EQ(worker.StatesTo(10).size(), first + 1) << "a second has passed";

    state.managed_match.Ready(0);
    // Not forced and with almost no time elapsed: the changed ready flag alone is enough to send.
    EXPECT_TRUE(PublishManagedMatchState(state, false, kAllPeers));
    ASSERT_EQ(worker.StatesTo(10).size(), first + 2);
    const application::MsgManagedMatchState latest = worker.StatesTo(10).back();
    EXPECT_TRUE(latest.participants[0].ready);
    EXPECT_EQ(latest.participants[0].displayName, "Pilot0");
    EXPECT_EQ(latest.mapGeneration, state.session_epoch);
    EXPECT_EQ(latest.revision, state.managed_worker.stateRevision);
    EXPECT_TRUE(worker.StatesTo(11).empty()) << "peer 11 never announced managed support";
}

TEST(ManagedPublication, AForcedStateToOnePeerRaisesTheRevisionAndKeepsTheKey) {
    Worker worker;
    PrepareDuelForPublication(worker);
    // Added after admission, so peer 11 becomes a valid target without having been sent a state
    // when it joined.
    worker.state->capabilities.managed.insert(11);
    ServerRuntimeState& state = *worker.state;
    const std::string key = state.managed_worker.lastPublishedKey;
    const uint32_t revision = state.managed_worker.stateRevision;
    const size_t toOther = worker.StatesTo(10).size();
    state.managed_match.Ready(1);

    EXPECT_TRUE(PublishManagedMatchState(state, true, 11));
    ASSERT_FALSE(worker.StatesTo(11).empty());
    EXPECT_EQ(worker.StatesTo(11).back().revision, revision + 1);
    EXPECT_EQ(worker.StatesTo(10).size(), toOther);
    // Only peer 11 has seen the new ready flag. Storing the new key now would make the change look
    // published to all, and peer 10 would not get it until the next timed repeat.
    EXPECT_EQ(state.managed_worker.lastPublishedKey, key);
    // True here means that no send failed, not that a message went out.
    EXPECT_TRUE(PublishManagedMatchState(state, true, 99)) << "a peer that has not joined is skipped";
}

TEST(ManagedPublication, WithNoManagedClientNothingIsSentButTheKeyIsStored) {
    Worker worker;
    worker.Run(Prepare(1, Allocation("casual_duel", 2)));
    ASSERT_EQ(worker.Admit(11, 1, false), 1);
    ServerRuntimeState& state = *worker.state;
    // A value other than zero makes the reset visible at the end of the test.
    state.managed_worker.publishElapsed = 0.5f;
    state.managed_match.Ready(1);
    // Having no recipient counts as success, so the key moves on and the same change is not taken
    // up again each step.
    EXPECT_TRUE(PublishManagedMatchState(state, false, kAllPeers));
    EXPECT_TRUE(worker.network->SentOf<application::MsgManagedMatchState>().empty());
    EXPECT_FALSE(state.managed_worker.lastPublishedKey.empty());
    EXPECT_EQ(state.managed_worker.publishElapsed, 0.0f);
}

TEST(ManagedPublication, AFailedSendKeepsTheOldKeySoTheNextStepTriesAgain) {
    Worker worker;
    PrepareDuelForPublication(worker);
    ServerRuntimeState& state = *worker.state;
    worker.network->refused.insert(10);
    const std::string key = state.managed_worker.lastPublishedKey;
    state.managed_match.Ready(0);
    EXPECT_FALSE(PublishManagedMatchState(state, false, kAllPeers));
    // The old key still differs from the current state, which is what makes the following step
    // send again without waiting for the timer.
    EXPECT_EQ(state.managed_worker.lastPublishedKey, key);

    worker.network->refused.clear();
    worker.Step();
    ASSERT_FALSE(worker.StatesTo(10).empty());
    EXPECT_TRUE(worker.StatesTo(10).back().participants[0].ready);

    // The finished match is forced out every step until it reaches everybody.
    state.managed_match.Ready(1);
    worker.Run(Command(2, "start"));
    // Runs through the countdown and the start acknowledgement while peer 10 accepts messages, so
    // only the final state meets the refusal.
    worker.Step(151);
    worker.network->refused.insert(10);
    state.managed_match.Forfeit(PlayerId(1));
    ASSERT_TRUE(state.managed_match.finished);
    const size_t offered = worker.managed.offered.size();
    // While peer 10 refuses the final state, the result is not even offered to the port. Reporting
    // it earlier would let the match count as over before its players had been told.
    worker.Step(3);
    EXPECT_FALSE(state.managed_worker.finalStatePublished);
    for (size_t i = offered; i < worker.managed.offered.size(); ++i) {
        EXPECT_NE(worker.managed.offered[i].kind, "match_finished") << "no result before the final state";
    }
    worker.network->refused.clear();
    // One step is enough for both: the final state reaches peer 10, then the result is accepted as
    // the last event.
    worker.Step();
    EXPECT_TRUE(state.managed_worker.finalStatePublished);
    EXPECT_EQ(worker.StatesTo(10).back().phase, application::kManagedPhaseFinished);
    EXPECT_EQ(worker.managed.accepted.back().kind, "match_finished");
}

}  // namespace
}  // namespace managed_worker_test
