/*
 * Drives the client's join and map-change handlers with hand-built packets and checks when the
 * arena preparation starts, when the first input goes out and when the screen moves between 2 and
 * 4. Joined starts a connection and is welcomed into a slot; the tests then deliver the map and
 * the snapshots in different orders. Preparation needs both the map and three complete snapshots.
 * Once it is done, one priming input is sent, and the snapshot that acknowledges it opens play. No
 * frame loop runs: each step happens inside the handler called, so the order of calls in a test is
 * the order of events.
 */
#include <gtest/gtest.h>

#include "application/client/session/arena_sync.h"
#include "application/client/session/client_connection.h"
#include "application/client/session/client_dispatch.h"
#include "application/client/session/client_session.h"
#include "application/client/session/client_snapshots.h"
#include "application/client/tutorial/local_sessions.h"
#include "tests/client/client_fakes.h"
#include "tests/client/snapshot_fixture.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

// The welcome and the snapshots must name the same slot, so that the snapshots carry the local
// player.
constexpr int kSlot = 2;

// Only the revision is set; the rest of the document keeps its defaults, since these tests never
// look at the map's content.
application::MsgMapData MapWithRevision(uint32_t revision) {
    application::MsgMapData message;
    message.document.map.revision = revision;
    return message;
}

// Welcomed into slot 2 of a server that sends its map at once.
struct Joined : WiredContext {
    // Snapshot raises this before using it, so the first snapshot carries tick 11 and ticks never
    // repeat.
    uint32_t tick = 10;
    Joined() {
        // The base constructor has already wired the fake ports, and the start must come before
        // the welcome that assigns the slot.
        StartClientConnection(ctx, 1234);
        HandleWelcomePacket(ctx, application::MsgWelcome{kSlot});
    }
    // The acked value is the last input tick the server reports as taken; 0 means none yet, which
    // keeps the client waiting.
    void Snapshot(uint32_t acked = 0) { HandleSnapshotPacket(ctx, SnapshotWithPlayer(++tick, kSlot, acked)); }
    // Filters by message type, so other traffic does not disturb the counts of inputs.
    std::vector<application::MsgInput> Inputs() const { return network->SentOf<application::MsgInput>(); }
};

TEST(ClientArenaSync, InstalledRevisionIsAboveThePreviousOne) {
    struct Case {
        uint32_t previous;
        uint32_t incoming;
        uint32_t expected;
    };
    // The expected value is the larger of the incoming revision and previous + 1: 7 then 1 gives
    // 8, while 7 then 20 stays 20. In the last case previous + 1 wraps to 0 in 32 bits, so the
    // incoming 5 stands.
    for (const Case c : {Case{7, 1, 8}, Case{7, 20, 20}, Case{7, 8, 8}, Case{0xFFFFFFFFu, 5, 5}}) {
        // A new context for each case keeps a renderRefresh raised by an earlier case from
        // satisfying the check.
        WiredContext w;
        w.ctx.session.authoritative.map.revision = c.previous;
        HandleMapMessage(w.ctx, MapWithRevision(c.incoming));
        EXPECT_EQ(w.ctx.session.authoritative.map.revision, c.expected) << c.previous << " then " << c.incoming;
        EXPECT_TRUE(w.ctx.session.renderRefresh);
    }
}

TEST(ClientArenaSync, PrimingStartsOnTheThirdCompleteSnapshotWhenTheMapIsThere) {
    Joined j;
    HandleMapMessage(j.ctx, MapWithRevision(1));
    EXPECT_TRUE(j.ctx.session.mapReady);
    j.Snapshot();
    j.Snapshot();
    EXPECT_EQ(j.ports.render.prepares, 0);
    EXPECT_TRUE(j.Inputs().empty());
    j.Snapshot();
    // The fake reports 1 of 1 done by default, so starting the preparation, finding it finished
    // and sending the input all happen within this third snapshot.
    EXPECT_EQ(j.ports.render.prepares, 1);

    // The preparation finished at once: one reliable input with only the tick and the aim.
    const auto inputs = j.Inputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].tick, 1u);
    EXPECT_EQ(inputs[0].input, core::InputState{});
    EXPECT_EQ(inputs[0].aimOffset.x, 30.0f);
    EXPECT_EQ(inputs[0].aimOffset.y, -4.0f);
    EXPECT_TRUE(j.network->sent.back().reliable);
    EXPECT_EQ(j.ctx.session.nextInputTick, 2u);
    EXPECT_EQ(j.ctx.session.primingInputTick, 1u);
    EXPECT_TRUE(j.ctx.session.primingInputSent);
    // Joined skips the network-connected handler, so no join was sent and the priming input is the
    // only counted packet.
    EXPECT_EQ(j.ctx.session.stats.packetsSent, 1u);
    EXPECT_EQ(j.ctx.statusMessage, "Synchronisation des commandes…");
    EXPECT_EQ(j.ctx.screen, 2);

    // Play starts once the server has taken that input.
    j.Snapshot(0);
    EXPECT_EQ(j.ctx.screen, 2);
    // The connection started at 100.0 on the manual clock and nothing has moved it since, so both
    // the total and the synchronisation time come to 500 ms.
    j.ports.clock.now += 0.5;
    j.Snapshot(1);
    EXPECT_EQ(j.ctx.screen, 4);
    EXPECT_TRUE(j.ctx.playEntryPending);
    EXPECT_TRUE(j.ctx.statusMessage.empty());
    EXPECT_FALSE(j.ctx.session.awaitingArena);
    ASSERT_EQ(j.ports.runtime.loadingReports.size(), 1u);
    EXPECT_NEAR(j.ports.runtime.loadingReports[0].total_ms, 500.0, 1e-6);
    EXPECT_NEAR(j.ports.runtime.loadingReports[0].sync_ms, 500.0, 1e-6);
    EXPECT_FALSE(j.ctx.session.mapLoadingPending);
}

TEST(ClientArenaSync, AMapArrivingAfterTheSnapshotsStartsThePriming) {
    Joined j;
    for (int i = 0; i < 5; ++i) j.Snapshot();
    // Five snapshots arrived, but the count stops at the three that are needed.
    EXPECT_EQ(j.ctx.session.completeSnapshots, 3);
    EXPECT_EQ(j.ports.render.prepares, 0);
    // The map handler must start the preparation itself, without waiting for another snapshot.
    HandleMapMessage(j.ctx, MapWithRevision(1));
    EXPECT_EQ(j.ports.render.prepares, 1);
    EXPECT_EQ(j.Inputs().size(), 1u);
}

TEST(ClientArenaSync, ASecondMapDuringThePreparationRestartsTheSynchronisation) {
    Joined j;
    // Set before the third snapshot, because the preparation is polled as soon as it starts; 1 of
    // 4 leaves it running.
    j.ports.render.preparation = Preparation(1, 4);
    HandleMapMessage(j.ctx, MapWithRevision(1));
    for (int i = 0; i < 3; ++i) j.Snapshot();
    ASSERT_TRUE(j.ctx.session.arenaPreparationRunning);
    EXPECT_EQ(j.ctx.statusMessage, "Preparing arena: 1 / 4...");

    // Forced to the play screen so that the return to 2 can only come from the second map.
    j.ctx.screen = 4;
    HandleMapMessage(j.ctx, MapWithRevision(1));
    EXPECT_EQ(j.ctx.screen, 2);
    EXPECT_EQ(j.ctx.session.completeSnapshots, 0);
    EXPECT_FALSE(j.ctx.session.arenaPreparationRunning);
    EXPECT_EQ(j.ctx.statusMessage, "Synchronisation de l’arène…");
    // An exact comparison works because the manual clock stands still: 100.0 + 10.0.
    EXPECT_EQ(j.ctx.synchronisationDeadline, j.ports.clock.now + 10.0);
    // Even with a preparation that would finish at once, three new snapshots are needed; the first
    // two leave the count of starts at 1.
    j.ports.render.preparation = Preparation(1, 1);
    j.Snapshot();
    j.Snapshot();
    EXPECT_EQ(j.ports.render.prepares, 1);
    j.Snapshot();
    EXPECT_EQ(j.ports.render.prepares, 2);
    // The interrupted preparation never finished, so it sent no input and this one belongs to the
    // second.
    EXPECT_EQ(j.Inputs().size(), 1u);
}

TEST(ClientArenaSync, APreparationErrorReturnsToTheMenuShowingWhy) {
    Joined j;
    // The error ends the preparation although only 0 of 3 steps are done.
    j.ports.render.preparation = Preparation(0, 3, "no textures");
    HandleMapMessage(j.ctx, MapWithRevision(1));
    for (int i = 0; i < 3; ++i) j.Snapshot();
    EXPECT_EQ(j.ctx.screen, 0);
    EXPECT_EQ(j.ctx.statusMessage, "Arena preparation failed: no textures");
    EXPECT_EQ(j.ctx.session.localPlayerSlot, -1);
    EXPECT_TRUE(j.Inputs().empty());
}

// The local setup pages show their own notice: the reason lands there, on
// the page the game was started from (custom match 1, training 12), with the
// local session ended.
TEST(ClientArenaSync, APreparationErrorInALocalGameShowsWhyOnItsSetupPage) {
    for (const MenuPage page : {MenuPage{1}, MenuPage{12}}) {
        Joined j;
        // Only the flags are raised; no local server runs behind them.
        j.ctx.localSessionRunning = true;
        j.ctx.setup.sessionPresent = true;
        j.ctx.menu.currentPage = page;
        j.ports.render.preparation = Preparation(0, 3, "no textures");
        HandleMapMessage(j.ctx, MapWithRevision(1));
        for (int i = 0; i < 3; ++i) j.Snapshot();
        EXPECT_EQ(j.ctx.screen, 0) << page;
        EXPECT_EQ(j.ctx.menu.currentPage, page);
        EXPECT_EQ(j.ctx.setup.statusText, "Arena preparation failed: no textures") << page;
        EXPECT_FALSE(j.ctx.localSessionRunning) << page;
        EXPECT_FALSE(j.ctx.setup.sessionPresent) << page;
        EXPECT_EQ(j.ctx.session.localPlayerSlot, -1) << page;
        EXPECT_TRUE(j.Inputs().empty()) << page;
    }
}

// The slot, next input tick, batch level and netcode version survive the rebuild, while the
// statistics start again from zero.
TEST(ClientArenaSync, AMapChangeRebuildsTheSessionKeepingWhatTheConnectionNegotiated) {
    Joined j;
    application::MsgSessionInfo info;
    info.mapGeneration = 4;
    HandleSessionInfo(j.ctx, info);
    // The first session info only sets the generation to compare with; a later, different one
    // marks a map change.
    EXPECT_FALSE(j.ctx.mapChangePending);
    HandleMapMessage(j.ctx, MapWithRevision(1));
    HandleNetworkMessage(j.ctx, application::MsgNetworkCapabilities{2}, 4);
    // These values are set by hand so that a kept field can be told from a reset one after the
    // rebuild.
    j.ctx.session.nextInputTick = 77;
    j.ctx.session.batchNetcodeVersion = 8;
    j.ctx.session.stats.invalidPackets = 5;

    info.mapGeneration = 5;
    // The rebuilt session takes this tick as its last applied snapshot, and takes the mode and
    // score limit from the same message.
    info.serverTick = 900;
    info.mode = 2;
    info.scoreLimit = 10;
    HandleSessionInfo(j.ctx, info);
    EXPECT_TRUE(j.ctx.mapChangePending);
    EXPECT_EQ(j.ctx.screen, 2);
    // Snapshots wait for the new map.
    j.Snapshot();
    EXPECT_EQ(j.ctx.session.stats.snapshotsReceived, 0u);

    HandleMapMessage(j.ctx, MapWithRevision(1));
    const ClientSessionState& s = j.ctx.session;
    EXPECT_FALSE(j.ctx.mapChangePending);
    EXPECT_EQ(s.localPlayerSlot, kSlot);
    EXPECT_EQ(s.nextInputTick, 77u);
    EXPECT_EQ(s.inputBatchLevel, 2);
    EXPECT_EQ(s.batchNetcodeVersion, 8);
    EXPECT_EQ(s.stats.invalidPackets, 0u);
    EXPECT_TRUE(s.joined);
    EXPECT_TRUE(s.awaitingArena);
    EXPECT_TRUE(s.mapReady);
    EXPECT_EQ(s.lastAppliedSnapshotTick, 900u);
    EXPECT_EQ(s.authoritative.matchMode, 2);
    EXPECT_EQ(s.authoritative.scoreLimit, 10);
    EXPECT_EQ(j.ctx.statusMessage, "Chargement de la nouvelle partie...");
    EXPECT_EQ(j.ctx.screen, 2);
}

TEST(ClientArenaSync, TheFirstInputAfterPrimingCarriesTheFollowingTick) {
    Joined j;
    HandleMapMessage(j.ctx, MapWithRevision(1));
    for (int i = 0; i < 3; ++i) j.Snapshot();
    ASSERT_EQ(j.ctx.session.primingInputTick, 1u);
    j.Snapshot(1);
    ASSERT_EQ(j.ctx.screen, 4);
    EXPECT_EQ(j.ctx.session.nextInputTick, 2u);
    // The render clock restarts behind the newest snapshot by the measured delay.
    const auto& interpolation = j.ctx.session.interpolation;
    EXPECT_TRUE(interpolation.renderTickValid);
    // Dividing by 0.02 turns seconds into ticks. Four snapshots bring the tick to 14, so a delay
    // of 0.1 s, for example, would put the render clock at 14 - 5 = 9.
    EXPECT_DOUBLE_EQ(interpolation.renderTick, j.tick - interpolation.interpolationDelay / 0.02);
}

}  // namespace
