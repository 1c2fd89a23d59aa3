/*
 * Checks the start and end of a connection's life: the defaults of a new context, what a welcome
 * message sets, and what a reset clears. Each test builds a context, puts recognisable values into
 * it, calls one session function and reads the state back. The reset test is also the record of
 * which state belongs to a single connection and which outlives it, so a new field in the context
 * should be placed on one side or the other.
 */
#include <gtest/gtest.h>

#include "application/client/session/client_session.h"
#include "tests/client/client_fakes.h"

namespace {

using namespace zm_client_test;
using namespace application::client::internal;

TEST(ClientSession, ResetReturnsTheConnectionToItsInitialStateAndKeepsTheRest) {
    WiredContext w;
    RecordingAccount account;
    w.ctx.account = &account;
    w.ctx.accountState.pendingJoinRequest = 42;
    w.ctx.accountState.joinServerId = "server";
    // Carries the same request number as pendingJoinRequest, so the reset has both a request in
    // progress and an answer to it to discard.
    w.ctx.accountState.ticketReply = JoinTicketReady{42, "server", "ticket"};
    w.ctx.accountState.profile = application::accounts::Profile{"id-1", "Ann", false};
    ClientSessionState& s = w.ctx.session;
    s.localPlayerSlot = 4;
    s.joined = true;
    s.nextInputTick = 90;
    s.lastAppliedSnapshotTick = 500;
    // Set against its default, since the reset has to turn this flag on and not merely clear it.
    s.renderRefresh = false;
    s.inputBatchLevel = 2;
    s.batchNetcodeVersion = 8;
    s.stats.packetsReceived = 12;
    s.stats.invalidPackets = 3;
    s.prediction.pendingInputs.push_back({});
    s.localAccountId = "id-1";
    w.ctx.hud.bannerText = "x";
    w.ctx.playEntryPending = true;
    w.ctx.spectating = true;
    w.ctx.spectatedPlayer = 2;
    w.ctx.settingsUi.mouseSensitivity = 3.0f;
    w.ctx.menu.nickname = "Ann";
    w.ctx.screen = 4;

    ResetClientSession(w.ctx);

    EXPECT_EQ(s.localPlayerSlot, -1);
    EXPECT_FALSE(s.joined);
    // Input ticks start at 1, while 0 is the value of lastAppliedSnapshotTick before a snapshot
    // has been applied.
    EXPECT_EQ(s.nextInputTick, 1u);
    EXPECT_EQ(s.lastAppliedSnapshotTick, 0u);
    EXPECT_TRUE(s.renderRefresh);
    EXPECT_EQ(s.inputBatchLevel, 0);
    EXPECT_EQ(s.batchNetcodeVersion, 0);
    EXPECT_EQ(s.stats.packetsReceived, 0u);
    EXPECT_EQ(s.stats.invalidPackets, 0u);
    EXPECT_TRUE(s.prediction.pendingInputs.empty());
    EXPECT_TRUE(s.localAccountId.empty());
    EXPECT_TRUE(w.ctx.hud.bannerText.empty());
    EXPECT_FALSE(w.ctx.playEntryPending);
    EXPECT_FALSE(w.ctx.spectating);
    EXPECT_EQ(w.ctx.spectatedPlayer, -1);
    // The pending request is cancelled with the account service as well as forgotten locally; the
    // fake records the number it was given.
    EXPECT_EQ(account.cancelled, std::vector<uint64_t>{42});
    EXPECT_EQ(w.ctx.accountState.pendingJoinRequest, 0u);
    EXPECT_TRUE(w.ctx.accountState.joinServerId.empty());
    EXPECT_FALSE(w.ctx.accountState.ticketReply.has_value());
    EXPECT_EQ(w.network->shutdowns, 1);
    EXPECT_EQ(w.ports.render.cancels, 1);
    // What lives across connections stays.
    EXPECT_EQ(w.ctx.settingsUi.mouseSensitivity, 3.0f);
    EXPECT_EQ(w.ctx.menu.nickname, "Ann");
    EXPECT_TRUE(w.ctx.accountState.profile.has_value());
    EXPECT_EQ(w.ctx.screen, 4);

    ResetClientSession(w.ctx);
    // The first reset left the pending number at 0, so the second has nothing to cancel and the
    // count stays at one.
    EXPECT_EQ(account.cancelled.size(), 1u);
}

TEST(ClientSession, WelcomeBindsTheSlotAndStartsTheArenaSynchronisation) {
    WiredContext w;
    w.ctx.accountState.profile = application::accounts::Profile{"player-7", "Ann", false};
    // Left over from before the welcome; keeping either value would let the synchronisation count
    // progress that belongs to an earlier state.
    w.ctx.session.mapReady = true;
    w.ctx.session.completeSnapshots = 3;
    HandleWelcomePacket(w.ctx, application::MsgWelcome{3});
    const ClientSessionState& s = w.ctx.session;
    EXPECT_EQ(s.localPlayerSlot, 3);
    // Taken from the signed-in profile, as the welcome message is built from the slot number
    // alone.
    EXPECT_EQ(s.localAccountId, "player-7");
    EXPECT_TRUE(s.joined);
    EXPECT_TRUE(s.awaitingArena);
    // A map installed before the welcome does not count.
    EXPECT_FALSE(s.mapReady);
    EXPECT_EQ(s.completeSnapshots, 0);
    EXPECT_EQ(w.ctx.statusMessage, "Synchronisation de l’arène…");
}

TEST(ClientSession, WelcomeForASlotOutsideTheTableWritesNoCosmeticEntry) {
    struct Case {
        uint32_t wire;
        int slot;
        bool writes;
    };
    // Slots 0 to 15 have a cosmetic entry, so 15 is the last to write and 16 the first that must
    // not. The wire value is unsigned: 0xFFFFFFFF becomes slot -1, which a check of the upper
    // bound alone would let through.
    for (const Case c : {Case{3, 3, true}, Case{15, 15, true}, Case{16, 16, false}, Case{0xFFFFFFFFu, -1, false}}) {
        WiredContext w;
        application::CosmeticLoadout marked;
        marked.aura = 77;
        // Marking every entry lets the count below catch a write to any slot, not just to the one
        // in the message.
        w.ctx.hud.loadouts.fill(marked);
        HandleWelcomePacket(w.ctx, application::MsgWelcome{c.wire});
        EXPECT_EQ(w.ctx.session.localPlayerSlot, c.slot);
        int rewritten = 0;
        for (const auto& loadout : w.ctx.hud.loadouts) rewritten += loadout.aura != 77 ? 1 : 0;
        EXPECT_EQ(rewritten, c.writes ? 1 : 0) << "slot " << c.slot;
    }
}

TEST(ClientSession, ANewControllerContextHasItsDefaults) {
    ClientContext ctx;
    InitializeClientContext(ctx);
    EXPECT_EQ(ctx.runtime, nullptr);
    EXPECT_EQ(ctx.network, nullptr);
    EXPECT_EQ(ctx.screen, 0);
    EXPECT_EQ(ctx.spectatedPlayer, -1);
    EXPECT_EQ(ctx.session.localPlayerSlot, -1);
    EXPECT_EQ(ctx.menu.nickname, "Player");
    EXPECT_EQ(ctx.menu.serverAddress, "127.0.0.1");
    EXPECT_EQ(ctx.setup.config.mapPath, "maps/ziv5.zmmap");
    EXPECT_EQ(ctx.setup.config.tutorialChapter, -1);
    EXPECT_EQ(ctx.setup.selectedMapIndex, -1);
    EXPECT_EQ(ctx.session.interpolation.smoothedSnapshotInterval, 0.02f);
    // Twice the starting snapshot interval of 0.02 s.
    EXPECT_EQ(ctx.session.interpolation.interpolationDelay, 0.04f);
    EXPECT_EQ(ctx.matchmakingState.view.selectedQueue, "casual_classic");
    // Stops the test if the count differs from three.
    ASSERT_EQ(ctx.session.mapVisual.layers.size(), 3u);
}

}  // namespace
