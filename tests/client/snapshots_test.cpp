/*
 * Feeds snapshots to the client session by hand and checks what they leave in its statistics,
 * round-trip samples, prediction and banners. The timing case calls RecordClientSnapshot on a bare
 * session; the others go through HandleSnapshotPacket on a wired context. Each wired case first
 * handles a welcome carrying 1, the id the fixture's player then has. Snapshot ticks have to rise
 * from call to call unless staleness is the point, since a tick already applied is dropped.
 */
#include <gtest/gtest.h>

#include "application/client/session/client_input.h"
#include "application/client/session/client_session.h"
#include "application/client/session/client_snapshots.h"
#include "tests/client/client_fakes.h"
#include "tests/client/snapshot_fixture.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

TEST(ClientSnapshots, SnapshotIntervalsAreSmoothedWithTheirJitter) {
    ClientSessionState session;
    RecordClientSnapshot(session, 1, false, 10.0);
    EXPECT_TRUE(session.stats.hasLastSnapshotTime);
    EXPECT_EQ(session.stats.lastSnapshotIntervalMs, 0.0f);
    RecordClientSnapshot(session, 2, false, 10.020);
    EXPECT_NEAR(session.stats.lastSnapshotIntervalMs, 20.0f, 1e-3f);
    EXPECT_NEAR(session.stats.smoothedSnapshotIntervalMs, 20.0f, 1e-3f);
    EXPECT_EQ(session.stats.smoothedJitterMs, 0.0f);
    // This interval is 30 ms. The average moves a tenth of the way, 20 + 0.1 * (30 - 20) = 21, and
    // the jitter is the distance to that updated average, 30 - 21 = 9, not to the old 20.
    RecordClientSnapshot(session, 3, false, 10.050);
    EXPECT_NEAR(session.stats.smoothedSnapshotIntervalMs, 21.0f, 1e-3f);
    EXPECT_NEAR(session.stats.smoothedJitterMs, 9.0f, 1e-3f);
    // A stale arrival leaves the last time at 10.050, so the next interval still runs from the
    // last accepted snapshot.
    RecordClientSnapshot(session, 3, true, 10.070);
    EXPECT_EQ(session.stats.snapshotsReceived, 3u);
    EXPECT_EQ(session.stats.staleSnapshots, 1u);
    EXPECT_EQ(session.stats.lastSnapshotTime, 10.050);
}

TEST(ClientSnapshots, StaleForeignAndPendingSnapshotsAreDropped) {
    WiredContext w;
    HandleWelcomePacket(w.ctx, application::MsgWelcome{1});
    HandleSnapshotPacket(w.ctx, SnapshotWithPlayer(50, 1));
    EXPECT_EQ(w.ctx.session.lastAppliedSnapshotTick, 50u);

    // The same tick again is stale: counted, nothing else.
    HandleSnapshotPacket(w.ctx, SnapshotWithPlayer(50, 1));
    HandleSnapshotPacket(w.ctx, SnapshotWithPlayer(49, 1));
    EXPECT_EQ(w.ctx.session.stats.staleSnapshots, 2u);
    EXPECT_EQ(w.ctx.session.stats.snapshotsReceived, 1u);

    // A version-2 snapshot of another world generation is not counted at all.
    w.ctx.sessionGeneration = 6;
    auto foreign = SnapshotWithPlayer(60, 1);
    foreign.netcodeVersion = 2;
    foreign.mapGeneration = 5;
    HandleSnapshotPacket(w.ctx, foreign);
    // One received plus two stale from above: checking the sum catches the foreign snapshot in
    // either counter.
    EXPECT_EQ(w.ctx.session.stats.snapshotsReceived + w.ctx.session.stats.staleSnapshots, 3u);
    foreign.mapGeneration = 6;
    HandleSnapshotPacket(w.ctx, foreign);
    EXPECT_EQ(w.ctx.session.lastAppliedSnapshotTick, 60u);

    // Tick 70 is newer than 60, so only the pending map change holds it back.
    w.ctx.mapChangePending = true;
    HandleSnapshotPacket(w.ctx, SnapshotWithPlayer(70, 1));
    EXPECT_EQ(w.ctx.session.lastAppliedSnapshotTick, 60u);
}

// Inputs 1 to 5 sent 10 ms apart from t = 100 s; the clock then stands at 100.2 s.
struct SentInputs : WiredContext {
    // Input n leaves at 100 + (n - 1) * 0.010 s: input 3 at 100.02 s, input 5 at 100.04 s.
    SentInputs() {
        HandleWelcomePacket(ctx, application::MsgWelcome{1});
        for (uint32_t tick = 1; tick <= 5; ++tick) {
            application::MsgInput input;
            input.tick = tick;
            SendClientCommand(ctx, input, false);
            ports.clock.now += 0.010;
        }
        ctx.session.nextInputTick = 6;
        ports.clock.now = 100.2;
    }
};

TEST(ClientSnapshots, RoundTripsAreSampledOnlyWhenTheAcknowledgementMovesForward) {
    SentInputs s;
    uint32_t tick = 10;
    const auto ack = [&](uint32_t acked) { HandleSnapshotPacket(s.ctx, SnapshotWithPlayer(++tick, 1, acked)); };
    // Input 3 took 100.2 - 100.02 s, or 180 ms. Inputs 1 and 2 are covered by the same
    // acknowledgement but add no samples of their own.
    ack(3);
    const SampleHistory& rtt = s.ctx.session.inputRoundTrips;
    ASSERT_EQ(rtt.count, 1u);
    EXPECT_NEAR(rtt.samples[0], 180.0f, 1e-2f);
    EXPECT_EQ(s.ctx.session.stats.lastAckedInputTick, 3u);
    // Both snapshots carry fresh ticks and are not stale; the repeated or lower acknowledgement
    // alone keeps them from being sampled.
    ack(3);
    ack(2);
    EXPECT_EQ(rtt.count, 1u);
    EXPECT_EQ(s.ctx.session.stats.lastAckedInputTick, 3u);
    // Input 5 gives 160 ms, so the count grows while the maximum stays at 180.
    ack(5);
    EXPECT_EQ(rtt.count, 2u);
    EXPECT_EQ(rtt.total, 2u);
    EXPECT_NEAR(rtt.maximum, 180.0f, 1e-2f);
}

TEST(ClientSnapshots, AnAcknowledgementTooFarBehindTheNextTickIsNotTimed) {
    SentInputs s;
    // A distance of 256 is refused and 255, below, is still timed. The refused acknowledgement is
    // not recorded either, so the second snapshot can acknowledge 3 again as a step forward.
    s.ctx.session.nextInputTick = 3 + 256;
    HandleSnapshotPacket(s.ctx, SnapshotWithPlayer(11, 1, 3));
    EXPECT_EQ(s.ctx.session.inputRoundTrips.count, 0u);
    EXPECT_EQ(s.ctx.session.stats.lastAckedInputTick, 0u);
    s.ctx.session.nextInputTick = 3 + 255;
    HandleSnapshotPacket(s.ctx, SnapshotWithPlayer(12, 1, 3));
    EXPECT_EQ(s.ctx.session.inputRoundTrips.count, 1u);
}

TEST(ClientSnapshots, RoundEndAndCaptureRaiseTheirBannersOnce) {
    WiredContext w;
    HandleWelcomePacket(w.ctx, application::MsgWelcome{1});
    // Gives the capture something to clear; otherwise the empty check below would prove nothing.
    w.ctx.session.prediction.pendingInputs.resize(4);
    auto captured = SnapshotWithPlayer(20, 1);
    captured.players[0].isCaptured = true;
    captured.players[0].capturedBy = 0;
    HandleSnapshotPacket(w.ctx, captured);
    EXPECT_EQ(w.ctx.hud.bannerText, "CAPTURÉ PAR UNKNOWN");  // the captor is not in the world
    EXPECT_EQ(w.ctx.hud.bannerSeconds, 2.5f);
    EXPECT_TRUE(w.ctx.session.prediction.pendingInputs.empty());

    HandleSnapshotPacket(w.ctx, SnapshotWithPlayer(21, 1));
    EXPECT_EQ(w.ctx.hud.bannerText, "LIBÉRÉ !");
    EXPECT_EQ(w.ctx.hud.bannerSeconds, 2.0f);

    auto roundEnd = SnapshotWithPlayer(22, 1);
    roundEnd.roundOver = true;
    roundEnd.winnerId = -1;
    roundEnd.roundResetTimer = 3.0f;
    HandleSnapshotPacket(w.ctx, roundEnd);
    EXPECT_EQ(w.ctx.hud.bannerText, "ÉGALITÉ");
    EXPECT_EQ(w.ctx.hud.bannerSeconds, 3.0f);
    w.ctx.hud.bannerText.clear();
    // A newer tick gets past the stale check, so the banner stays away because the round was
    // already over.
    roundEnd.tick = 23;
    HandleSnapshotPacket(w.ctx, roundEnd);
    EXPECT_TRUE(w.ctx.hud.bannerText.empty());
}

}  // namespace
