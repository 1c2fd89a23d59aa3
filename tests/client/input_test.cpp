/*
 * Drives SendClientCommand with inputs built by InputAt and checks both what reaches the fake
 * network and what the call leaves in the session. The session's inputBatchLevel picks the path:
 * at its default an input travels as a lone MsgInput, while at 2 it travels in an MsgInputBatch
 * with recent inputs and press counters. Every test builds its own WiredContext, so the ring,
 * counters and send times start fresh.
 */
#include <gtest/gtest.h>

#include "application/client/session/client_input.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

application::MsgInput InputAt(uint32_t tick, bool fire = false) {
    application::MsgInput input;
    input.tick = tick;
    input.input.fire = fire ? 1 : 0;
    return input;
}

TEST(ClientInput, WithoutBatchesEachInputGoesAloneWithTheCallersReliability) {
    WiredContext w;
    EXPECT_EQ(SendClientCommand(w.ctx, InputAt(1, true), true), w.network->sendBytes);
    ASSERT_EQ(w.network->sent.size(), 1u);
    const auto* sent = std::get_if<application::MsgInput>(&w.network->sent[0].message);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->firePresses, 0u);
    EXPECT_TRUE(w.network->sent[0].reliable);
    // On the unbatched path the ring and the press counters stay untouched, although fire is down
    // in this input.
    EXPECT_EQ(w.ctx.session.inputRingCount, 0);
    EXPECT_EQ(w.ctx.session.pressCounters[0], 0u);
}

TEST(ClientInput, SendTimesAreKeptByTickModulo256) {
    WiredContext w;
    w.ports.clock.now = 5.0;
    SendClientCommand(w.ctx, InputAt(44), false);
    w.ports.clock.now = 9.0;
    // 300 modulo 256 is 44, so this send lands in the slot of tick 44 and 9.0 replaces 5.0.
    SendClientCommand(w.ctx, InputAt(300), false);
    EXPECT_EQ(w.ctx.session.inputSendTimes[44], 9.0);
}

TEST(ClientInput, BatchesCarryTheNewestSixOldestFirst) {
    WiredContext w;
    w.ctx.session.inputBatchLevel = 2;
    w.ctx.sessionGeneration = 12;
    w.ctx.session.lastAppliedSnapshotTick = 345;
    // The batch grows from one input to six; the seventh send pushes tick 1 out, leaving ticks 2
    // to 7.
    for (uint32_t tick = 1; tick <= 7; ++tick) SendClientCommand(w.ctx, InputAt(tick), false);
    const auto batches = w.network->SentOf<application::MsgInputBatch>();
    ASSERT_EQ(batches.size(), 7u);
    EXPECT_EQ(batches[0].count, 1);
    EXPECT_EQ(batches[5].count, 6);
    const auto& last = batches[6];
    EXPECT_EQ(last.count, 6);
    EXPECT_EQ(last.inputs[0].tick, 2u);
    EXPECT_EQ(last.inputs[5].tick, 7u);
    EXPECT_EQ(last.version, 2);
    EXPECT_EQ(last.mapGeneration, 12u);
    EXPECT_EQ(last.lastSnapshotTick, 345u);
    EXPECT_FALSE(w.network->sent.back().reliable);
}

TEST(ClientInput, PressCountersCountRisesOnly) {
    WiredContext w;
    w.ctx.session.inputBatchLevel = 2;
    // Only the first and fifth sends go from up to down, so holding fire adds nothing.
    for (bool fire : {true, true, true, false, true}) SendClientCommand(w.ctx, InputAt(1, fire), false);
    EXPECT_EQ(w.ctx.session.pressCounters[0], 2u);
    const auto batches = w.network->SentOf<application::MsgInputBatch>();
    std::vector<uint32_t> carried;
    for (const auto& batch : batches) carried.push_back(batch.inputs[batch.count - 1].firePresses);
    EXPECT_EQ(carried, (std::vector<uint32_t>{1, 1, 1, 1, 2}));

    // Each of the five counted fields has its own counter, in the order fire, hook, jump, portal A, portal B.
    application::MsgInput all = InputAt(2);
    // Fire was still down at the last send, so its counter stays at 2.
    all.input = core::InputState{1, 1, 1, 1, 0, 1, 1};
    SendClientCommand(w.ctx, all, false);
    EXPECT_EQ(w.ctx.session.pressCounters, (std::array<uint32_t, 5>{2, 1, 1, 1, 1}));
}

TEST(ClientInput, BatchVersionFollowsTheNegotiatedVersionOnlyWithTheStatusByte) {
    for (bool status : {false, true}) {
        WiredContext w;
        w.ctx.session.inputBatchLevel = 2;
        w.ctx.session.batchNetcodeVersion = 8;
        w.ctx.session.authoritative.portalsEnabled = status;
        SendClientCommand(w.ctx, InputAt(1), false);
        EXPECT_EQ(w.network->SentOf<application::MsgInputBatch>().at(0).version, status ? 8 : 2);
    }
}

}  // namespace
