/*
 * Feeds hand-written clock values and counters into the client's traffic statistics, server
 * telemetry handling and render-time history, then checks the derived rates, percentiles and
 * buckets. Each rate test works by pairs: a first event opens a window or sets a base, and a later
 * one at a chosen time turns the difference into a rate. The history tests append samples and then
 * call Fill with a "now" that decides which of them are still recent enough to count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "application/client/session/network_stats.h"
#include "application/client/view/render_debug_history.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

TEST(ClientNetworkStatistics, RatesAreTakenOverAWindowOfAtLeastASecond) {
    ClientSessionState session;
    for (int i = 0; i < 10; ++i) RecordClientPacketSent(session, 100, 50.0 + 0.1 * i);
    EXPECT_EQ(session.stats.packetsSent, 10u);
    EXPECT_EQ(session.stats.windowStart, 50.0);
    // The window is 0.99 s old here, so the counts must stay in place and the rate must not be
    // computed yet.
    UpdateClientNetworkDiagnostics(session, 50.99);
    EXPECT_EQ(session.stats.windowPacketsSent, 10u);
    EXPECT_EQ(session.stats.packetsSentPerSecond, 0.0f);
    UpdateClientNetworkDiagnostics(session, 52.0);
    // Ten packets over the 2 s from 50.0 to 52.0 give 5 per second, and 1000 bytes give 500 B/s,
    // or 500 / 1024 = 0.488 KiB/s. Only the window counters restart; the totals stay.
    EXPECT_FLOAT_EQ(session.stats.packetsSentPerSecond, 5.0f);
    EXPECT_NEAR(session.stats.kibSentPerSecond, 0.488f, 1e-3f);
    EXPECT_EQ(session.stats.windowPacketsSent, 0u);
    EXPECT_EQ(session.stats.bytesSent, 1000u);
    EXPECT_EQ(session.stats.windowStart, 52.0);
}

TEST(ClientNetworkStatistics, ServerRateIsTheCounterIncreasePerSecond) {
    WiredContext w;
    const auto telemetry = [&](uint32_t counter, double at) {
        w.ports.clock.now = at;
        application::MsgServerTelemetry message;
        message.serverTick = counter;
        HandleServerTelemetryPacket(w.ctx, message);
    };
    const ServerTelemetryState& t = w.ctx.session.telemetry;
    telemetry(1000, 10.0);
    EXPECT_TRUE(t.received);
    // One counter value has nothing to be compared with, so no rate is valid until the second
    // message: (1050 - 1000) / 1 s = 50.
    EXPECT_FALSE(t.serverRateValid);
    telemetry(1050, 11.0);
    EXPECT_TRUE(t.serverRateValid);
    EXPECT_FLOAT_EQ(t.serverRate, 50.0f);
    // A counter that goes backwards is ignored; one that wraps counts forward.
    telemetry(900, 11.5);
    EXPECT_EQ(t.lastCounter, 1050u);
    // As a plain number this is far above 1050, but modulo 2^32 it lies 1066 behind, so it is
    // ignored like 900 was.
    telemetry(0xFFFFFFF0u, 12.0);
    EXPECT_EQ(t.lastCounter, 1050u);
    // A clock that runs backwards restarts the measurement.
    telemetry(1100, 5.0);
    EXPECT_FALSE(t.serverRateValid);
    EXPECT_EQ(t.baseCounter, 1100u);
}

using application::client::RenderDebugHistory;
using application::client::RenderDebugSample;
using application::client::RenderDebugSnapshot;

TEST(ClientRenderDebugHistory, ASingleSampleGivesOneBucketAndBothPercentiles) {
    RenderDebugHistory history;
    history.Append({100.0, 16.5f, 4.0f, 120, true});
    RenderDebugSnapshot snapshot;
    history.Fill(100.01, snapshot);
    EXPECT_EQ(snapshot.bucketCount, 1u);
    EXPECT_EQ(snapshot.frameP95Ms, 16.5f);
    EXPECT_EQ(snapshot.frameP99Ms, 16.5f);
    EXPECT_EQ(snapshot.buckets[0].drawCalls, 120u);
    EXPECT_TRUE(snapshot.buckets[0].drawCallsValid);
    EXPECT_NEAR(snapshot.spanSeconds, 0.01f, 1e-4f);
}

TEST(ClientRenderDebugHistory, SamplesUpToExactlySixSecondsOldCount) {
    RenderDebugHistory history;
    history.Append({4.0, 99.0f, 1.0f, 0, false});
    history.Append({5.0, 10.0f, 1.0f, 0, false});
    RenderDebugSnapshot snapshot;
    history.Fill(11.0, snapshot);
    // At 11.0 the 99 ms sample is 7 s old and would dominate the percentile if it still counted.
    EXPECT_EQ(snapshot.frameP99Ms, 10.0f);
    EXPECT_NEAR(snapshot.spanSeconds, 6.0f, 1e-5f);
    history.Fill(11.0001, snapshot);
    EXPECT_EQ(snapshot.frameP99Ms, 0.0f);
    EXPECT_EQ(snapshot.bucketCount, 0u);
}

TEST(ClientRenderDebugHistory, PercentilesAreRanksOfTheSortedFrameTimes) {
    RenderDebugHistory history;
    // 100 frames of 1 to 100 ms, shuffled by a stride coprime to 100.
    for (int i = 0; i < 100; ++i) {
        const float ms = static_cast<float>((i * 37) % 100 + 1);
        // Times run from 10.005 to 10.987: each group of five spans 32 ms and groups start 50 ms
        // apart, giving 100 / 5 = 20 buckets.
        const double time = 10.0 + 0.05 * (i / 5) + 0.005 + 0.008 * (i % 5);  // five per bucket
        history.Append({time, ms, 0.5f, static_cast<uint64_t>(i), i % 2 == 0});
    }
    RenderDebugSnapshot snapshot;
    history.Fill(11.01, snapshot);
    EXPECT_EQ(snapshot.frameP95Ms, 95.0f);
    EXPECT_EQ(snapshot.frameP99Ms, 99.0f);
    EXPECT_EQ(snapshot.bucketCount, 20u);
    // Buckets are in time order and older buckets are older.
    EXPECT_GT(snapshot.buckets[0].ageSeconds, snapshot.buckets[19].ageSeconds);
}

TEST(ClientRenderDebugHistory, BadSamplesAreRefusedAndTimeRunningBackEmptiesTheHistory) {
    RenderDebugHistory history;
    history.Append({std::numeric_limits<double>::quiet_NaN(), 1.0f, 1.0f, 0, false});
    history.Append({1.0, -1.0f, 1.0f, 0, false});
    history.Append({1.0, 1.0f, std::numeric_limits<float>::infinity(), 0, false});
    EXPECT_EQ(history.count, 0u);
    history.Append({10.0, 1.0f, 1.0f, 0, false});
    history.Append({11.0, 1.0f, 1.0f, 0, false});
    // Going from 11.0 back to 3.0 drops both stored samples and keeps the new one, hence a count
    // of 1.
    history.Append({3.0, 2.0f, 1.0f, 0, false});
    EXPECT_EQ(history.count, 1u);
    RenderDebugSnapshot snapshot;
    history.Fill(std::numeric_limits<double>::infinity(), snapshot);
    EXPECT_EQ(snapshot.bucketCount, 0u);
}

}  // namespace
